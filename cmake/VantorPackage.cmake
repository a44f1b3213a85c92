# `cpack -G DEB` in the build folder makes the Debian package of everything installed: both
# programs, the desktop entry, MIME type, icons, AppStream metadata, manual pages and bash
# completion. tests/package checks it as the distribution would (lintian, appstreamcli,
# desktop-file-validate) and runs it from an unpacked copy.

# What every Debian package carries in its doc folder.
set(_changelog ${CMAKE_CURRENT_BINARY_DIR}/package/changelog.gz)
add_custom_command(
  OUTPUT ${_changelog}
  COMMAND ${CMAKE_COMMAND} -DIN=${VANTOR_CHANGELOG} -DOUT=${_changelog} -P ${PROJECT_SOURCE_DIR}/cmake/Compress.cmake
  DEPENDS ${VANTOR_CHANGELOG} ${PROJECT_SOURCE_DIR}/cmake/Compress.cmake
  COMMENT "Compressing the changelog")
add_custom_target(vantor-changelog ALL DEPENDS ${_changelog})
install(FILES ${_changelog} ${PROJECT_SOURCE_DIR}/resources/package/copyright DESTINATION share/doc/vantor)

set(CPACK_PACKAGE_NAME vantor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vantor developers")
set(CPACK_PACKAGE_CONTACT "${VANTOR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANTOR_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "workbench for HTTP APIs that answer in JSON")
set(CPACK_PACKAGE_DESCRIPTION
    "Vantor keeps projects of APIs (address, parameters, headers and every\n"
    "recorded response) in one workspace file. It runs them, shows each JSON\n"
    "response as a typed tree, maps the response to model classes by hand or\n"
    "in one smart step, and exports the classes with an API wrapper and caller\n"
    "as Objective-C and Java sources.\n"
    "\n"
    "The package holds the desktop application (vantor) and the command-line\n"
    "tool for terminals and CI (vantor-cli).")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link decide the dependencies (dpkg-shlibdeps), not a list kept by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The build keeps its debug information; the package does not.
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
