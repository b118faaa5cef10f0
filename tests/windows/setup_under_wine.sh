#!/usr/bin/env bash
# korvoupd-setup.exe under Wine: a silent install into Program Files, the
# installed korvoupd-cli.exe's --version and a whole update against the Linux
# simulator through COM5 (tests/windows/cli_under_wine.sh), a silent
# uninstall, and nothing left of it in Program Files, the Start menu or the
# list of installed programs.
#
# usage: setup_under_wine.sh WINE SETUP_EXE HOST_BUILD WORK_FOLDER
#   WINEPREFIX names the Wine prefix.
set -euo pipefail
wine=$1 setup=$2 host=$3 work=$4
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
here=$(cd "$(dirname "$0")" && pwd)
folder="$WINEPREFIX/drive_c/Program Files/KORVO2-Update"
link="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/KORVO2-Update.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KORVO2-Update'

fail() {
    echo "setup_under_wine: FAILED - $*"
    exit 1
}
listed() { "$wine" reg query "$key" </dev/null >/dev/null 2>&1; }

# The uninstaller copies itself away and runs from there: the first process
# ends before the removal has.
uninstall() {
    "$wine" "$folder/uninstall.exe" /S </dev/null || fail "the silent uninstall ended with exit status $?"
    for _ in $(seq 300); do
        [ -e "$folder" ] || break
        sleep 0.1
    done
}

rm -rf "$work"
mkdir -p "$work"
# What an interrupted check left goes first.
[ ! -f "$folder/uninstall.exe" ] || uninstall
[ ! -e "$folder" ] || fail "$folder is there before the install"

"$wine" "$setup" /S </dev/null || fail "the silent install ended with exit status $?"
for program in korvoupd.exe korvoupd-cli.exe uninstall.exe; do
    [ -f "$folder/$program" ] || fail "the install left no $program in $folder"
done
[ -f "$link" ] || fail "the install made no Start-menu entry ($link)"
listed || fail "the install is not listed under $key"

version=$("$wine" "$folder/korvoupd-cli.exe" --version </dev/null | tr -d '\r')
echo "installed: $version"
[[ $version =~ ^korvoupd-cli\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed \"$version\""
bash "$here/cli_under_wine.sh" "$wine" "$folder/korvoupd-cli.exe" "$host" "$work/update" com5 ||
    fail "the installed korvoupd-cli.exe did not update the simulated handheld"

uninstall
[ ! -e "$folder" ] || fail "the uninstall left $(ls -A "$folder" | tr '\n' ' ')in $folder"
[ ! -e "$link" ] || fail "the uninstall left the Start-menu entry"
! listed || fail "the uninstall left $key"
echo "setup_under_wine: SUCCESS - installed, updated through COM5, uninstalled"
