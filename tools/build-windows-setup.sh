#!/usr/bin/env bash
# Builds korvoupd-setup.exe: a Release cross build for 64-bit Windows in
# build-windows-release/, stripped, packed by makensis with
# dist/windows/korvoupd.nsi. With --check it then installs the set-up under
# Wine silently, runs the installed korvoupd-cli.exe (--version and a whole
# update against the Linux simulator through COM5), uninstalls it silently
# and checks that nothing is left (tests/windows/setup_under_wine.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-windows-release"
check=false
[ "${1:-}" = --check ] && check=true
start=$(date +%s)

"$root/tools/install-deps.sh" --windows
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKORVO_WERROR=ON -DKORVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvoupd korvoupd-cli
rm -rf "$build/programs"
cmake --install "$build" --prefix "$build/programs" --strip >/dev/null
version=$(sed -n 's/^project(korvoupd VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
makensis -V2 -DVERSION="$version" -DPROGRAMS="$build/programs" -DOUTFILE="$build/korvoupd-setup.exe" \
    "$root/dist/windows/korvoupd.nsi"
echo "korvoupd-setup.exe: $(stat -c %s "$build/korvoupd-setup.exe") bytes ($build/korvoupd-setup.exe)"
$check || exit 0

# The Linux simulator and demo package, as tools/test-windows.sh finds or builds them.
host="$root/build-test"
if [ ! -x "$host/sim/korvoupd-sim" ] || [ ! -x "$host/sim/korvoupd-demo-package" ]; then
    host="$root/build-windows/host"
    cmake -S "$root" -B "$host" -DCMAKE_BUILD_TYPE=Release -DKORVO_BUILD_QT=OFF -DKORVO_BUILD_TESTS=OFF >/dev/null
    cmake --build "$host" -j"$(nproc)" --target korvoupd-sim korvoupd-demo-package
fi
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
# The Windows tests' prefix (made once, about 700 MB); the check leaves its
# Program Files, Start menu and registry as it found them.
export WINEPREFIX="$root/build-windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== creating the Wine prefix in $WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1 || true
    "$wineserver" -w || true
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1 || true
fi
"$wineserver" -p 60 || true
stop_wineserver() { "$wineserver" -k 2>/dev/null || true; }
trap stop_wineserver EXIT
"$wine" wineboot </dev/null >/dev/null 2>&1 || true

status=0
bash "$root/tests/windows/setup_under_wine.sh" "$wine" "$build/korvoupd-setup.exe" "$host" "$build/setup_under_wine" ||
    status=$?
echo "Set-up built and checked under Wine: $(( $(date +%s) - start )) s"
exit "$status"
