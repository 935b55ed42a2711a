#!/usr/bin/env bash
# Arcavo6.exe under Wine on a virtual display, driven from outside with
# xdotool as a person would (the functions of tests/e2e/drive.sh).
#   tests/windows/start_window.sh PROGRAM_FOLDER
#       starts PROGRAM_FOLDER/Arcavo6.exe in its own folder, as its
#       Start-menu entry does, and waits for its window.
#   tests/windows/start_window.sh PROGRAM_FOLDER LINUX_BUILD
#       the round trip between the two systems on one store in C:\Documenti\
#       (for the Linux build, HOME is Wine's drive C:, so that ~/Documenti/ is
#       the same folder), with the picture "Carta €uro.bmp" beside it:
#       1. the Linux Arcavo6 opens a store of the Linux storage layer, shows
#          the card's picture and saves a card through its window;
#       2. Arcavo6.exe opens that store, shows the picture, lists the card
#          the Linux build saved, and saves a card through its window;
#       3. the Linux arcavo-cli reads both cards and the Linux Arcavo6 shows
#          the picture again: the file holds exactly the lines both wrote.
# WINEPREFIX set. Fails when a window does not come within 30 s, the program
# ends first, or what it shows or writes is not what is expected.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
windows_program="$(realpath "$1/Arcavo6.exe")"
linux_build="${2:+$(realpath "$2")}"
caption="Arcavo2002-Vers.0.1 by Kelmor"
wine=/usr/lib/wine/wine64
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8  # Wine makes and finds names outside ASCII only in a UTF-8 locale

DRIVE_WORK="$(mktemp -d "${TMPDIR:-/tmp}/arcavo-window-XXXXXX")"
# shellcheck source=tests/e2e/drive.sh
source "$here/../e2e/drive.sh"
stop_wine() { /usr/lib/wine/wineserver -k 2>/dev/null || true; }
trap 'stop_program; stop_wine; stop_display; rm -rf "$DRIVE_WORK"' EXIT

# start_wine_program EXE CURRENT_FOLDER: as start_program, under Wine.
start_wine_program() {
    DRIVE_RUNNER="$wine" DRIVE_PLATFORM=windows start_program "$1" "$2" "$HOME"
    # Wine names a program's windows after its file, in small letters.
    PROGRAM_NAME="$(basename "$1" | tr '[:upper:]' '[:lower:]')"
}

# A Wine server still up from programs run without a display would keep
# this one's windows off the virtual display: it goes first.
stop_wine
/usr/lib/wine/wineserver -w 2>/dev/null || true
start_display

if [ -z "$linux_build" ]; then
    started=$SECONDS
    start_wine_program "$windows_program" "$(dirname "$windows_program")"
    wait_main_window "$caption"
    echo "Arcavo6.exe shows \"$caption\" $((SECONDS - started)) s after its start"
    exit 0
fi

drive_c="$WINEPREFIX/drive_c"
store="$drive_c/Documenti"
data="$store/Custa.dla"
linux_current="$DRIVE_WORK/linux-current"
mkdir -p "$store" "$linux_current"
# The Linux storage layer's store: password "segreto", the cards "Carta €uro"
# and "Amex", and a picture that is a bitmap of one colour that nothing else
# on the window has.
"$linux_build/cli_fixture_store" "$store"
picture_colour="#ff00ff"
convert -size 64x40 "xc:$picture_colour" "BMP3:$store/Carta €uro.bmp"
password=segreto
passed=0
ok() {
    passed=$((passed + 1))
    echo "ok   $*"
}

# The pixels of the main window in the picture's colour.
picture_pixels() {
    import -window "$MAIN" "$DRIVE_WORK/window.png"
    convert "$DRIVE_WORK/window.png" -fill black +opaque "$picture_colour" -fill white -opaque "$picture_colour" \
        -format '%[fx:round(mean*w*h)]' info:
}
picture_shown() { [ "$(picture_pixels)" -ge 400 ]; }
no_picture() { [ "$(picture_pixels)" -eq 0 ]; }

# show_other_card NAME INDEX COUNT: chooses the card, entry INDEX of the
# COUNT the record list must hold; it has no picture: the one shown goes.
show_other_card() {
    choose_in_combo "${Cbox2[@]}" "$2" "$3"
    wait_until "the picture to go when \"$1\" is chosen" no_picture
    if has_window "Errore !" || program_ended; then fail "choosing the card \"$1\" failed"; fi
}

login() {
    click_control "${LogLabel[@]}"
    type_text "$password"
    click_control "${Pbut[@]}"
    choose_text_in_combo "${Cbox1[@]}" "Carte Credito"
}

# show_card INDEX COUNT: chooses "Carta €uro", entry INDEX of the COUNT the
# record list must hold (in alphabetical order), and waits for its picture.
show_card() {
    no_picture || fail "the picture's colour is on the window before a card is chosen"
    choose_in_combo "${Cbox2[@]}" "$1" "$2"
    wait_until "the picture of \"Carta €uro\"" picture_shown
}

