#!/usr/bin/env bash
# A whole update through the window program, as a user starts it, against
# korvoupd-sim over tcp:// on LocoNet's timing: korvoupd.exe under Wine and
# the Linux window (Qt), one after the other on an X server without a screen
# (Xvfb, no window manager: xdotool focuses, it cannot activate). xdotool
# presses "Update" and answers every box with Return (Yes to
# the question); the run counts from the key press until the program closes
# its connection to the simulator. Prints both wall times and their ratio;
# the flash is checked after each run.
#
# usage: bench/window_wine_vs_linux.sh [LINUX_BUILD] [WINDOWS_BUILD]
#   (defaults: build and build-windows; tools/test-windows.sh makes the latter)
#   TEXT_STEP (default 32): every how-manieth text of each language the package holds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux=$(realpath "${1:-$root/build}")
windows=$(realpath "${2:-$root/build-windows}")
for f in "$linux/src/korvoupd" "$linux/sim/korvoupd-sim" "$linux/sim/korvoupd-demo-package" "$windows/src/win/korvoupd.exe"; do
    [ -e "$f" ] || { echo "window_wine_vs_linux.sh: $f missing" >&2; exit 2; }
done
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
export WINEPREFIX="$windows/wineprefix-screens" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

display=90
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
[ -f "$WINEPREFIX/system.reg" ] || { "$wine" wineboot --init >/dev/null 2>&1 || true; "$wineserver" -w || true; }
"$wineserver" -p 600 || true

index=$("$linux/sim/korvoupd-demo-package" --text-step "${TEXT_STEP:-32}" "$work/package")

connections() { ss -Htn state established "( sport = :$1 )" 2>/dev/null | wc -l; }

run() { # NAME
    local name=$1 run="$work/$1"
    mkdir -p "$run"
    "$linux/sim/korvoupd-sim" --timing loconet --version-after-restart 1.5 --no-pty --tcp 0 \
        --flash-out "$run/flash.bin" >"$run/sim.out" 2>&1 &
    local sim=$!
    for _ in $(seq 50); do [ -s "$run/sim.out" ] && break; sleep 0.1; done
    local address port
    address=$(head -n 1 "$run/sim.out")
    port=${address##*:}
    if [ "$name" = wine ]; then
        printf 'Z:%s\r\n3\r\n%s\r\n' "${index//\//\\}" "$address" >"$run/KorvoUpd.cfg"
        "$wine" "$windows/src/win/korvoupd.exe" --settings "Z:${run//\//\\}\\KorvoUpd.cfg" >/dev/null 2>&1 &
    else
        printf '%s\r\n3\r\n%s\r\n' "$index" "$address" >"$run/KorvoUpd.cfg"
        QT_QPA_PLATFORM=xcb "$linux/src/korvoupd" --settings "$run/KorvoUpd.cfg" >/dev/null 2>&1 &
    fi
    local program=$!
    local main
    main=$(xdotool search --sync --onlyvisible --name "KORVO2-Update" | head -n 1)
    sleep 2
    timeout 5 xdotool windowfocus --sync "$main" || true
    sleep 1
    local started ended opened=0
    started=$(date +%s.%N)
    xdotool key space
    # Until the program has opened and closed its connection; every other window is a box.
    while :; do
        local now
        now=$(connections "$port")
        if [ "$now" -gt 0 ]; then
            opened=1
        elif [ "$opened" -eq 1 ]; then
            break
        fi
        for box in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
            [ "$box" = "$main" ] && continue
            [ "$(xdotool getwindowname "$box" 2>/dev/null)" = "Auswahl der Zentrale" ] && continue
            timeout 5 xdotool windowfocus --sync "$box" 2>/dev/null && xdotool key Return 2>/dev/null || true
        done
        sleep 0.1
    done
    ended=$(date +%s.%N)
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    kill -INT "$sim"
    wait "$sim" || true
    local check="flash as the package says"
    "$linux/sim/korvoupd-demo-package" --check "$run/flash.bin" "$work/package" >/dev/null 2>&1 || check="FLASH DIFFERS"
    local bus
    bus=$(awk '/^bus time / { print $3 }' "$run/sim.out")
    seconds=$(echo "$ended - $started" | bc)
    printf '%-6s whole update %.1f s (bus time %s s), %s\n' "$name" "$seconds" "${bus:-?}" "$check"
    eval "${name}_seconds=$seconds"
}

run linux
run wine
printf 'korvoupd.exe under Wine / Linux window: %.3f\n' "$(echo "$wine_seconds / $linux_seconds" | bc -l)"
