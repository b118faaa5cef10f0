#!/usr/bin/env bash
# korvoupd-cli against korvoupd-sim on a pseudo-terminal, in real time with
# the LocoNet timing model, firmware only. Prints the wall time beside the bus
# time its traffic needs, and the updater's CPU time as a share of the wall
# time: a run that mostly waits for the device should use a few percent of
# one core.
#
# usage: bench/cli_vs_sim.sh [BUILD_DIR]   (default: build-demo, as tools/demo.sh builds it)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-demo"}
[ -f "$build/CMakeCache.txt" ] || { echo "cli_vs_sim.sh: $build is not configured (run tools/demo.sh first)" >&2; exit 2; }
cmake --build "$build" -j2 --target korvoupd-cli korvoupd-sim korvoupd-demo-package >/dev/null

work=$(mktemp -d)
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill -INT "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

index=$("$build/sim/korvoupd-demo-package" --firmware-only "$work/package")
"$build/sim/korvoupd-sim" --timing loconet --version-after-restart 1.5 --flash-out "$work/flash.bin" \
    >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
    [ -s "$work/sim.out" ] && break
    sleep 0.1
done
pty=$(head -n 1 "$work/sim.out")
[ -n "$pty" ] || { echo "cli_vs_sim.sh: korvoupd-sim did not start" >&2; exit 1; }

# `times` in the subshell reports the CPU time of its children: the updater alone.
start=$(date +%s.%N)
set +e
(
    "$build/src/korvoupd-cli" --yes --settings "$work/none.cfg" --port "$pty" --interface 3 --package "$index" \
        >"$work/cli.log" 2>&1
    echo "exit $?" >"$work/cli.status"
    times >"$work/cli.times"
)
set -e
end=$(date +%s.%N)

kill -INT "$sim_pid"
wait "$sim_pid" || true
sim_pid=

bus=$(awk '/^bus time / { print $3 }' "$work/sim.out")
status=$(cut -d' ' -f2 "$work/cli.status")
check=$("$build/sim/korvoupd-demo-package" --check "$work/flash.bin" "$work/package" 2>&1) || status="$status, flash check failed"
# Second line of `times`: user and system time of the children, e.g. "0m1.234s 0m0.567s".
read -r cpu_user cpu_sys < <(sed -n 2p "$work/cli.times")
seconds() { awk -v t="$1" 'BEGIN { split(t, p, "m"); sub("s", "", p[2]); print p[1] * 60 + p[2] }'; }
user=$(seconds "$cpu_user")
sys=$(seconds "$cpu_sys")
awk -v wall="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" -v user="$user" -v sys="$sys" \
    -v status="$status" -v check="$check" -v bus="${bus:-0}" 'BEGIN {
    printf "korvoupd-cli against korvoupd-sim (pseudo-terminal, LocoNet timing, firmware only)\n"
    printf "  wall time                 %8.1f s\n", wall
    printf "  bus time of the traffic   %8.1f s\n", bus
    if (bus > 0)
        printf "  ratio wall / bus          %8.2f\n", wall / bus
    printf "  updater CPU time          %8.2f s  (user %.2f s, system %.2f s)\n", user + sys, user, sys
    printf "  CPU share of one core     %8.1f %%\n", 100 * (user + sys) / wall
    printf "  exit status               %s\n", status
    printf "  %s\n", check
}'
[ "$status" = 0 ]