# add_card VALUE0 ... VALUE9: "Aggiungi Record", "Dato", NUOVO, the fields
# the card asks for (0 to 5, 7 and 9) with AVANTI, and SALVA.
add_card() {
    local values=("$@")
    menu_item 1
    click_at "$(($(px "${Check1[0]}") + 7 * DRIVE_SCALE))" "$(($(px "${Check1[1]}") + $(px "${Check1[3]}") / 2))"
    click_control "${Abut[@]}"
    local field
    for field in 0 1 2 3 4 5 7 9; do
        type_text "${values[$field]}"
        click_control "${Abut[@]}"
    done
    click_control "${Abut[@]}"
}

size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
size_is() { [ "$(size_of "$1")" -eq "$2" ]; }

# saved_card VALUE0 ... VALUE9: waits until the data file is the one before
# followed by the card's line, enciphered by the Linux storage layer.
saved_card() {
    "$linux_build/arcavo_expected_lines" record 0 "$@" >"$DRIVE_WORK/record"
    cat "$DRIVE_WORK/before" "$DRIVE_WORK/record" >"$DRIVE_WORK/expected"
    wait_until "the card \"$1\" to be saved" size_is "$data" "$(size_of "$DRIVE_WORK/expected")"
    cmp "$data" "$DRIVE_WORK/expected" || fail "the data file is not the one before followed by the card \"$1\""
}

quit_arcavo() {
    click_control "${Ebut[@]}"
    wait_until "the program to end after ESCI" program_ended
    [ "$(program_exit_status)" -eq 0 ] || fail "the program ended with status $(program_exit_status)"
}

linux_card=("Visa Oro" "Banca Rossi" "4111 2222" "MARIO ROSSI" "12/27" "800 123" "Pin" "1234" "Free" "da Linux")
windows_card=("Bancomat Blu" "Banca Verdi" "5333 4444" "ANNA VERDI" "01/29" "800 456" "Pin" "5678" "Free"
              "da Windows")

echo "== 1. The Linux Arcavo6 on the Linux storage layer's store"
start_program "$linux_build/Arcavo6" "$linux_current" "$drive_c"
PROGRAM_NAME=Arcavo6
wait_main_window "$caption"
login
cp "$data" "$DRIVE_WORK/before"
add_card "${linux_card[@]}"
saved_card "${linux_card[@]}"
ok "the Linux build saves the card \"${linux_card[0]}\""
show_card 1 3
ok "the Linux build shows \"Carta €uro.bmp\""
quit_arcavo

echo "== 2. Arcavo6.exe under Wine on the store the Linux build wrote"
start_wine_program "$windows_program" "$(dirname "$windows_program")"
wait_main_window "$caption"
ok "Arcavo6.exe shows its window, $(main_window_width) pixels wide"
login
ok "Arcavo6.exe takes the password of the Linux store"
cp "$data" "$DRIVE_WORK/before"
add_card "${windows_card[@]}"
saved_card "${windows_card[@]}"
ok "Arcavo6.exe saves the card \"${windows_card[0]}\": the file holds exactly its line more"
show_card 2 4
ok "Arcavo6.exe shows \"Carta €uro.bmp\", found in C:\\Documenti\\ under its UTF-16 name"
show_other_card "${linux_card[0]}" 3 4
ok "Arcavo6.exe lists the card \"${linux_card[0]}\" that the Linux build saved"
quit_arcavo
ok "ESCI ends Arcavo6.exe with status 0"

echo "== 3. The Linux build on the store Arcavo6.exe wrote"
cli() { printf '%s\n' "$password" | "$linux_build/arcavo-cli" "$@" --password-stdin; }
cli show "$data" 0 "${windows_card[0]}" --show-pin >"$DRIVE_WORK/shown"
for value in "${windows_card[@]:1:5}" "${windows_card[7]}" "${windows_card[9]}"; do
    grep -qF -- "$value" "$DRIVE_WORK/shown" || fail "arcavo-cli does not show \"$value\" of the card: $(cat "$DRIVE_WORK/shown")"
done
ok "the Linux arcavo-cli reads the card \"${windows_card[0]}\" with its fields"
cli show "$data" 0 "Carta €uro" | grep -F "Carta €uro.bmp" >/dev/null || fail "arcavo-cli finds no picture for \"Carta €uro\""
ok "the Linux arcavo-cli finds \"Carta €uro.bmp\""
start_program "$linux_build/Arcavo6" "$linux_current" "$drive_c"
PROGRAM_NAME=Arcavo6
wait_main_window "$caption"
login
show_card 2 4
show_other_card "${windows_card[0]}" 1 4
ok "the Linux Arcavo6 shows \"Carta €uro.bmp\" and lists the card Arcavo6.exe saved"
quit_arcavo
echo "$passed passed, 0 failed"
