#!/usr/bin/env bash
# Starts Arcavo6.exe under Wine on a virtual display, in an empty current
# folder, and waits for its window: a first run shows the login window with
# its first-run box. Fails when no window with the program's caption comes
# within 30 s, or the program ends first.
#   tests/windows/start_window.sh WINDOWS_BUILD   (WINEPREFIX set)
set -euo pipefail
program="$(realpath "$1/Arcavo6.exe")"
caption="Arcavo2002-Vers.0.1 by Kelmor"
work=$(mktemp -d "${TMPDIR:-/tmp}/arcavo-window-XXXXXX")
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all PROGRAM="$program" CAPTION="$caption"
cd "$work"
# A Wine server still up from programs run without a display would keep
# this one's window off the virtual display: it goes first.
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w 2>/dev/null || true
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    /usr/lib/wine/wine64 "$PROGRAM" &
    pid=$!
    started=$SECONDS
    status=1
    while [ $((SECONDS - started)) -lt 30 ] && kill -0 "$pid" 2>/dev/null; do
        if xdotool search --name "$CAPTION" >/dev/null 2>&1; then
            echo "Arcavo6.exe shows \"$CAPTION\" $((SECONDS - started)) s after its start"
            status=0
            break
        fi
        sleep 0.2
    done
    [ "$status" -eq 0 ] || echo "Arcavo6.exe showed no window within 30 s"
    kill "$pid" 2>/dev/null || true
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    exit "$status"'
