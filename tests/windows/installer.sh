#!/usr/bin/env bash
# The installer under Wine, as a Windows user runs it, silently (/S): it
# puts every file of the package into Program Files\Arcavo with Start-menu
# entries; the installed Arcavo6.exe starts, finds the data file in
# C:\Documenti\ and shows its window; the uninstaller then removes the
# program, its entries and its registry key, and leaves the user's
# C:\Documenti\Custa.dla and a data file kept beside the program as they were.
#   tests/windows/installer.sh WINDOWS_BUILD LINUX_BUILD
# WINEPREFIX set, a Wine folder with nothing installed; LINUX_BUILD has
# cli_fixture_store, which writes a store with its pictures.
set -euo pipefail
export LC_ALL=C.UTF-8  # Wine makes and finds names outside ASCII only in a UTF-8 locale
here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath "$1")"
linux_build="$(realpath "$2")"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
setup="$build/Arcavo-$version-setup.exe"
stage="$build/package/Arcavo-$version"
wine=/usr/lib/wine/wine64
export WINEDEBUG=-all
drive="$WINEPREFIX/drive_c"
installed="$drive/Program Files/Arcavo"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Arcavo"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Arcavo'

failed=0
ok() { echo "ok   $*"; }
bad() {
    echo "FAIL $*"
    failed=1
}

# The user's data file and pictures, there before the program is installed.
"$wine" wineboot -i >/dev/null 2>&1
mkdir -p "$drive/Documenti" "$WINEPREFIX/before"
"$linux_build/cli_fixture_store" "$drive/Documenti"
cp -a "$drive/Documenti/." "$WINEPREFIX/before/"

"$wine" "$setup" /S
/usr/lib/wine/wineserver -w
missing=$(cd "$stage" && find . -type f | while read -r file; do
    cmp -s "$file" "$installed/$file" || echo "$file"
done)
if [ -z "$missing" ]; then ok "every file of the package is installed as it is"; else bad "not installed: $missing"; fi
[ -f "$installed/Disinstalla.exe" ] && ok "the uninstaller is installed" || bad "no Disinstalla.exe"
for entry in Arcavo6 Arcavo5 "Guida di Arcavo" "Disinstalla Arcavo"; do
    [ -f "$menu/$entry.lnk" ] && ok "Start menu: $entry" || bad "no Start-menu entry $entry"
done
# The programs' entries start them in their folder, where a Custa.dla kept
# beside them is found first.
for entry in Arcavo6 Arcavo5; do
    strings -a -el "$menu/$entry.lnk" 2>/dev/null | grep -Fx 'C:\Program Files\Arcavo' >/dev/null &&
        ok "Start menu: $entry starts in C:\Program Files\Arcavo" || bad "$entry starts in another folder"
done
"$wine" reg query "$key" /v UninstallString 2>/dev/null | grep -F 'Disinstalla.exe' >/dev/null &&
    ok "the uninstaller is registered" || bad "no uninstall entry in the registry"

# The installed program, as its Start-menu entry starts it: in its folder.
"$here/start_window.sh" "$installed" && ok "the installed Arcavo6.exe shows its window" ||
    bad "the installed Arcavo6.exe shows no window"

# A data file the user keeps beside the program stays too.
cp "$drive/Documenti/Custa.dla" "$installed/Custa.dla"
"$wine" "$installed/Disinstalla.exe" /S
/usr/lib/wine/wineserver -w
left=$(cd "$installed" 2>/dev/null && find . -mindepth 1 | sort | paste -sd ' ')
[ "$left" = "./Custa.dla" ] && ok "the uninstaller leaves only the user's Custa.dla in the program's folder" ||
    bad "left in the program's folder: ${left:-nothing}"
cmp -s "$installed/Custa.dla" "$WINEPREFIX/before/Custa.dla" || bad "the Custa.dla beside the program changed"
[ ! -e "$menu" ] && ok "the Start-menu entries are gone" || bad "left in the Start menu: $(ls "$menu")"
"$wine" reg query "$key" >/dev/null 2>&1 && bad "the uninstall entry is still registered" ||
    ok "the uninstall entry is gone"
if diff -r "$WINEPREFIX/before" "$drive/Documenti" >/dev/null; then
    ok "C:\\Documenti\\ keeps Custa.dla and the pictures, byte for byte, and nothing more"
else
    bad "C:\\Documenti\\ changed: $(ls "$drive/Documenti" 2>&1 | paste -sd ' ')"
fi
exit "$failed"
