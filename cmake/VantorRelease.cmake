# The release this build is: its entry at the top of resources/package/changelog (the Debian
# changelog the package ships). The manual pages and the AppStream metadata take its date and
# notes from there, so a release is written down once. Sets:
#   VANTOR_RELEASE_DATE         2026-12-15
#   VANTOR_RELEASE_NOTES_XML    the entry's items as an AppStream <ul>
#   VANTOR_MAINTAINER           the name and address that signed the entry
set(VANTOR_CHANGELOG ${PROJECT_SOURCE_DIR}/resources/package/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VANTOR_CHANGELOG})
# Lines as a list; a semicolon in the text stands in as a control character meanwhile.
file(READ ${VANTOR_CHANGELOG} _text)
string(ASCII 31 _semicolon)
string(REPLACE ";" "${_semicolon}" _text "${_text}")
string(REPLACE "\n" ";" _lines "${_text}")

list(GET _lines 0 _head)
if(NOT _head MATCHES "^vantor \\(([^)]+)\\) ")
  message(FATAL_ERROR "${VANTOR_CHANGELOG}: the first line is not a changelog entry: ${_head}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${VANTOR_CHANGELOG} begins with version ${CMAKE_MATCH_1}, the project is "
                      "${PROJECT_VERSION}: add an entry for the new version")
endif()

# The items go straight into the XML: a CMake list would split an item at its semicolons.
set(VANTOR_RELEASE_NOTES_XML "<ul>")
set(_item "")
macro(_vantor_flush_item)
  if(NOT _item STREQUAL "")
    string(REPLACE "&" "&amp;" _item "${_item}")
    string(REPLACE "<" "&lt;" _item "${_item}")
    string(REPLACE ">" "&gt;" _item "${_item}")
    string(REPLACE "${_semicolon}" ";" _item "${_item}")
    string(APPEND VANTOR_RELEASE_NOTES_XML "\n            <li>${_item}</li>")
  endif()
  set(_item "")
endmacro()
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^ -- (.+>)  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(VANTOR_MAINTAINER "${CMAKE_MATCH_1}")
    set(_day ${CMAKE_MATCH_2})
    set(_month_name ${CMAKE_MATCH_3})
    set(_year ${CMAKE_MATCH_4})
    break()
  elseif(_line MATCHES "^  \\* (.*)")
    _vantor_flush_item()
    set(_item "${CMAKE_MATCH_1}")
  elseif(_line MATCHES "^    (.*)")
    string(APPEND _item " ${CMAKE_MATCH_1}")
  endif()
endforeach()
_vantor_flush_item()
string(APPEND VANTOR_RELEASE_NOTES_XML "\n          </ul>")
if(NOT DEFINED _year)
  message(FATAL_ERROR "${VANTOR_CHANGELOG}: the first entry has no ' -- name <address>  date' line")
endif()

set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _months ${_month_name} _month)
math(EXPR _month "${_month} + 1")
if(_month LESS 10)
  set(_month "0${_month}")
endif()
if(_day LESS 10)
  set(_day "0${_day}")
endif()
set(VANTOR_RELEASE_DATE "${_year}-${_month}-${_day}")

# The project has no web site yet: the addresses below are placeholders under a reserved example
# domain. Set them when configuring once the pages exist; the screenshots are the files of docs/.
set(VANTOR_HOMEPAGE_URL "https://vantor.example.org" CACHE STRING "Home page named in the AppStream metadata")
set(VANTOR_SCREENSHOT_URL "${VANTOR_HOMEPAGE_URL}/screenshots" CACHE STRING
    "Address under which docs/*.png are published, for the AppStream metadata")
# The AppStream component id, in reverse DNS of the (placeholder) home page.
set(VANTOR_APPSTREAM_ID org.example.vantor)
