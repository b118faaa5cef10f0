#!/usr/bin/env bash
# Cross-builds the core, its tests, korvoupd-cli.exe and korvoupd.exe for
# 64-bit Windows with mingw-w64 into build-windows/ and runs the tests under
# Wine: one Wine process per test program, whole updates by korvoupd-cli.exe
# and through korvoupd.exe's window against the Linux simulator. Ends with
# CTest's summary line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-windows"
host="$build/host"
start=$(date +%s)

# The cross compiler, Wine (Debian's wine64 puts no wine wrapper on the PATH)
# and the googletest sources the Windows tests are built from.
"$root/tools/install-deps.sh" --windows
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

# The Linux simulator and demo package for the end-to-end test: those of the
# Linux tests' build (tools/test.sh) when it has them, else a build of their own.
if [ -x "$root/build-test/sim/korvoupd-sim" ] && [ -x "$root/build-test/sim/korvoupd-demo-package" ]; then
    host="$root/build-test"
else
    cmake -S "$root" -B "$host" -DCMAKE_BUILD_TYPE=Release -DKORVO_BUILD_QT=OFF -DKORVO_BUILD_TESTS=OFF >/dev/null
    cmake --build "$host" -j"$(nproc)" --target korvoupd-sim korvoupd-demo-package
fi

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Debug -DKORVO_WERROR=ON -DKORVO_WINE="$wine" -DKORVO_HOST_BUILD="$host" >/dev/null
cmake --build "$build" -j"$(nproc)"

# The prefix is made once (about 700 MB) and kept in the build folder; a
# persistent wineserver spares each test program Wine's start-up.
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== creating the Wine prefix in $WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1 || true
    # Its server lingers a moment; a second one for the prefix would refuse to start.
    "$wineserver" -w || true
fi
# The window tests make their windows and boxes without a screen: Wine's
# null graphics driver (tools/screenshots.sh --windows has a prefix of its own).
# Set before the persistent server starts: Wine's desktop process, started
# with the first program, keeps the driver it was started with.
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1 || true
"$wineserver" -w || true
"$wineserver" -p 60 || true
stop_wineserver() { "$wineserver" -k 2>/dev/null || true; }
trap stop_wineserver EXIT
# Wine's own services start with the first program and keep its output open:
# started here, they hold no test's output, on which CTest would wait.
"$wine" wineboot </dev/null >/dev/null 2>&1 || true

status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)") || status=$?
echo "Windows build and tests under Wine: $(( $(date +%s) - start )) s"
exit "$status"
