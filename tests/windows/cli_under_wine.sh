#!/usr/bin/env bash
# A whole update by korvoupd-cli.exe under Wine against the Linux simulator:
# Wine's COM5 is mapped onto the simulator's pseudo-terminal, the package is
# reached through Wine's drive Z:, and afterwards the simulated handheld's
# flash is compared with the package.
#
# usage: cli_under_wine.sh WINE CLI_EXE HOST_BUILD WORK_FOLDER
#   HOST_BUILD holds the Linux korvoupd-sim and korvoupd-demo-package;
#   WINEPREFIX names the Wine prefix (its dosdevices get com5).
set -euo pipefail
wine=$1 cli=$2 host=$3 work=$4
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"

fail() {
    echo "cli_under_wine: FAILED - $*"
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
# Every 32nd text (and the ones detection reads): the serial path carries each
# kind of block without making the test long.
index=$("$host/sim/korvoupd-demo-package" --text-step 32 "$work/Päckchen")
version=1.5

"$host/sim/korvoupd-sim" --timing instant --version-after-restart "$version" \
    --flash-out "$work/flash.bin" --log "$work/traffic.log" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
stop_sim() {
    if [ -n "${sim_pid:-}" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill -INT "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    sim_pid=
}
trap stop_sim EXIT
for _ in $(seq 100); do
    [ -s "$work/sim.out" ] && break
    kill -0 "$sim_pid" 2>/dev/null || fail "korvoupd-sim did not start: $(cat "$work/sim.err")"
    sleep 0.1
done
pty=$(head -n 1 "$work/sim.out")
[ -n "$pty" ] || fail "korvoupd-sim printed no pseudo-terminal"

mkdir -p "$WINEPREFIX/dosdevices"
ln -sfn "$pty" "$WINEPREFIX/dosdevices/com5"

# Windows names: drive Z: is the root of the Linux file system; the folder
# name with an umlaut goes through the wide-character path functions.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
printf '' >"$work/KorvoUpd.cfg"
status=0
"$wine" "$cli" --yes --settings "$(winpath "$work/KorvoUpd.cfg")" --port 5 --interface 3 \
    --package "$(winpath "$index")" >"$work/cli.log" 2>&1 || status=$?
tr -d '\r' <"$work/cli.log" | grep -v '^Status: ' | tail -n 15
stop_sim

[ "$status" -eq 0 ] || fail "korvoupd-cli.exe ended with exit status $status (log: $work/cli.log)"
grep -q '^Ende: 0' <(tr -d '\r' <"$work/cli.log") || fail "no \"Ende: 0\" in $work/cli.log"
[ -s "$work/flash.bin" ] || fail "korvoupd-sim wrote no flash image"
"$host/sim/korvoupd-demo-package" --check "$work/flash.bin" "$work/Päckchen" ||
    fail "the handheld's flash differs from the package (bus traffic: $work/traffic.log)"
echo "cli_under_wine: SUCCESS - whole update through COM5 under Wine, flash as the package says"
