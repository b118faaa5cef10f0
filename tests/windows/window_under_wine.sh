#!/usr/bin/env bash
# The window tests under Wine (one Wine process for the test program) with
# the Linux simulator on 127.0.0.1 as a raw-TCP server for the whole update;
# afterwards the simulated handheld's flash is compared with the package.
#
# usage: window_under_wine.sh WINE WINDOW_TESTS_EXE HOST_BUILD WORK_FOLDER [GTEST_OPTION ...]
#   HOST_BUILD holds the Linux korvoupd-sim and korvoupd-demo-package;
#   WINEPREFIX names the Wine prefix. Further options go to the test program.
#   KORVO_SIM_TIMING (default instant) sets the simulator's timing.
set -euo pipefail
wine=$1 tests=$2 host=$3 work=$4
shift 4
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"

fail() {
    echo "window_under_wine: FAILED - $*"
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
index=$("$host/sim/korvoupd-demo-package" --text-step 32 "$work/Päckchen")

sim_pid=
stop_sim() {
    if [ -n "${sim_pid:-}" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill -INT "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    sim_pid=
}
trap stop_sim EXIT

"$host/sim/korvoupd-sim" --timing "${KORVO_SIM_TIMING:-instant}" --version-after-restart 1.5 --no-pty --tcp 0 \
    --flash-out "$work/flash.bin" --log "$work/traffic.log" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
    [ -s "$work/sim.out" ] && break
    kill -0 "$sim_pid" 2>/dev/null || fail "korvoupd-sim did not start: $(cat "$work/sim.err")"
    sleep 0.1
done
address=$(head -n 1 "$work/sim.out")
[ -n "$address" ] || fail "korvoupd-sim printed no address"

winpath() { printf 'Z:%s' "${1//\//\\}"; }
status=0
KORVO_WINDOW_PORT=$address KORVO_WINDOW_PACKAGE=$(winpath "$index") "$wine" "$tests" "$@" >"$work/tests.log" 2>&1 ||
    status=$?
tr -d '\r' <"$work/tests.log" | grep -E '^\[ *(OK|FAILED|SKIPPED|PASSED|RUN) *\]|Failure|Expected|Which is|  [a-z"]' | tail -n 60
stop_sim
[ "$status" -eq 0 ] || fail "the window tests ended with exit status $status (log: $work/tests.log)"
grep -q '\[  SKIPPED \]' <(tr -d '\r' <"$work/tests.log") && fail "a test was skipped (log: $work/tests.log)"
[ -s "$work/flash.bin" ] || fail "korvoupd-sim wrote no flash image"
"$host/sim/korvoupd-demo-package" --check "$work/flash.bin" "$work/Päckchen" ||
    fail "the handheld's flash differs from the package (bus traffic: $work/traffic.log)"
echo "window_under_wine: SUCCESS - the window's whole update left the flash as the package says"
