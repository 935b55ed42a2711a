# shellcheck shell=bash
# Functions that drive Arcavo's window from outside, under Xvfb with xdotool,
# as a person would: windows are found by their titles, controls are clicked
# at their places, text is typed, and every wait is a poll with a time limit.
# Sourced by tests/e2e/e2e_arcavo.sh and scripts/screenshots.sh, which set
# DRIVE_WORK (an empty temporary folder) first.
#
# Places: with no window manager the window sits at 0,0 without a frame; its
# client area starts below the menu bar, and a control at Left, Top (twips)
# sits at Px(Left), Px(Top) pixels in it (15 twips a pixel, rounded as
# shell/controls.h does), times the scale factor.

DRIVE_TIMEOUT="${DRIVE_TIMEOUT:-30}"  # seconds to wait for anything
DRIVE_SCALE="${DRIVE_SCALE:-1}"       # the program runs with QT_SCALE_FACTOR set to it (a whole number)
DRIVE_POLL="${DRIVE_POLL:-0.1}"       # seconds between two looks while waiting
DRIVE_DESIGN_HEIGHT=4815              # the client area's height in twips

px() { echo $(((($1 * 2 + 15) / 30) * DRIVE_SCALE)); }

drive_report() {
    [ -n "${DISPLAY:-}" ] || return 0
    echo "-- visible windows:" >&2
    local id
    for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        echo "   $id \"$(xdotool getwindowname "$id" 2>/dev/null)\"" >&2
    done
    if [ -s "$DRIVE_WORK/program.log" ]; then
        echo "-- what the programs printed (last lines):" >&2
        tail -n 20 "$DRIVE_WORK/program.log" | sed 's/^/   /' >&2
    fi
    if [ -n "${DRIVE_FAILURE_PNG:-}" ] && [ -x /usr/bin/import ]; then
        /usr/bin/import -window root "$DRIVE_FAILURE_PNG" 2>/dev/null && echo "-- screen saved in $DRIVE_FAILURE_PNG" >&2
    fi
}

fail() {
    echo "FAIL: $*" >&2
    drive_report
    exit 1
}

# wait_until DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
wait_until() {
    local what="$1"
    shift
    local deadline=$((SECONDS + DRIVE_TIMEOUT))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "timed out after ${DRIVE_TIMEOUT}s waiting for $what"
        sleep "$DRIVE_POLL"
    done
}

# Starts Xvfb on a free display and points DISPLAY at it. An X server resets
# when its last client leaves, and drops the connections that arrive during
# the reset: between two xdotool calls, or a program that ends and the next
# one, a program then fails to start ("could not connect to display").
# -noreset keeps the server as it is; the name left on the root window by one
# client and read back by the next shows that it did not reset.
start_display() {
    Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$DRIVE_WORK/display" \
        >"$DRIVE_WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    wait_until "Xvfb to start" test -s "$DRIVE_WORK/display"
    DISPLAY=":$(head -n1 "$DRIVE_WORK/display")"
    export DISPLAY
    local root
    root="$(xdotool search --maxdepth 0 --name '' | head -n1)"
    xdotool set_window --name arcavo-display-kept "$root"
    [ "$(xdotool getwindowname "$root")" = arcavo-display-kept ] ||
        fail "the X server on $DISPLAY reset when its last client left"
}

stop_display() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    XVFB_PID=
}

# start_program PROGRAM CURRENT_FOLDER HOME: runs the program there in the
# background; its exit status lands in $DRIVE_WORK/exit.N once it ends.
# DRIVE_RUNNER, when set, is the program that runs PROGRAM (Wine), and
# DRIVE_PLATFORM the Qt platform plugin (xcb unless set).
RUN_NO=0
start_program() {
    RUN_NO=$((RUN_NO + 1))
    mkdir -p "$DRIVE_WORK/runtime"
    chmod 700 "$DRIVE_WORK/runtime"
    (
        cd "$2" || exit 1
        HOME="$3" XDG_RUNTIME_DIR="$DRIVE_WORK/runtime" QT_QPA_PLATFORM="${DRIVE_PLATFORM:-xcb}" \
            QT_SCALE_FACTOR="$DRIVE_SCALE" ${DRIVE_RUNNER:+"$DRIVE_RUNNER"} "$1" >>"$DRIVE_WORK/program.log" 2>&1 &
        echo $! >"$DRIVE_WORK/pid.$RUN_NO"
        status=0
        wait $! || status=$?
        echo "$status" >"$DRIVE_WORK/exit.$RUN_NO"
    ) &
    wait_until "the program to start" test -s "$DRIVE_WORK/pid.$RUN_NO"
    PROGRAM_PID="$(cat "$DRIVE_WORK/pid.$RUN_NO")"
    PROGRAM_NAME="$(basename "$1")"
}

program_ended() { [ -s "$DRIVE_WORK/exit.$RUN_NO" ]; }
program_exit_status() { cat "$DRIVE_WORK/exit.$RUN_NO"; }

stop_program() {
    if [ -n "${PROGRAM_PID:-}" ] && ! program_ended; then
        kill "$PROGRAM_PID" 2>/dev/null || true
        wait_until "the program to end" program_ended
    fi
    PROGRAM_PID=
}

# The visible windows whose title is exactly TITLE.
windows_titled() {
    local regex
    regex="^$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$1")\$"
    xdotool search --onlyvisible --name "$regex" 2>/dev/null || true
}
has_window() { [ -n "$(windows_titled "$1")" ]; }
no_window() { [ -z "$(windows_titled "$1")" ]; }

