#!/usr/bin/env bash
# The window program left alone: its CPU time and how often its threads wake
# up (context switches) over a while, on the offscreen platform. An idle
# program should neither use CPU nor wake up for nothing.
#
# usage: bench/idle_window.sh [BUILD_DIR] [SECONDS]   (defaults: build-demo, 60)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-demo"}
seconds=${2:-60}
[ -f "$build/CMakeCache.txt" ] || { echo "idle_window.sh: $build is not configured (run tools/demo.sh first)" >&2; exit 2; }
cmake --build "$build" -j2 --target korvoupd >/dev/null

work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Its own settings folder, so that no remembered package or port is used.
XDG_CONFIG_HOME="$work" QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/src/korvoupd" >"$work/out" 2>&1 &
pid=$!
sleep 3 # start-up is not part of the idle time

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
switches() {
    local sum=0 n
    for task in /proc/"$pid"/task/*; do
        n=$(awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { s += $2 } END { print s }' "$task/status" 2>/dev/null || echo 0)
        sum=$((sum + n))
    done
    echo "$sum"
}

cpu0=$(ticks)
sw0=$(switches)
sleep "$seconds"
cpu1=$(ticks)
sw1=$(switches)

hz=$(getconf CLK_TCK)
awk -v c="$((cpu1 - cpu0))" -v hz="$hz" -v s="$seconds" -v w="$((sw1 - sw0))" 'BEGIN {
    printf "korvoupd idle for %d s (%s platform)\n", s, ENVIRON["QT_QPA_PLATFORM"] == "" ? "offscreen" : ENVIRON["QT_QPA_PLATFORM"]
    printf "  CPU time                  %8.2f s\n", c / hz
    printf "  CPU share of one core     %8.2f %%\n", 100 * c / hz / s
    printf "  wake-ups per second       %8.1f  (context switches of all its threads)\n", w / s
}'
