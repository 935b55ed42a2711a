#!/usr/bin/env bash
# Takes the pictures of the program in docs/: Arcavo6 runs under Xvfb on a
# sample data file made in a temporary folder, with a card picture (.bmp) and
# a photograph (.jpg) beside it, and is driven with xdotool.
#   scripts/screenshots.sh
# Uses build/ (or $ARCAVO_BUILD): Arcavo6 and arcavo_expected_lines, and
# arcavo_make_store when the benchmarks are built. Needs Xvfb, xdotool and
# ImageMagick (Debian's xvfb, xdotool, imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="$(realpath "${ARCAVO_BUILD:-build}")"
docs="$root/docs"
for tool in Xvfb xdotool /usr/bin/import /usr/bin/convert; do
    command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install xvfb xdotool imagemagick" >&2; exit 1; }
done
for file in Arcavo6 arcavo_expected_lines; do
    [ -x "$build/$file" ] || { echo "missing $build/$file: build first (scripts/build.sh)" >&2; exit 1; }
done

DRIVE_WORK="$(mktemp -d)"
source "$root/tests/e2e/drive.sh"
trap 'stop_program; stop_display; rm -rf "$DRIVE_WORK"' EXIT
current="$DRIVE_WORK/current"
home="$DRIVE_WORK/home"
mkdir -p "$current" "$home" "$docs"
caption="Arcavo2002-Vers.0.1 by Kelmor"
password="segreto"

# The sample data file: the benchmarks' generator makes a store with three
# user classes and a few records of every class; two records of known names
# are added, whose pictures lie beside the file.
lines="$build/arcavo_expected_lines"
if [ -x "$build/arcavo_make_store" ]; then
    "$build/arcavo_make_store" 24 "$current/Custa.dla" "$password" >/dev/null
else
    "$lines" header "$password" >"$current/Custa.dla"
fi
"$lines" record 0 "Mastercard Blu" "Banca del Lago" "5300 1234 5678 9012" "MARIA BIANCHI" "09/28" "800 555 123" \
    "Pin" "4321" "Free" "Carta per gli acquisti in rete" >>"$current/Custa.dla"
"$lines" record 2 "Spiaggia" "14/08/2023" "Costa Rei" "Reflex" "35 mm" "1/250 f8" "18:40" "Tramonto" \
    "Con Luca e Anna" "Prima giornata di mare" >>"$current/Custa.dla"
# A card picture the card shows at its size, and a landscape photograph.
/usr/bin/convert -size 48x30 gradient:'#f2c14e-#d9822b' -fill '#1f3b73' -draw 'rectangle 0,20 47,29' \
    -fill '#e63b2e' -draw 'circle 36,10 42,10' -fill '#f7a21b' -draw 'circle 28,10 34,10' \
    "BMP3:$current/Mastercard Blu.bmp"
/usr/bin/convert -size 640x420 gradient:'#5aa9e6-#fbe3c0' \
    -fill '#1c6e8c' -draw 'rectangle 0,230 639,300' -fill '#e9d3a0' -draw 'polygon 0,300 639,285 639,419 0,419' \
    -fill '#ffd166' -draw 'circle 470,150 470,185' -quality 90 "$current/Spiaggia.jpg"

# shot NAME: saves the main window, as the screen shows it, in docs/NAME.png,
# once three looks in a row, a tenth of a second apart, see the same picture:
# the program has drawn everything it was asked to.
grab() { /usr/bin/import -window root -crop "$1+0+0" +repage -depth 8 "rgb:$2"; }
shot() {
    local geometry size same=0 looks=0
    geometry="$(xdotool getwindowgeometry --shell "$MAIN")"
    size="$(sed -n 's/^WIDTH=//p' <<<"$geometry")x$(sed -n 's/^HEIGHT=//p' <<<"$geometry")"
    grab "$size" "$DRIVE_WORK/last.rgb"
    while [ "$same" -lt 2 ]; do
        looks=$((looks + 1))
        [ "$looks" -le 100 ] || fail "the window keeps changing: no picture for $1"
        sleep 0.1
        grab "$size" "$DRIVE_WORK/now.rgb"
        if cmp -s "$DRIVE_WORK/last.rgb" "$DRIVE_WORK/now.rgb"; then same=$((same + 1)); else same=0; fi
        mv "$DRIVE_WORK/now.rgb" "$DRIVE_WORK/last.rgb"
    done
    /usr/bin/convert -size "$size" -depth 8 "rgb:$DRIVE_WORK/last.rgb" -strip "$docs/$1.png"
    echo "docs/$1.png ($size)"
}

start_arcavo() {
    start_program "$build/Arcavo6" "$current" "$home"
    wait_main_window "$caption"
}

login() {
    click_control "${LogLabel[@]}"
    type_text "$password"
    click_control "${Pbut[@]}"
}

start_display

start_arcavo
click_control "${LogLabel[@]}"
type_text "$password"
shot arcavo-login
click_control "${Pbut[@]}"
choose_text_in_combo "${Cbox1[@]}" "Carte Credito"
choose_text_in_combo "${Cbox2[@]}" "Mastercard"
shot arcavo-card
choose_text_in_combo "${Cbox1[@]}" "Fotografie"
choose_text_in_combo "${Cbox2[@]}" "Spiaggia"
shot arcavo-photo
stop_program

# Record entry, half-way through a new identity document.
cp "$current/Custa.dla" "$DRIVE_WORK/store"
start_arcavo
login
choose_text_in_combo "${Cbox1[@]}" "Doc.Personali"
menu_item 1
click_at "$(($(px "${Check1[0]}") + 7 * DRIVE_SCALE))" "$(($(px "${Check1[1]}") + $(px "${Check1[3]}") / 2))"
click_control "${Abut[@]}"
for value in "Carta identita" "CA12345XY" "Comune di Cagliari" "02/03/2021"; do
    type_text "$value"
    click_control "${Abut[@]}"
done
type_text "02/03/2031"
shot arcavo-entry
stop_program
cp "$DRIVE_WORK/store" "$current/Custa.dla"

# The card again, at twice the size.
DRIVE_SCALE=2
start_arcavo
login
choose_text_in_combo "${Cbox1[@]}" "Carte Credito"
choose_text_in_combo "${Cbox2[@]}" "Mastercard"
shot arcavo-card-scale2
stop_program
