#!/usr/bin/env bash
# The first run on a fresh machine: installs what is missing, builds
# (Release) into build-demo, writes a demo update package and runs a complete
# update against the simulated handheld (korvoupd-sim on a pseudo-terminal):
# in the window program when a display is available, otherwise with
# korvoupd-cli --yes. Afterwards the handheld's flash is compared with the
# package. Nothing outside build-demo is written: the programs get a settings
# file of their own there, never the user's.
#
# usage: tools/demo.sh [--cli] [--real-timing] [--all-texts] [--network] [-v]
#   --cli          the command-line updater even when a display is available
#   --network      through the simulator's LocoNet server on 127.0.0.1
#                  (lbserver://127.0.0.1:PORT) instead of its pseudo-terminal
#   --real-timing  the simulator answers with LocoNet timing (16.66 kbit/s,
#                  page programs of 15 ms) instead of at once: the update then
#                  takes as long as on a real bus, about 5 minutes
#   --all-texts    all 256 texts of every language instead of every 16th
#                  (plus the ones detection reads)
#   -v, --verbose  the whole output of the build and the updater; without it
#                  the updater shows only its phases (first and last line of
#                  each), failures, the verdict and the summary; the whole output goes
#                  into build-demo/build.log and build-demo/demo/cli.log
# The package always holds both firmware files and every kind of data block.
# The first build takes a few minutes; after it the update itself takes
# about 10 s (with --all-texts about the same: the simulator answers at once).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-demo"
demo="$build/demo"
timing=instant
text_step=16
use_gui=auto
network=no
verbose=no
for arg in "$@"; do
    case "$arg" in
    --cli) use_gui=no ;;
    --real-timing) timing=loconet ;;
    --fast) timing=instant ;;
    --all-texts) text_step=1 ;;
    --network) network=yes ;;
    -v | --verbose) verbose=yes ;;
    -h | --help)
        sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "demo.sh: unknown option $arg (--cli, --real-timing, --all-texts, --network, -v)" >&2
        exit 2
        ;;
    esac
done
if [ "$use_gui" = auto ]; then
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then use_gui=yes; else use_gui=no; fi
fi

fail() {
    echo "demo: FAILED - $*"
    exit 1
}

echo "== set-up"
"$root/tools/install-deps.sh"

echo "== build (Release) into $build"
mkdir -p "$build"
build_log="$build/build.log"
build_programs() {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVO_SANITIZE=OFF -DKORVO_BUILD_QT=ON \
        -DKORVO_BUILD_TESTS=OFF >/dev/null &&
        cmake --build "$build" -j2 --target korvoupd korvoupd-cli korvoupd-sim korvoupd-demo-package
}
# The compiler's lines only with -v; otherwise they are kept in the build log
# and shown when the build fails.
if [ "$verbose" = yes ]; then
    build_programs
elif ! build_programs >"$build_log" 2>&1; then
    tail -n 40 "$build_log"
    fail "the build failed (whole output: $build_log)"
fi

echo "== demo package in $demo"
rm -rf "$demo"
mkdir -p "$demo"
index=$("$build/sim/korvoupd-demo-package" --text-step "$text_step" "$demo")
version=1.5   # the demo package's firmware version (korvoupd-demo-package's default)

echo "== simulated handheld and command station (timing: $timing)"
sim_out="$demo/sim.out"
network_options=()
[ "$network" = no ] || network_options=(--no-pty --lbserver 0)
"$build/sim/korvoupd-sim" --timing "$timing" --version-after-restart "$version" "${network_options[@]}" \
    --flash-out "$demo/flash.bin" --log "$demo/traffic.log" >"$sim_out" 2>"$demo/sim.err" &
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
    [ -s "$sim_out" ] && break
    kill -0 "$sim_pid" 2>/dev/null || fail "korvoupd-sim did not start: $(cat "$demo/sim.err")"
    sleep 0.1
done
# Its first line names the pseudo-terminal, or with --network the server.
pty=$(head -n 1 "$sim_out")
[ -n "$pty" ] || fail "korvoupd-sim printed no port"
echo "port: $pty"

# The programs' own settings file for this run: package, interface type 3, port.
settings="$demo/KorvoUpd.cfg"
printf '%s\r\n%s\r\n%s\r\n' "$index" 3 "$pty" >"$settings"

status=0
if [ "$use_gui" = yes ]; then
    echo "== korvoupd (window): press \"Update\", answer the questions, close the window when it shows \"Update beendet\""
    "$build/src/korvoupd" --settings "$settings" || status=$?
else
    echo "== korvoupd-cli --yes (full log: $demo/cli.log)"
    [ -t 1 ] && tty=1 || tty=0
    # Both of the updater's outputs go into the log. Shown are its phases:
    # a run of status lines that differ only in their numbers (percent,
    # language and text, symbol, assignment) as its first and last line, or
    # in place on a terminal; then failures, the verdict and the summary. When the output
    # is not a terminal every line begins with the time of day (HH:MM:SS),
    # which the filter looks past. With -v every line is shown.
    # mawk reads a pipe in blocks unless told to read it line by line.
    line_awk=(awk)
    awk -W version 2>/dev/null | grep -q mawk && line_awk=(awk -W interactive)
    set +e
    "$build/src/korvoupd-cli" --yes --settings "$settings" --port "$pty" --interface 3 --package "$index" 2>&1 |
        tee "$demo/cli.log" |
        "${line_awk[@]}" -v tty="$tty" -v verbose="$verbose" '
            function flush() {
                if (run != "") {
                    if (tty) printf "\r\033[K%s\n", last
                    else if (last != first) print last
                    fflush(); run = ""
                }
            }
            {
                text = $0
                sub(/^[0-9][0-9]:[0-9][0-9]:[0-9][0-9] /, "", text)
            }
            text ~ /^Status: / {
                key = text; gsub(/[0-9]+/, "#", key)
                if (key == run) { last = $0; if (tty) { printf "\r\033[K%s", $0; fflush() } next }
                flush(); run = key; first = $0; last = $0
                if (tty) printf "%s", $0; else print $0
                fflush(); next
            }
            verbose == "yes" || text ~ /^(Update (erfolgreich|fehlgeschlagen|abgebrochen):|Zusammenfassung:|Fehler|Hinweis:|Angehalten|Anfrage fehlgeschlagen:)/ {
                flush(); print; fflush()
            }
            END { flush() }'
    status=${PIPESTATUS[0]}
    set -e
    if [ "$status" -ne 0 ] && [ "$verbose" = no ]; then
        echo "-- the updater's last lines:"
        tail -n 20 "$demo/cli.log"
    fi
fi

echo "== checking the handheld's flash"
stop_sim
[ -s "$demo/flash.bin" ] || fail "korvoupd-sim wrote no flash image"
check_status=0
"$build/sim/korvoupd-demo-package" --check "$demo/flash.bin" "$demo" || check_status=$?

if [ "$status" -ne 0 ]; then
    fail "the updater ended with exit status $status (log: $demo/cli.log, bus traffic: $demo/traffic.log)"
fi
if [ "$check_status" -ne 0 ]; then
    fail "the handheld's flash differs from the package (bus traffic: $demo/traffic.log)"
fi
echo "demo: SUCCESS - complete update of the simulated handheld to firmware $version with all data blocks; flash as the package says"
