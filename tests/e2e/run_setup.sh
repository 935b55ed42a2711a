# shellcheck shell=bash
# What every end-to-end run starts with, sourced by its script with the
# script's arguments: PROGRAM (default build/Arcavo6) and HELPER (default
# build/arcavo_expected_lines), $ARCAVO_BUILD instead of build/ when set;
# exit 77, skipped, when Xvfb or xdotool is missing; an empty temporary
# current folder and home; the drive functions; ok to count what passed.
here="$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)"
build="${ARCAVO_BUILD:-$here/../../build}"
program="$(realpath "${1:-$build/Arcavo6}")"
helper="$(realpath "${2:-$build/arcavo_expected_lines}")"

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$program" ] || { echo "FAIL: no program at $program"; exit 1; }
[ -x "$helper" ] || { echo "FAIL: no helper at $helper"; exit 1; }

DRIVE_WORK="$(mktemp -d)"
# shellcheck source=tests/e2e/drive.sh
source "$here/drive.sh"
trap 'stop_program; stop_display; rm -rf "$DRIVE_WORK"' EXIT

current="$DRIVE_WORK/current"
home="$DRIVE_WORK/home"
mkdir "$current" "$home"
data="$current/Custa.dla"
caption="Arcavo2002-Vers.0.1 by Kelmor"
password="Segreto42"

passed=0
ok() {
    passed=$((passed + 1))
    echo "ok   $*"
}
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
