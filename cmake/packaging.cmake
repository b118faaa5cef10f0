# What an installation holds beyond the programs, and the Debian package:
# `cpack -G DEB` in a build folder (tools/build-deb.sh does it all).
if(NOT KORVO_BUILD_QT)
    return()
endif()

include(GNUInstallDirs)

install(FILES ${CMAKE_SOURCE_DIR}/dist/korvoupd.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# A file made from its source in dist/ with the version filled in, installed
# compressed as Debian wants it (reproducibly: no name or time in the header).
find_program(KORVO_GZIP gzip)
set(KORVO_GZIPPED_FILES)
function(korvo_install_gzipped source name destination)
    configure_file(${CMAKE_SOURCE_DIR}/dist/${source} ${CMAKE_BINARY_DIR}/dist/${name} @ONLY)
    if(KORVO_GZIP)
        add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/dist/${name}.gz
            COMMAND ${KORVO_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/dist/${name} > ${CMAKE_BINARY_DIR}/dist/${name}.gz
            DEPENDS ${CMAKE_BINARY_DIR}/dist/${name}
            VERBATIM)
        set(KORVO_GZIPPED_FILES ${KORVO_GZIPPED_FILES} ${CMAKE_BINARY_DIR}/dist/${name}.gz PARENT_SCOPE)
        install(FILES ${CMAKE_BINARY_DIR}/dist/${name}.gz DESTINATION ${destination})
    else()
        install(FILES ${CMAKE_BINARY_DIR}/dist/${name} DESTINATION ${destination})
    endif()
endfunction()

# A manual page for each program, in English and in German (as man -L de
# finds it), and the package's change log.
foreach(program korvoupd korvoupd-cli korvoupd-sim)
    korvo_install_gzipped(${program}.1.in ${program}.1 ${CMAKE_INSTALL_MANDIR}/man1)
    korvo_install_gzipped(${program}.de.1.in de/${program}.1 ${CMAKE_INSTALL_MANDIR}/de/man1)
endforeach()
korvo_install_gzipped(changelog.in changelog ${CMAKE_INSTALL_DOCDIR})
if(KORVO_GZIPPED_FILES)
    add_custom_target(korvo_dist_files ALL DEPENDS ${KORVO_GZIPPED_FILES})
endif()
# Debian's machine-readable copyright file.
install(FILES ${CMAKE_SOURCE_DIR}/dist/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
