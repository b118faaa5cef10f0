# The Windows build (cross-built with cmake/mingw-w64-x86_64.cmake, see
# tools/test-windows.sh): the core, the simulator library, the tests, the
# Qt-free command line korvoupd-cli.exe and the window program korvoupd.exe
# on Win32 common controls (Qt for MinGW is not packaged on Debian).
set(KORVO_BUILD_QT OFF CACHE BOOL "" FORCE)
set(KORVO_SANITIZE OFF CACHE BOOL "" FORCE)
set(KORVO_FUZZ OFF CACHE BOOL "" FORCE)
# Files, arguments and console: wide-character APIs (UTF-8 inside the program).
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

if(KORVO_BUILD_TESTS AND NOT TARGET GTest::gtest)
    # Debian's googletest package ships the sources; built with our compiler.
    set(KORVO_GTEST_SOURCE /usr/src/googletest CACHE PATH "googletest sources")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${KORVO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# Wine keeps its prefix (700 MB on its first start) in the build folder, and
# every test program shares it.
set(KORVO_WINE_ENVIRONMENT
    "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")

# The whole update by korvoupd-cli.exe through a Wine COM port, against the
# Linux simulator of a host build (tools/test-windows.sh makes one).
set(KORVO_HOST_BUILD "" CACHE PATH "Linux build folder with korvoupd-sim and korvoupd-demo-package")
