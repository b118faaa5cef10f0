#!/usr/bin/env bash
# The same update three ways, in real time with the LocoNet timing model:
# korvoupd-cli on korvoupd-sim's pseudo-terminal (direct), through the real
# ser2net in front of that pseudo-terminal (tcp://, with tcp(nodelay=true) and
# chardelay: false), and through korvoupd-sim's own LocoNet server
# (lbserver://). Prints each wall time and its ratio to the direct run.
#
# usage: bench/network_vs_direct.sh [BUILD_DIR] [PACKAGE OPTIONS...]
#   BUILD_DIR        default build-demo, as tools/demo.sh builds it
#   PACKAGE OPTIONS  for korvoupd-demo-package (default: --text-step 16 --characters 4,
#                    the demo's package: firmware and every kind of data block)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-demo"}
shift || true
package_options=("$@")
((${#package_options[@]})) || package_options=(--text-step 16 --characters 4)
[ -f "$build/CMakeCache.txt" ] || { echo "network_vs_direct.sh: $build is not configured (run tools/demo.sh first)" >&2; exit 2; }
ser2net=$(command -v ser2net || echo /usr/sbin/ser2net)
[ -x "$ser2net" ] || { echo "network_vs_direct.sh: ser2net is missing (tools/install-deps.sh installs it)" >&2; exit 2; }
cmake --build "$build" -j2 --target korvoupd-cli korvoupd-sim korvoupd-demo-package >/dev/null

work=$(mktemp -d)
sim_pid=
ser2net_pid=
stop() {
    for pid in "$ser2net_pid" "$sim_pid"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill -INT "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    sim_pid=
    ser2net_pid=
}
trap 'stop; rm -rf "$work"' EXIT

index=$("$build/sim/korvoupd-demo-package" "${package_options[@]}" "$work/package")

# A port on 127.0.0.1 that nothing listens on.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
listening() { grep -q "0100007F:$(printf '%04X' "$1") 00000000:0000 0A" /proc/net/tcp; }

# run MODE: prints "wall bus status"
run() {
    local mode=$1 sim_options=() port
    [ "$mode" = lbserver ] && sim_options=(--no-pty --lbserver 0)
    "$build/sim/korvoupd-sim" --timing loconet --version-after-restart 1.5 --flash-out "$work/flash.bin" \
        "${sim_options[@]}" >"$work/sim.out" 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/sim.out" ] && break
        sleep 0.1
    done
    port=$(head -n 1 "$work/sim.out")
    if [ "$mode" = ser2net ]; then
        local tcp
        tcp=$(free_port)
        printf 'connection: &korvo\n  accepter: tcp(nodelay=true),127.0.0.1,%s\n  connector: serialdev,%s,115200n81,local\n  options:\n    chardelay: false\n' \
            "$tcp" "$port" >"$work/ser2net.yaml"
        "$ser2net" -n -c "$work/ser2net.yaml" -P "$work/ser2net.pid" >"$work/ser2net.out" 2>&1 &
        ser2net_pid=$!
        for _ in $(seq 200); do
            listening "$tcp" && break
            sleep 0.01
        done
        port="tcp://127.0.0.1:$tcp"
    fi
    local start end status
    start=$(date +%s.%N)
    status=0
    "$build/src/korvoupd-cli" --yes --settings "$work/none.cfg" --port "$port" --interface 3 --package "$index" \
        >"$work/cli-$mode.log" 2>&1 || status=$?
    end=$(date +%s.%N)
    stop
    "$build/sim/korvoupd-demo-package" --check "$work/flash.bin" "$work/package" >/dev/null 2>&1 || status="$status, flash differs"
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') $(awk '/^bus time / { print $3 }' "$work/sim.out") $status"
}

read -r direct_wall direct_bus direct_status < <(run direct)
read -r ser2net_wall _ ser2net_status < <(run ser2net)
read -r lbserver_wall _ lbserver_status < <(run lbserver)
awk -v dw="$direct_wall" -v db="$direct_bus" -v sw="$ser2net_wall" -v lw="$lbserver_wall" \
    -v ds="$direct_status" -v ss="$ser2net_status" -v ls="$lbserver_status" -v opts="${package_options[*]}" 'BEGIN {
    printf "korvoupd-cli against korvoupd-sim, LocoNet timing, package: %s\n", opts
    printf "  bus time of the traffic         %8.1f s\n", db
    printf "  direct (pseudo-terminal)        %8.1f s  exit %s\n", dw, ds
    printf "  ser2net (tcp://)                %8.1f s  exit %s  ratio %.3f\n", sw, ss, sw / dw
    printf "  LocoNet server (lbserver://)    %8.1f s  exit %s  ratio %.3f\n", lw, ls, lw / dw
}'
[ "$direct_status" = 0 ] && [ "$ser2net_status" = 0 ] && [ "$lbserver_status" = 0 ]
