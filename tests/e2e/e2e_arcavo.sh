#!/usr/bin/env bash
# Arcavo6 from end to end, under Xvfb, driven from outside with the mouse and
# the keyboard as a person would, in an empty temporary current folder with
# an empty temporary home:
#   1. first run: "Scelta Sincro", the password typed twice ("Verifica" in
#      between): the data file holds the header line alone;
#   2. login, "Carte Credito", "Aggiungi Record", "Dato", NUOVO, the fields
#      with AVANTI, SALVA: the record line is appended;
#   3. login, the class and the record chosen: the file is unchanged and the
#      program still runs;
#   4. four wrong passwords: an "Errore !" box each; the fourth ends the program;
#   5. a first run on a home without ~/Documenti, "Documenti" chosen: the
#      folder is made, owner-only, with the data file in it.
#   tests/e2e/e2e_arcavo.sh [PROGRAM [HELPER]]
# PROGRAM defaults to build/Arcavo6 and HELPER to build/arcavo_expected_lines
# ($ARCAVO_BUILD instead of build/ when set). Exits 77, skipped, when Xvfb or
# xdotool is missing.
set -euo pipefail
# shellcheck source=tests/e2e/run_setup.sh
source "$(dirname "$0")/run_setup.sh"
narrow_width=4350  # the window's width after start-up, in twips
size_is() { [ "$(size_of "$1")" -eq "$2" ]; }

# Clicks LogLabel, types the text into the hidden password box, clicks Connetti.
type_password() {
    click_control "${LogLabel[@]}"
    type_text "$1"
    click_control "${Pbut[@]}"
}

# Starts the program and waits for its window, checking the narrowed width.
start_arcavo() {
    start_program "$program" "$current" "$home"
    wait_main_window "$caption"
    local width
    width="$(main_window_width)"
    [ "$width" -eq "$(px "$narrow_width")" ] || fail "the window is $width pixels wide, not $(px "$narrow_width")"
}

login() {
    type_password "$password"
    # Connected: the class list opens on the three built-in classes.
    choose_in_combo "${Cbox1[@]}" 0 3
}

# ESCI ends the program at once, with exit status 0.
quit_arcavo() {
    click_control "${Ebut[@]}"
    wait_until "the program to end after ESCI" program_ended
    [ "$(program_exit_status)" -eq 0 ] || fail "the program ended with status $(program_exit_status)"
}

start_display

