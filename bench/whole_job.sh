#!/usr/bin/env bash
# The whole job as the user waits for it: the real window under Xvfb, driven
# from outside with xdotool as a person would. From exec: the window shown,
# the password typed and "Connetti", the biggest class (class 0, the first
# entry) chosen, the record list opened, its last record picked with End and
# Return, and the menu opening, which the program handles only once the
# record is shown. Beside it, the start-up of a bare Qt window.
#   bench/whole_job.sh BUILD STORE RUNS
# BUILD holds Arcavo6 and arcavo_bare_window; STORE is a generated data file
# (password "segreto"). Prints one line per figure and run, in milliseconds:
#   bare N | startup N | job N | login N | class N | list N | record N
# Exits 77 when Xvfb or xdotool is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath "$1")"
store="$(realpath "$2")"
runs="$3"

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed" >&2; exit 77; }
done

DRIVE_WORK="$(mktemp -d)"
# Every wait here is part of a figure: look more often than the tests do.
DRIVE_POLL=0.005
DRIVE_TIMEOUT=120
# shellcheck source=tests/e2e/drive.sh
source "$here/../tests/e2e/drive.sh"
trap 'stop_program; stop_display; rm -rf "$DRIVE_WORK"' EXIT

current="$DRIVE_WORK/current"
home="$DRIVE_WORK/home"
mkdir -p "$current" "$home/Documenti"
# The job only reads the file: a link to the store will do.
ln "$store" "$current/Custa.dla" 2>/dev/null || cp "$store" "$current/Custa.dla"
caption="Arcavo2002-Vers.0.1 by Kelmor"
now() { echo $(($(date +%s%N) / 1000000)); }

open_menu() {
    click_at "$((30 * DRIVE_SCALE))" "$((-MENU_HEIGHT / 2))"
    wait_until "the menu to open" has_popup
}
close_menu() {
    xdotool key Escape
    wait_until "the menu to close" no_popup
}

start_display
# Start-ups are short and the machine moves them most: more of them, each
# pair taken one right after the other.
for ((run = 1; run <= 3 * runs; run++)); do
    start=$(now)
    start_program "$build/arcavo_bare_window" "$current" "$home"
    wait_window "bare Qt" >/dev/null
    echo "bare $(($(now) - start))"
    stop_program
    start=$(now)
    start_program "$build/Arcavo6" "$current" "$home"
    wait_main_window "$caption"
    echo "startup $(($(now) - start))"
    click_control "${Ebut[@]}"
    wait_until "the program to end" program_ended
done
for ((run = 1; run <= runs; run++)); do
    start=$(now)
    start_program "$build/Arcavo6" "$current" "$home"
    wait_main_window "$caption"
    shown=$(now)
    click_control "${LogLabel[@]}"
    xdotool type --delay 1 -- "segreto"
    click_control "${Pbut[@]}"
    open_combo "${Cbox1[@]}"  # opens only once the login is done
    connected=$(now)
    xdotool key Home Return
    wait_until "the class list to close" no_popup
    chosen=$(now)
    open_menu  # opens only once the class is listed
    classed=$(now)
    close_menu
    clicked=$(now)
    open_combo "${Cbox2[@]}"
    listed=$(now)
    xdotool key End Return
    wait_until "the record list to close" no_popup
    open_menu  # opens only once the record is shown
    done=$(now)
    if has_window "Errore !" || program_ended; then fail "the program did not show the record"; fi
    close_menu
    echo "startup $((shown - start))"
    echo "job $((done - start))"
    echo "login $((connected - shown))"
    echo "class $((classed - chosen))"
    echo "list $((listed - clicked))"
    echo "record $((done - listed))"
    click_control "${Ebut[@]}"
    wait_until "the program to end" program_ended
done
