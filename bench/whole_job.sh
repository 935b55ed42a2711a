#!/usr/bin/env bash
# The whole job as the user waits for it: the real window under Xvfb, driven
# from outside with xdotool as a person would. From exec: the window shown,
# the password typed and "Connetti", the biggest class (class 0, the first
# entry) chosen, the record list opened, its last record picked with End and
# Return, and the menu opening, which the program handles only once the
# record is shown. Beside it, the start-up of a bare Qt window, and the
# program's start-up step by step (arcavo_startup_phases).
#   bench/whole_job.sh BUILD STORE RUNS [startup]
# ("startup": the start-ups only, for a store with nothing to list.)
# BUILD holds Arcavo6, arcavo_bare_window, arcavo_startup_phases and
# arcavo_window_events; STORE is a generated data file (password "segreto").
# Each step ends when the window system says so: a window mapped (the main
# window, a drop-down list, the menu) or unmapped, as arcavo_window_events
# reports it, stamped as it arrives; nothing in a timed part polls. Prints
# one line per figure and run, in milliseconds:
#   bare N | startup N | job N | waits N | login N | class N | list N | record N | phase_STEP N
# Exits 77 when Xvfb, xdotool or arcavo_window_events is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath "$1")"
store="$(realpath "$2")"
runs="$3"
only_startup="${4:-}"

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed" >&2; exit 77; }
done
[ -x "$build/arcavo_window_events" ] || { echo "skipped: arcavo_window_events is not built" >&2; exit 77; }

DRIVE_WORK="$(mktemp -d)"
DRIVE_POLL=0.005
DRIVE_TIMEOUT=120
# shellcheck source=tests/e2e/drive.sh
source "$here/../tests/e2e/drive.sh"
EVENTS_PID=
trap '[ -z "$EVENTS_PID" ] || kill "$EVENTS_PID" 2>/dev/null; stop_program; stop_display; rm -rf "$DRIVE_WORK"' EXIT

current="$DRIVE_WORK/current"
home="$DRIVE_WORK/home"
mkdir -p "$current" "$home/Documenti"
# The job only reads the file: a link to the store will do.
ln "$store" "$current/Custa.dla" 2>/dev/null || cp "$store" "$current/Custa.dla"
caption="Arcavo2002-Vers.0.1 by Kelmor"

# next_event map|unmap: waits for the next such event; sets EVENT_WINDOW and
# EVENT_TIME (seconds.microseconds, as EPOCHREALTIME).
next_event() {
    local kind window time
    while read -r -t "$DRIVE_TIMEOUT" -u 4 kind window time; do
        if [ "$kind" = "$1" ]; then
            EVENT_WINDOW="$window"
            EVENT_TIME="$time"
            return 0
        fi
    done
    fail "no window $1 event within ${DRIVE_TIMEOUT}s"
}
# ms START END: the milliseconds between two EPOCHREALTIME-style times
# (six decimals, whatever the locale's decimal sign), to a tenth.
ms() {
    local us=$((${2//[.,]/} - ${1//[.,]/}))
    echo "$((us / 1000)).$(((us % 1000) / 100))"
}

open_menu() { click_at "$((30 * DRIVE_SCALE))" "$((-MENU_HEIGHT / 2))"; }
click_arrow() {  # LEFT TOP WIDTH HEIGHT of a combo box: a click on its arrow
    click_at "$(($(px $(($1 + $3))) - 8 * DRIVE_SCALE))" "$(($(px "$2") + $(px "$4") / 2))"
}
end_program() {
    click_control "${Ebut[@]}"
    wait_until "the program to end" program_ended
    next_event unmap
}

start_display
mkfifo "$DRIVE_WORK/events"
"$build/arcavo_window_events" >"$DRIVE_WORK/events" 2>>"$DRIVE_WORK/program.log" &
EVENTS_PID=$!
exec 4<"$DRIVE_WORK/events"
read -r -t 10 -u 4 ready && [ "$ready" = ready ] || fail "arcavo_window_events did not start"

# Start-ups are short and the machine moves them most: more of them, each
# pair taken one right after the other.
for ((run = 1; run <= 3 * runs; run++)); do
    start=$EPOCHREALTIME
    start_program "$build/arcavo_bare_window" "$current" "$home"
    next_event map
    echo "bare $(ms "$start" "$EVENT_TIME")"
    stop_program
    next_event unmap
    start=$EPOCHREALTIME
    start_program "$build/Arcavo6" "$current" "$home"
    next_event map
    echo "startup $(ms "$start" "$EVENT_TIME")"
    wait_main_window "$caption"  # the window shown is the program's
    end_program
done
# The program's own start step by step, as main takes it.
for ((run = 1; run <= runs; run++)); do
    (cd "$current" && HOME="$home" XDG_RUNTIME_DIR="$DRIVE_WORK/runtime" QT_QPA_PLATFORM=xcb \
        QT_SCALE_FACTOR="$DRIVE_SCALE" "$build/arcavo_startup_phases" "$EPOCHREALTIME") |
        sed -n 's/^phase \([a-z_]*\) \([0-9.]*\)$/phase_\1 \2/p'
    next_event map
    next_event unmap
done
[ "$only_startup" != startup ] || exit 0
for ((run = 1; run <= runs; run++)); do
    start=$EPOCHREALTIME
    start_program "$build/Arcavo6" "$current" "$home"
    next_event map
    shown=$EVENT_TIME
    wait_main_window "$caption"
    click_control "${LogLabel[@]}"
    xdotool type --delay 1 -- "segreto"
    typed=$EPOCHREALTIME
    click_control "${Pbut[@]}"
    click_arrow "${Cbox1[@]}"  # opens only once the login is done
    next_event map
    connected=$EVENT_TIME
    chosen=$EPOCHREALTIME
    xdotool key Home Return
    open_menu  # opens only once the class is listed
    next_event map
    classed=$EVENT_TIME
    xdotool key Escape
    next_event unmap
    clicked=$EPOCHREALTIME
    click_arrow "${Cbox2[@]}"
    next_event map
    listed=$EVENT_TIME
    picked=$EPOCHREALTIME
    xdotool key End Return
    open_menu  # opens only once the record is shown
    next_event map
    done=$EVENT_TIME
    if has_window "Errore !" || program_ended; then fail "the program did not show the record"; fi
    xdotool key Escape
    next_event unmap
    echo "startup $(ms "$start" "$shown")"
    echo "job $(ms "$start" "$done")"
    echo "waits $(awk "BEGIN { print $(ms "$start" "$shown") + $(ms "$typed" "$connected") + \
        $(ms "$chosen" "$classed") + $(ms "$clicked" "$listed") + $(ms "$picked" "$done") }")"
    echo "login $(ms "$typed" "$connected")"
    echo "class $(ms "$chosen" "$classed")"
    echo "list $(ms "$clicked" "$listed")"
    echo "record $(ms "$picked" "$done")"
    end_program
done
