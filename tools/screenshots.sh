#!/usr/bin/env bash
# Pictures of the window program for a person to look at (a helper, not a
# test): the main window, the interface dialog and a run in progress, on an
# X server without a screen (Xvfb) against the simulator on LocoNet's timing.
#
# usage: tools/screenshots.sh [--windows] [OUT_FOLDER]
#   default: the Linux window (build/src/korvoupd); --windows: korvoupd.exe
#   under Wine (build-windows/, made by tools/test-windows.sh), in a Wine
#   prefix of its own that draws on the X server. Pictures go to OUT_FOLDER
#   (screenshots/ by default) as PNG.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
windows=0
if [ "${1:-}" = --windows ]; then
    windows=1
    shift
fi
out=$(realpath -m "${1:-$root/screenshots}")
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "${wineserver:-}" ] && "$wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if ((windows)); then
    "$root/tools/install-deps.sh" --windows
    build="$root/build-windows"
    program="$build/src/win/korvoupd.exe"
    [ -f "$program" ] || { echo "screenshots: $program missing; tools/test-windows.sh builds it" >&2; exit 1; }
    host="$build/host"
    [ -x "$root/build-test/sim/korvoupd-sim" ] && host="$root/build-test"
    wine=/usr/lib/wine/wine64
    [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
    wineserver="$(dirname "$wine")/wineserver"
    [ -x "$wineserver" ] || wineserver=$(command -v wineserver)
    export WINEPREFIX="$build/wineprefix-screens" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
else
    "$root/tools/install-deps.sh" xvfb xdotool x11-apps
    build="$root/build"
    program="$build/src/korvoupd"
    host="$build"
    [ -x "$program" ] || { echo "screenshots: $program missing; build first" >&2; exit 1; }
fi
[ -x "$host/sim/korvoupd-sim" ] || { echo "screenshots: no korvoupd-sim in $host" >&2; exit 1; }

# The X server, on the first free display from :90.
display=90
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

index=$("$host/sim/korvoupd-demo-package" --text-step 32 "$work/Paket")
"$host/sim/korvoupd-sim" --timing loconet --version-after-restart 1.5 --no-pty --tcp 0 >"$work/sim.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
address=$(head -n 1 "$work/sim.out")

# A settings file of its own: the user's stays as it is.
if ((windows)); then
    settings="Z:${work//\//\\}\\KorvoUpd.cfg"
    printf 'Z:%s\r\n3\r\n%s\r\n' "${index//\//\\}" "$address" >"$work/KorvoUpd.cfg"
    [ -f "$WINEPREFIX/system.reg" ] || { "$wine" wineboot --init >/dev/null 2>&1 || true; "$wineserver" -w || true; }
    "$wine" "$program" --settings "$settings" >/dev/null 2>&1 &
else
    settings="$work/KorvoUpd.cfg"
    printf '%s\r\n3\r\n%s\r\n' "$index" "$address" >"$settings"
    QT_QPA_PLATFORM=xcb "$program" --settings "$settings" >/dev/null 2>&1 &
fi
pids+=($!)

shoot() { # WINDOW NAME
    xwd -silent -id "$1" >"$work/$2.xwd"
    python3 "$root/tools/xwd_to_png.py" "$work/$2.xwd" "$out/$2.png"
    echo "screenshots: $out/$2.png"
}
window_named() { xdotool search --sync --onlyvisible --name "$1" | head -n 1; }

main=$(window_named "KORVO2-Update")
sleep 2
timeout 5 xdotool windowfocus --sync "$main" || true
shoot "$main" main-window

# The interface dialog: the menu by keyboard, Datei > Einstellungen.
if ((windows)); then
    xdotool key --window "$main" F10 Down Down Down Return
else
    # Qt's menu bar takes no F10: a click on "Datei" opens it.
    xdotool mousemove --window "$main" 20 10 click 1
    sleep 0.5
    xdotool key Down Down Down Return
fi
if dialog=$(timeout 10 xdotool search --sync --onlyvisible --name "Auswahl der Zentrale" | head -n 1) && [ -n "$dialog" ]; then
    sleep 1
    shoot "$dialog" interface-dialog
    xdotool key --window "$dialog" Escape
else
    echo "screenshots: the interface dialog did not open" >&2
fi

# A run: Update (it has the focus), the question answered Yes, then the
# firmware on its way.
sleep 1
timeout 5 xdotool windowfocus --sync "$main" || true
sleep 1
xdotool key space
question=$(timeout 30 xdotool search --sync --onlyvisible --name "^Update$" | head -n 1) || true
if [ -n "${question:-}" ]; then
    sleep 1
    shoot "$question" run-question
    timeout 5 xdotool windowfocus --sync "$question" || true
    xdotool key Return
    sleep 20
    shoot "$main" run-in-progress
else
    echo "screenshots: the update's question did not come" >&2
    shoot "$main" run-in-progress
fi