# A program that has ended shows no more windows: waiting on stops there.
window_or_end() { has_window "$1" || program_ended; }

# Waits for the window titled TITLE and prints its id. The title a window
# manager shows (_NET_WM_NAME) must be TITLE too, with nothing added.
wait_window() {
    wait_until "a window titled \"$1\"" window_or_end "$1"
    has_window "$1" || fail "the program ended (exit status $(program_exit_status)) before a window titled \"$1\" showed"
    local id shown
    id="$(windows_titled "$1" | head -n1)"
    shown="$(xdotool getwindowname "$id")"
    [ "$shown" = "$1" ] || fail "the window \"$1\" shows the title \"$shown\""
    echo "$id"
}

# Waits for the program's main window, titled CAPTION, and learns its menu
# bar's height. Sets MAIN and MENU_HEIGHT.
wait_main_window() {
    MAIN="$(wait_window "$1")"
    local height
    height="$(xdotool getwindowgeometry --shell "$MAIN" | sed -n 's/^HEIGHT=//p')"
    MENU_HEIGHT=$((height - $(px "$DRIVE_DESIGN_HEIGHT")))
    [ "$MENU_HEIGHT" -gt 0 ] || fail "window $MAIN is $height pixels high: no room for a menu bar"
}

# main_window_width: the window's width in pixels.
main_window_width() { xdotool getwindowgeometry --shell "$MAIN" | sed -n 's/^WIDTH=//p'; }

# ok_box TITLE: waits for the message box titled TITLE and presses its OK
# button with the Return key; then waits until it is gone.
ok_box() {
    local box
    box="$(wait_window "$1")"
    xdotool windowfocus --sync "$box" key Return
    wait_until "the box \"$1\" to close" no_window "$1"
}

# click_at X Y: a left click at pixel X, Y of the client area.
click_at() { xdotool mousemove --window "$MAIN" "$1" "$(($2 + MENU_HEIGHT))" click 1; }

# click_control LEFT TOP WIDTH HEIGHT: clicks the middle of a control placed
# in twips.
click_control() {
    click_at "$(($(px "$1") + $(px "$3") / 2))" "$(($(px "$2") + $(px "$4") / 2))"
}

type_text() { xdotool type --delay 40 -- "$1"; }

# The drop-down list of a combo box or the menu: a window of the program
# other than the main window.
popup_window() {
    local id
    for id in $(xdotool search --onlyvisible --classname "^$PROGRAM_NAME\$" 2>/dev/null); do
        [ "$id" = "$MAIN" ] || { echo "$id"; return 0; }
    done
    return 1
}
has_popup() { popup_window >/dev/null; }
no_popup() { ! popup_window >/dev/null; }

# open_combo LEFT TOP WIDTH HEIGHT: opens the list of the combo box placed
# in twips with a click on its arrow; sets LIST to the list's window.
open_combo() {
    click_at "$(($(px $(($1 + $3))) - 8 * DRIVE_SCALE))" "$(($(px "$2") + $(px "$4") / 2))"
    wait_until "the list of the combo box at $1,$2 to open" has_popup
    LIST="$(popup_window)"
}

# choose_in_combo LEFT TOP WIDTH HEIGHT INDEX COUNT: opens the combo box and
# clicks entry INDEX of the COUNT entries that its list must show.
choose_in_combo() {
    open_combo "$1" "$2" "$3" "$4"
    local height
    height="$(xdotool getwindowgeometry --shell "$LIST" | sed -n 's/^HEIGHT=//p')"
    # An entry is a line of text, 10 to 30 pixels high.
    if [ "$height" -lt $((10 * $6 * DRIVE_SCALE)) ] || [ "$height" -gt $((30 * $6 * DRIVE_SCALE + 8)) ]; then
        fail "the list of the combo box at $1,$2 is $height pixels high: it does not hold $6 entries"
    fi
    xdotool mousemove --window "$LIST" "$((8 * DRIVE_SCALE))" "$((height * (2 * $5 + 1) / (2 * $6)))" click 1
    wait_until "the list of the combo box at $1,$2 to close" no_popup
}

# choose_text_in_combo LEFT TOP WIDTH HEIGHT TEXT: opens the combo box, types
# the start of an entry to go to it, and takes it with Return.
choose_text_in_combo() {
    open_combo "$1" "$2" "$3" "$4"
    xdotool type --delay 40 -- "$5"
    xdotool key Return
    wait_until "the list of the combo box at $1,$2 to close" no_popup
}

# menu_item N: opens the menu "Archivio" and chooses its item N (1 = first
# enabled item) with the arrow keys and Return.
menu_item() {
    click_at "$((30 * DRIVE_SCALE))" "$((-MENU_HEIGHT / 2))"
    wait_until "the menu to open" has_popup
    local n
    for ((n = 0; n < $1; n++)); do xdotool key Down; done
    xdotool key Return
    wait_until "the menu to close" no_popup
}

# Places of the window's controls, in twips: Left Top Width Height, as in
# shell/design.h (test_window checks that they agree).
LogLabel=(60 4380 975 315)
Pbut=(1080 4380 855 315)
Ebut=(3420 4380 795 315)
Combo1=(480 3900 3435 315)
Cbox1=(920 0 1575 315)
Cbox2=(2445 0 1800 315)
Check1=(2520 600 735 255)
Abut=(1455 600 1035 300)