echo "== 1. First run: the password is set and the data file created"
start_arcavo
ok "the window \"$caption\" appears, $(main_window_width) pixels wide"
ok_box "Scelta Sincro"
ok "the box \"Scelta Sincro\" appears and is closed"
type_password "$password"
ok_box "Verifica"
ok "the box \"Verifica\" (Ripeti Password) appears and is closed"
[ ! -e "$data" ] || fail "the data file exists before the password is confirmed"
type_password "$password"
"$helper" header "$password" >"$DRIVE_WORK/header"
wait_until "the data file to be created" size_is "$data" "$(size_of "$DRIVE_WORK/header")"
cmp "$data" "$DRIVE_WORK/header" || fail "the new data file is not the expected header line"
[ "$(od -An -tu1 -j"${#password}" -N1 "$data" | tr -d ' ')" = 30 ] || fail "no byte 30 after the password"
[ "$(tail -c 2 "$data" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "the header line does not end with CR LF"
[ "$(size_of "$data")" -eq $((${#password} + 1 + 25 + 2)) ] || fail "the header line has the wrong length"
ok "Custa.dla holds the enciphered password, byte 30, a 25-character tag and CR LF"
[ -z "$(ls -A "$home")" ] || fail "the first run wrote into the home folder: $(ls -A "$home")"
ok "nothing was written into the home folder"
quit_arcavo
ok "ESCI ends the program with status 0"

echo "== 2. A credit card is added"
start_arcavo
login
ok "login with the password; \"Carte Credito\" chosen in the class list"
menu_item 1
ok "\"Aggiungi Record\" chosen in the menu"
# Check1 ("Dato"): a click on its box.
click_at "$(($(px "${Check1[0]}") + 7 * DRIVE_SCALE))" "$(($(px "${Check1[1]}") + $(px "${Check1[3]}") / 2))"
click_control "${Abut[@]}"  # NUOVO
# The card asks for fields 0 to 5, 7 and 9; 6 and 8 are "Pin" and "Free".
values=("Visa Oro" "Banca Rossi" "4111 2222 3333 4444" "MARIO ROSSI" "12/27" "800 123 456" "Pin" "1234" "Free"
        "Carta di prova")
for field in 0 1 2 3 4 5 7 9; do
    type_text "${values[$field]}"
    click_control "${Abut[@]}"  # AVANTI
done
click_control "${Abut[@]}"  # SALVA
"$helper" record 0 "${values[@]}" >"$DRIVE_WORK/record"
cat "$DRIVE_WORK/header" "$DRIVE_WORK/record" >"$DRIVE_WORK/expected"
wait_until "the record line to be appended" size_is "$data" "$(size_of "$DRIVE_WORK/expected")"
cmp "$data" "$DRIVE_WORK/expected" || fail "the data file is not the header line followed by the record line"
ok "the record line (class 0, ten enciphered fields each followed by byte 30, CR LF) is appended"
quit_arcavo

echo "== 3. The card is looked up"
cp "$data" "$DRIVE_WORK/before"
start_arcavo
login
choose_in_combo "${Cbox2[@]}" 0 1
ok "the record \"${values[0]}\" chosen in the record list"
# The menu still opens: the program has handled everything before it.
click_at "$((30 * DRIVE_SCALE))" "$((-MENU_HEIGHT / 2))"
wait_until "the menu to open" has_popup
xdotool key Escape
wait_until "the menu to close" no_popup
if program_ended || no_window "$caption"; then fail "the program ended while showing the record"; fi
if has_window "Errore !"; then fail "an error box appeared"; fi
cmp "$data" "$DRIVE_WORK/before" || fail "looking the record up changed the data file"
ok "the program still runs and the data file is unchanged"
quit_arcavo

echo "== 4. Wrong passwords"
start_arcavo
for attempt in 1 2 3 4; do
    type_password "Sbagliata$attempt"
    ok_box "Errore !"
    if [ "$attempt" -lt 4 ]; then
        if program_ended; then fail "the program ended after wrong password $attempt"; fi
        ok "wrong password $attempt: \"Errore !\" box; the program goes on"
    fi
done
wait_until "the program to end after the fourth wrong password" program_ended
[ "$(program_exit_status)" -eq 0 ] || fail "the program ended with status $(program_exit_status)"
ok "wrong password 4: \"Errore !\" box, then the program ends with status 0"
cmp "$data" "$DRIVE_WORK/before" || fail "the wrong passwords changed the data file"
ok "the data file is unchanged"

echo "== 5. The guide"
start_arcavo
# "Come fare..." is the last item but one of the menu.
click_at "$((30 * DRIVE_SCALE))" "$((-MENU_HEIGHT / 2))"
wait_until "the menu to open" has_popup
xdotool key Up Up Return
# The guide is itself a window of the program: no waiting for "no popup".
guide="$(wait_window "Come fare... - Guida di Arcavo")"
ok "\"Come fare...\" opens the guide in a window of its own"
guide_x="$(xdotool getwindowgeometry --shell "$guide" | sed -n 's/^X=//p')"
main_x="$(xdotool getwindowgeometry --shell "$MAIN" | sed -n 's/^X=//p')"
[ "$guide_x" -ge $((main_x + $(main_window_width))) ] || fail "the guide is not beside the main window"
ok "the guide stands beside the main window"
quit_arcavo
if has_window "Come fare... - Guida di Arcavo"; then fail "the guide outlived the program"; fi
ok "ESCI closes the guide with the program"

echo "== 6. A first run on a fresh home, \"Documenti\" chosen"
fresh_current="$DRIVE_WORK/fresh-current"
fresh_home="$DRIVE_WORK/fresh-home"
mkdir "$fresh_current" "$fresh_home"
start_program "$program" "$fresh_current" "$fresh_home"
wait_main_window "$caption"
ok_box "Scelta Sincro"
choose_in_combo "${Combo1[@]}" 0 1
ok "\"Documenti\", the only folder offered, chosen"
type_password "$password"
ok_box "Verifica"
type_password "$password"
wait_until "the data file to be created in ~/Documenti" size_is "$fresh_home/Documenti/Custa.dla" "$(size_of "$DRIVE_WORK/header")"
cmp "$fresh_home/Documenti/Custa.dla" "$DRIVE_WORK/header" || fail "the new data file is not the expected header line"
[ "$(stat -c %a "$fresh_home/Documenti")" = 700 ] || fail "~/Documenti has mode $(stat -c %a "$fresh_home/Documenti")"
[ -z "$(ls -A "$fresh_current")" ] || fail "the first run wrote into the current folder: $(ls -A "$fresh_current")"
ok "~/Documenti made with mode 700, Custa.dla in it holds the header line"
quit_arcavo

echo "$passed passed, 0 failed"
