#!/usr/bin/env bash
# Builds the Debian package: a Release build without tests in build-deb, then
# `cpack -G DEB` there. Prints the package's control data and contents; the
# package lies in build-deb (korvoupd_VERSION_ARCH.deb). Install it with
#   sudo apt install ./build-deb/korvoupd_*.deb
#
# usage: tools/build-deb.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-deb"

# dpkg-shlibdeps (dpkg-dev) and file find the Qt libraries the package needs.
"$root/tools/install-deps.sh" dpkg-dev file

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVO_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j2
(cd "$build" && cpack -G DEB)

package=$(ls -t "$build"/korvoupd_*.deb | head -n 1)
dpkg-deb --info "$package"
dpkg-deb --contents "$package"
echo "package: $package"
