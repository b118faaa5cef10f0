# What an installation holds beyond the programs, and the Debian package:
# `cpack -G DEB` in a build folder (tools/build-deb.sh does it all).
if(NOT KORVO_BUILD_QT)
    return()
endif()

include(GNUInstallDirs)

install(FILES ${CMAKE_SOURCE_DIR}/dist/korvoupd.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual page of the command line, compressed as Debian wants it.
configure_file(${CMAKE_SOURCE_DIR}/dist/korvoupd-cli.1.in ${CMAKE_BINARY_DIR}/korvoupd-cli.1 @ONLY)
find_program(KORVO_GZIP gzip)
if(KORVO_GZIP)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/korvoupd-cli.1.gz
        COMMAND ${KORVO_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/korvoupd-cli.1 > ${CMAKE_BINARY_DIR}/korvoupd-cli.1.gz
        DEPENDS ${CMAKE_BINARY_DIR}/korvoupd-cli.1
        VERBATIM)
    add_custom_target(korvo_man ALL DEPENDS ${CMAKE_BINARY_DIR}/korvoupd-cli.1.gz)
    install(FILES ${CMAKE_BINARY_DIR}/korvoupd-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    install(FILES ${CMAKE_BINARY_DIR}/korvoupd-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME korvoupd)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "korvoupd maintainers <korvoupd@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware and data updater for the KORVO2 LocoNet handheld")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_PACKAGE_DESCRIPTION
    "Writes the firmware (page by page, every page read back) and the data of a
KORVO2 LocoNet handheld throttle from an update package, through a command
station or a LocoNet interface on a serial port. Contains the window program
korvoupd, the command line korvoupd-cli and the simulator korvoupd-sim.")
# The Qt libraries the programs link, with their versions, come from
# dpkg-shlibdeps; the window program also needs a Qt platform plugin, which
# the Qt GUI library only recommends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
include(CPack)
