#!/usr/bin/env bash
# Arcavo6's main job from the keyboard alone, under Xvfb with xdotool key
# presses and nothing else (no click, no pointer; with no window manager,
# the keyboard is given to the window, and back to it after a box closes): log in, choose a class and
# a record, change a field, add a record, delete one; the data file holds
# exactly the lines these leave, byte for byte.
#   tests/e2e/e2e_keyboard.sh [PROGRAM [HELPER]]
# As e2e_arcavo.sh; exits 77, skipped, when Xvfb or xdotool is missing.
set -euo pipefail
# shellcheck source=tests/e2e/run_setup.sh
source "$(dirname "$0")/run_setup.sh"
# keys KEY...: presses the keys one after the other, into whatever has the focus.
keys() {
    local key
    for key in "$@"; do
        xdotool key --clearmodifiers "$key"
        sleep 0.05
    done
}
# choose_with_keys KEY: opens the drop-down list that has the focus with
# Alt+Down, moves in it with KEY and takes the entry with Return.
choose_with_keys() {
    keys alt+Down
    wait_until "the list to open" has_popup
    keys "$1" Return
    wait_until "the list to close" no_popup
}
# Waits for the box titled TITLE, answers it with KEY, waits until it is gone.
answer_box() {
    local box
    box="$(wait_window "$1")"
    xdotool windowfocus --sync "$box"
    keys "$2"
    wait_until "the box \"$1\" to close" no_window "$1"
    # There is no window manager to give the keyboard back to the window.
    xdotool windowfocus --sync "$MAIN"
}
# Waits until the data file holds exactly the bytes of EXPECTED.
file_becomes() {
    local expected="$1" what="$2"
    same() { cmp -s "$data" "$expected"; }
    wait_until "$what" same
}
no_error_box() {
    for title in "Errore !" "Modifica" "Cancella" "Nuovo Record" "Testo non valido"; do
        if has_window "$title"; then fail "a box \"$title\" is open"; fi
    done
}

card=("Visa" "Banca Rossi" "4111 2222 3333 4444" "MARIO ROSSI" "12/27" "800 123 456" "Pin" "1234" "Free" "Nota")
changed=("${card[@]}")
changed[1]="Banca Verdi"
added=("Amex" "Banca Blu" "3782 822463 10005" "ANNA BIANCHI" "01/30" "800 999 000" "Pin" "4321" "Free" "Altra")
"$helper" header "$password" >"$DRIVE_WORK/header"
"$helper" record 0 "${card[@]}" >"$DRIVE_WORK/card"
"$helper" record 0 "${changed[@]}" >"$DRIVE_WORK/changed"
"$helper" record 0 "${added[@]}" >"$DRIVE_WORK/added"
cat "$DRIVE_WORK/header" "$DRIVE_WORK/card" >"$data"

start_display
start_program "$program" "$current" "$home"
wait_main_window "$caption"
xdotool windowfocus --sync "$MAIN"

echo "== Log in"
# The keyboard starts in the password box; Tab goes to "Connetti".
xdotool type --delay 40 -- "$password"
keys Tab space
sleep 0.3
no_error_box
ok "the password typed, Tab to \"Connetti\", Space: no error box"

echo "== A class and a record"
# Back over the password box, which must not take Shift+Tab as a key (it
# would end the session), to the record list and the class list.
keys shift+Tab shift+Tab shift+Tab
# The class list: Down and Up choose as they move, and end on the first
# class, "Carte Credito", from wherever the list stands.
keys Down Up
# The record list: Alt+Down opens it, Home goes to its first name, Return
# takes it.
keys Tab
choose_with_keys Home
no_error_box
ok "\"Carte Credito\" with Down and Up in the class list, \"Visa\" chosen in the record list with Alt+Down, Home, Return"

echo "== A field changed"
# From the record list, Tab goes to the card's first value: the bank.
keys Tab space
answer_box "Modifica" alt+s
keys ctrl+a
xdotool type --delay 40 -- "${changed[1]}"
# Tab to "Modifica", Space.
keys Tab space
cat "$DRIVE_WORK/header" "$DRIVE_WORK/changed" >"$DRIVE_WORK/expected"
file_becomes "$DRIVE_WORK/expected" "the record line to hold the new bank"
ok "Space on the bank's label, \"Sì\" with Alt+S, the new text, Tab, Space: the line is rewritten"

echo "== A record added"
# RESET first: "Aggiungi Record" wants no record in view. From the card's
# The focus went from the hidden button back to the record list; Shift+Tab:
# the class list, RESET.
keys shift+Tab shift+Tab space
# Alt+A opens "Archivio", R chooses "Aggiungi Record"; "Dato" shows.
keys alt+a r
# RESET, then Tab: the class list, the record list, "Dato".
keys Tab Tab Tab space
# Tab: the entry box, NUOVO; it puts the focus in the entry box.
keys Tab Tab space
for field in 0 1 2 3 4 5 7 9; do
    xdotool type --delay 40 -- "${added[$field]}"
    keys Tab space  # AVANTI
done
keys space  # SALVA: the focus stays on the button after the last field
cat "$DRIVE_WORK/header" "$DRIVE_WORK/changed" "$DRIVE_WORK/added" >"$DRIVE_WORK/expected"
file_becomes "$DRIVE_WORK/expected" "the new record line to be appended"
ok "\"Aggiungi Record\" with Alt+A R, \"Dato\", NUOVO, eight fields with AVANTI, SALVA: the line is appended"

echo "== A record deleted"
# The focus went from the hidden button back to the record list.
# "Amex" and "Visa": the last name.
choose_with_keys End
keys alt+a e
answer_box "Cancella" alt+s
cat "$DRIVE_WORK/header" "$DRIVE_WORK/added" >"$DRIVE_WORK/expected"
file_becomes "$DRIVE_WORK/expected" "the record line of \"Visa\" to be deleted"
ok "\"Visa\" chosen in the record list, \"Cancella Record\" with Alt+A E, \"Sì\" with Alt+S: the line is gone"

if program_ended; then fail "the program ended"; fi
stop_program
echo "$passed passed, 0 failed"
