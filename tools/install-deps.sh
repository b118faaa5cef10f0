#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing, and
# the further packages named as arguments. ser2net: the network-port tests run
# a whole update through the real serial-to-network server.
set -euo pipefail
packages=(cmake make g++ clang pkg-config libgtest-dev googletest libgl-dev qt6-base-dev qt6-serialport-dev ser2net)
# --windows: the Windows cross build and its tests (tools/test-windows.sh): the
# mingw-w64 compiler, Wine to run the programs (wine64 alone, without the
# recommended packages), the googletest sources the test programs are built from,
# and for tools/screenshots.sh --windows an X server without a screen (xvfb),
# xdotool to find the windows and xwd to take their pictures; makensis (nsis)
# packs the set-up (tools/build-windows-setup.sh).
apt_options=()
if [ "${1:-}" = --windows ]; then
    shift
    packages+=(g++-mingw-w64-x86-64 wine64 googletest xvfb xdotool x11-apps nsis)
    # Wine's recommendations (fonts, 32-bit Wine, ...) are hundreds of MB the tests do not use.
    apt_options+=(--no-install-recommends)
fi
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${apt_options[@]}" "${missing[@]}" >/dev/null
fi
