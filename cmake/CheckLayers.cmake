# Checks that the core's folders include only downwards: each folder may include its own
# headers and those of the floors below it, never a floor above or beside it.
#
#   cmake -DCORE=src/core -P cmake/CheckLayers.cmake
#
# Fails (FATAL_ERROR) and lists every include that breaks a floor.

if(NOT CORE)
  message(FATAL_ERROR "CORE (the path of src/core) is not set")
endif()
get_filename_component(CORE "${CORE}" ABSOLUTE)

# The floors, bottom first. A folder may include itself and every folder listed before its
# floor; folders on one floor do not include each other.
set(_floors
  "util"
  "runtime"
  "json;secrets"
  "model"
  "workspace;network;mapping"
  "export;clipboard;import")

set(_allowed_below "")
set(_violations "")
foreach(_floor IN LISTS _floors)
  set(_floor_folders ${_floor})
  foreach(_folder IN LISTS _floor_folders)
    if(NOT IS_DIRECTORY "${CORE}/${_folder}")
      continue()
    endif()
    file(GLOB_RECURSE _files "${CORE}/${_folder}/*.h" "${CORE}/${_folder}/*.cpp" "${CORE}/${_folder}/*.inc")
    foreach(_file IN LISTS _files)
      file(STRINGS "${_file}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
      foreach(_line IN LISTS _includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/.*$" "\\1" _target "${_line}")
        if(_target STREQUAL _folder)
          continue()
        endif()
        list(FIND _allowed_below "${_target}" _at)
        if(_at EQUAL -1)
          file(RELATIVE_PATH _rel "${CORE}" "${_file}")
          string(STRIP "${_line}" _line)
          list(APPEND _violations "${_rel}: ${_line} (${_folder} may not include ${_target})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(APPEND _allowed_below ${_floor_folders})
endforeach()

if(_violations)
  list(LENGTH _violations _count)
  string(REPLACE ";" "\n  " _text "${_violations}")
  message(FATAL_ERROR "${_count} include(s) go up or sideways between the core's folders:\n  ${_text}")
endif()
message(STATUS "The core's folders include only downwards")
