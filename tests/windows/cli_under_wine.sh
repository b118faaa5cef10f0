#!/usr/bin/env bash
# Whole updates by korvoupd-cli.exe under Wine against the Linux simulator,
# one per route: "com5" maps Wine's COM5 onto the simulator's pseudo-terminal
# (the port, interface and package stored by --save beforehand),
# "tcp" and "lbserver" reach the simulator's raw-TCP and LocoNet servers on
# 127.0.0.1 through Winsock. The package is reached through Wine's drive Z:,
# and after each run the simulated handheld's flash is compared with the
# package.
#
# usage: cli_under_wine.sh WINE CLI_EXE HOST_BUILD WORK_FOLDER [ROUTE ...]
#   HOST_BUILD holds the Linux korvoupd-sim and korvoupd-demo-package;
#   WINEPREFIX names the Wine prefix (its dosdevices get com5). ROUTE is
#   com5 (the default), tcp or lbserver.
set -euo pipefail
wine=$1 cli=$2 host=$3 work=$4
shift 4
routes=("$@")
((${#routes[@]})) || routes=(com5)
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"

fail() {
    echo "cli_under_wine: FAILED - $*"
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
# Every 32nd text (and the ones detection reads): each kind of block goes
# through without making the test long.
index=$("$host/sim/korvoupd-demo-package" --text-step 32 "$work/Päckchen")
version=1.5

sim_pid=
stop_sim() {
    if [ -n "${sim_pid:-}" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill -INT "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    sim_pid=
}
trap stop_sim EXIT

# Windows names: drive Z: is the root of the Linux file system; the folder
# name with an umlaut goes through the wide-character path functions.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

for route in "${routes[@]}"; do
    run="$work/$route"
    mkdir -p "$run"
    case $route in
        com5) sim_options=() ;;
        tcp) sim_options=(--no-pty --tcp 0) ;;
        lbserver) sim_options=(--no-pty --lbserver 0) ;;
        *) fail "unknown route $route" ;;
    esac
    "$host/sim/korvoupd-sim" --timing instant --version-after-restart "$version" "${sim_options[@]}" \
        --flash-out "$run/flash.bin" --log "$run/traffic.log" >"$run/sim.out" 2>"$run/sim.err" &
    sim_pid=$!
    for _ in $(seq 100); do
        [ -s "$run/sim.out" ] && break
        kill -0 "$sim_pid" 2>/dev/null || fail "korvoupd-sim did not start: $(cat "$run/sim.err")"
        sleep 0.1
    done
    # The first line names what to open: the pseudo-terminal, or the server's address.
    opened=$(head -n 1 "$run/sim.out")
    [ -n "$opened" ] || fail "korvoupd-sim printed nothing to open"
    port=$opened
    if [ "$route" = com5 ]; then
        mkdir -p "$WINEPREFIX/dosdevices"
        ln -sfn "$opened" "$WINEPREFIX/dosdevices/com5"
        port=5
    fi

    printf '' >"$run/KorvoUpd.cfg"
    settings=$(winpath "$run/KorvoUpd.cfg")
    options=(--port "$port" --interface 3 --package "$(winpath "$index")")
    if [ "$route" = com5 ]; then
        # The Windows forms: the help names them, an empty settings file names
        # the options to give, --save keeps COM5 as the window's dialog does,
        # and the run takes its values from the file alone.
        help=$("$wine" "$cli" --help </dev/null | tr -d '\r')
        for part in "(3 = COM3)" "lbserver://RECHNER" "Schließen des Konsolenfensters" "--save"; do
            grep -qF -- "$part" <<<"$help" || fail "--help does not name \"$part\""
        done
        ! grep -qE 'SIGHUP|/dev/' <<<"$help" || fail "--help names Linux forms"
        missing_status=0
        missing=$("$wine" "$cli" --yes --settings "$settings" </dev/null 2>&1 | tr -d '\r') || missing_status=$?
        [ "$missing_status" -eq 2 ] || fail "a run without settings ended with $missing_status, not 2"
        for part in "bitte --interface 1 oder 3 angeben" "bitte --port angeben (3 oder COM3"; do
            grep -qF -- "$part" <<<"$missing" || fail "a run without settings does not say \"$part\": $missing"
        done
        window_named=false
        grep -qF '"Einstellungen" in korvoupd.exe' <<<"$missing" && window_named=true
        window_beside=false
        [ -f "$(dirname "$cli")/korvoupd.exe" ] && window_beside=true
        [ "$window_named" = "$window_beside" ] ||
            fail "the window's Einstellungen named: $window_named, korvoupd.exe beside: $window_beside"
        "$wine" "$cli" --save --settings "$settings" --port COM5 --interface 3 --package "$(winpath "$index")" \
            </dev/null >"$run/save.log" 2>&1 || fail "--save failed: $(cat "$run/save.log")"
        expected=$(printf '%s\r\n3\r\n5\r\n' "$(winpath "$index")")
        [ "$(cat "$run/KorvoUpd.cfg")" = "$expected" ] ||
            fail "--save wrote $(od -c "$run/KorvoUpd.cfg" | head -5)"
        options=()
    fi
    status=0
    started=$(date +%s.%N)
    "$wine" "$cli" --yes --settings "$settings" "${options[@]}" >"$run/cli.log" 2>&1 || status=$?
    seconds=$(echo "$(date +%s.%N) - $started" | bc)
    tr -d '\r' <"$run/cli.log" | grep -v 'Status: ' | tail -n 6
    stop_sim

    [ "$status" -eq 0 ] || fail "$route: korvoupd-cli.exe ended with exit status $status (log: $run/cli.log)"
    grep -q "Zusammenfassung: .*Ergebnis: .* (0)\$" <(tr -d '\r' <"$run/cli.log") ||
        fail "$route: no summary ending with \"(0)\" in $run/cli.log"
    [ -s "$run/flash.bin" ] || fail "$route: korvoupd-sim wrote no flash image"
    "$host/sim/korvoupd-demo-package" --check "$run/flash.bin" "$work/Päckchen" ||
        fail "$route: the handheld's flash differs from the package (bus traffic: $run/traffic.log)"
    printf 'cli_under_wine: %s: whole update in %.1f s, flash as the package says\n' "$route" "$seconds"
done
echo "cli_under_wine: SUCCESS - ${routes[*]}"
