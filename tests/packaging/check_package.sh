#!/usr/bin/env bash
# Builds the Debian packages with cpack into a temporary folder, unpacks each
# one and checks what it installs: the program, its desktop entry, its icons,
# its documents (copyright, changelog, guide, manual page), its AppStream
# metadata and the control fields; then Debian's own checker, lintian, must
# find no error and no warning, and appstreamcli must accept the metadata.
#   tests/packaging/check_package.sh BUILD_DIR VERSION
set -euo pipefail
build="$(cd "$1" && pwd)"
version="$2"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
checks=0
check() {  # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    checks=$((checks + 1))
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

# The width and height of a PNG, from its IHDR chunk.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = PNG ]; }
is_elf() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = ELF ]; }
entry_has() { grep -qxF "$2" "$1"; }
isnt() { ! "$@"; }
# The file's cipher is no encryption: no synopsis or comment may say otherwise.
claims_no_encryption() { ! grep -qiE 'cifrat|crittograf|encrypt' <<<"$1"; }
synopsis() { dpkg-deb -f "$1" Description | head -n1; }
# A manual page whose heading carries the version.
man_version_is() { gzip -dc "$1" | grep '^\.TH' | grep -qF " $2\""; }
depends_on() { tr ',' '\n' <<<"$1" | sed 's/^ *//; s/ *(.*//; s/ *|.*//' | grep -qx "$2"; }
is_program() { [ -x "$1" ] && is_elf "$1"; }
is_icon() { [ -f "$1" ] && is_png "$1" && [ "$(png_size "$1")" = "$2" ]; }
share_nothing() { [ -z "$(comm -12 "$1" "$2")" ]; }
# gzip -9n: best compression (XFL 2), no file name (FLG bit 3) and no time stamp.
is_gzip_9n() {
    gzip -t "$1" 2>/dev/null || return 1
    local header
    header="$(od -An -tu1 -N9 "$1" | tr -s ' ' | sed 's/^ //')"
    local flags mtime xfl
    flags="$(cut -d' ' -f4 <<<"$header")"
    mtime="$(cut -d' ' -f5-8 <<<"$header")"
    xfl="$(cut -d' ' -f9 <<<"$header")"
    [ $((flags & 8)) -eq 0 ] && [ "$mtime" = "0 0 0 0" ] && [ "$xfl" = 2 ]
}
first_changelog_line_is() { [ "$(zcat "$1" | head -n1)" = "$2" ]; }
# The package's changelog is made from CHANGELOG.md: its first entry's items
# start as the newest section's do, without the Markdown marks.
newest_changelog_items() {
    awk '/^## / { section++ } section == 1 && /^- / { sub(/^- /, "  * "); gsub(/`|\*\*/, ""); print }' \
        "$(dirname "$0")/../../CHANGELOG.md"
}
changelog_holds_the_newest_items() {
    local items
    items="$(newest_changelog_items)"
    [ -n "$items" ] && [ "$(zcat "$1" | awk '/^ -- / { exit } /^  \* / { print }')" = "$items" ]
}
is_dep5_gpl3() {
    head -n1 "$1" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' &&
        grep -qx 'License: GPL-3+' "$1" && grep -qF '/usr/share/common-licenses/GPL-3' "$1"
}
# The manual page renders without a warning and names the program.
man_page_renders() {
    local warnings
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$1" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || { echo "$warnings"; return 1; }
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$1" 2>/dev/null | grep -q "^NOME" &&
        LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$1" 2>/dev/null | grep -qw "$2"
}
# Every picture the guide shows lies beside it, and it reaches for no network.
guide_is_whole() {
    local html="$1/guida.html" picture
    [ -f "$html" ] || return 1
    ! grep -qiE '(src|href)="(https?|ftp):' "$html" || return 1
    for picture in $(grep -o 'src="[^"]*"' "$html" | sed 's/^src="//; s/"$//'); do
        [ -f "$1/$picture" ] || { echo "missing $picture"; return 1; }
    done
}
# Files 0644, directories and programs 0755, all owned by root.
modes_are_debian() {
    ! dpkg-deb -c "$1" | awk '
        $2 != "root/root" { print; next }
        $1 ~ /^d/ && $1 != "drwxr-xr-x" { print; next }
        $1 ~ /^-/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" { print; next }
        $1 ~ /^-/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--" { print }' | grep .
}
# lintian runs once over every package (it takes seconds to start); its
# errors and warnings are then looked up per package.
lintian_is_clean() {
    [ -f "$work/lintian.done" ] || return 1
    ! grep -E "^[EW]: $1[: ]" "$work/lintian.report"
}
only_under_usr() { ! dpkg-deb -c "$1" | awk '{ print $6 }' | grep -v '^\./usr/\|^\./$' | grep -q .; }

for tool in lintian appstreamcli man gzip; do
    command -v "$tool" >/dev/null || { echo "FAIL $tool is missing: scripts/setup.sh installs it"; exit 1; }
done

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL cpack"
    exit 1
fi

lintian --tag-display-limit 0 "$work/out/"*.deb >"$work/lintian.report" 2>&1 && touch "$work/lintian.done" ||
    cat "$work/lintian.report"

for program in Arcavo6 Arcavo5; do
    package="$(tr '[:upper:]' '[:lower:]' <<<"$program")"
    debs=("$work/out/${package}_"*.deb)
    check "one package file for $package" [ "${#debs[@]}" -eq 1 -a -f "${debs[0]}" ]
    deb="${debs[0]}"
    [ -f "$deb" ] || continue
    root="$work/root-$package"
    dpkg-deb -x "$deb" "$root"

    check "$package: Package field" [ "$(dpkg-deb -f "$deb" Package)" = "$package" ]
    check "$package: Version field is $version" [ "$(dpkg-deb -f "$deb" Version)" = "$version" ]
    check "$package: Architecture field" [ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ]
    depends="$(dpkg-deb -f "$deb" Depends)"
    for needed in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins fonts-liberation qt6-translations-l10n; do
        check "$package: Depends names $needed" depends_on "$depends" "$needed"
    done
    check "$package: every file under /usr" only_under_usr "$deb"
    check "$package: synopsis claims no encryption" claims_no_encryption "$(synopsis "$deb")"
    check "$package: description names version $version and no other" \
        sh -c 'dpkg-deb -f "$1" Description | grep -qiF "versione $2" && ! dpkg-deb -f "$1" Description | grep -q "1\.01"' \
        - "$deb" "$version"

    binary="$root/usr/bin/$program"
    check "$package: /usr/bin/$program is an executable ELF file" is_program "$binary"
    check "$package: $program links the Qt 6 widgets library" grep -qa 'libQt6Widgets\.so\.6' "$binary"
    check "$package: holds one program only" [ "$(ls "$root/usr/bin")" = "$program" ]

    entry="$root/usr/share/applications/$program.desktop"
    check "$package: desktop entry $program.desktop" [ -f "$entry" ]
    if [ -f "$entry" ]; then
        if command -v desktop-file-validate >/dev/null; then
            check "$package: desktop-file-validate accepts the entry" desktop-file-validate "$entry"
        else
            echo "note desktop-file-validate missing (Debian's desktop-file-utils): entry not validated"
        fi
        for line in "[Desktop Entry]" "Type=Application" "Version=1.4" "Name=$program" "Exec=$program" \
            "Icon=$package" "Terminal=false" "Categories=Utility;" "X-Arcavo-Version=$version"; do
            check "$package: entry has $line" entry_has "$entry" "$line"
        done
        check "$package: entry has an Italian Comment" grep -q '^Comment=Appunti riservati' "$entry"
        check "$package: entry's Comment claims no encryption" claims_no_encryption "$(grep '^Comment=' "$entry")"
        check "$package: entry names no other version" isnt grep -q '1\.01' "$entry"
    fi

    for size in 48 64 128 256; do
        check "$package: ${size}x${size} icon is a PNG of that size" \
            is_icon "$root/usr/share/icons/hicolor/${size}x${size}/apps/$package.png" "${size}x${size}"
    done
    svg="$root/usr/share/icons/hicolor/scalable/apps/$package.svg"
    check "$package: scalable icon is an SVG" grep -q '<svg ' "$svg"

    doc="$root/usr/share/doc/$package"
    check "$package: copyright file in DEP-5 form, GPL-3.0-or-later" is_dep5_gpl3 "$doc/copyright"
    check "$package: changelog.gz compressed with gzip -9n" is_gzip_9n "$doc/changelog.gz"
    check "$package: changelog starts with $package ($version)" \
        first_changelog_line_is "$doc/changelog.gz" "$package ($version) unstable; urgency=medium"
    check "$package: changelog holds the items of CHANGELOG.md's newest section" \
        changelog_holds_the_newest_items "$doc/changelog.gz"
    check "$package: the guide with its pictures in /usr/share/doc/$package/guida" guide_is_whole "$doc/guida"
    man="$root/usr/share/man/man1/$program.1.gz"
    check "$package: manual page $program.1.gz compressed with gzip -9n" is_gzip_9n "$man"
    check "$package: manual page renders without warnings" man_page_renders "$man" "$program"
    check "$package: manual page of version $version" man_version_is "$man" "$version"
    metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
    check "$package: one AppStream metainfo file" [ "${#metainfo[@]}" -eq 1 -a -f "${metainfo[0]}" ]
    check "$package: metainfo launches $program.desktop" \
        grep -qF "<launchable type=\"desktop-id\">$program.desktop</launchable>" "${metainfo[0]}"
    check "$package: metainfo shows screenshots" grep -q '<screenshot type="default">' "${metainfo[0]}"
    check "$package: metainfo states GPL-3.0-or-later" \
        grep -qF '<project_license>GPL-3.0-or-later</project_license>' "${metainfo[0]}"
    check "$package: appstreamcli validate accepts the metainfo" appstreamcli validate --no-net "${metainfo[0]}"
    check "$package: file modes and owners as Debian wants them" modes_are_debian "$deb"
    check "$package: lintian reports no error and no warning" lintian_is_clean "$package"
    dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '/$' | sort >"$work/$package.files"
done

if [ -f "$work/arcavo6.files" ] && [ -f "$work/arcavo5.files" ]; then
    check "the two packages share no file" share_nothing "$work/arcavo6.files" "$work/arcavo5.files"
fi

# --- arcavo-cli: its own package, QtCore only, recommended by both programs ---
cli_debs=("$work/out/arcavo-cli_"*.deb)
check "one package file for arcavo-cli" [ "${#cli_debs[@]}" -eq 1 -a -f "${cli_debs[0]}" ]
if [ -f "${cli_debs[0]}" ]; then
    cli_root="$work/root-arcavo-cli"
    dpkg-deb -x "${cli_debs[0]}" "$cli_root"
    check "arcavo-cli: Package field" [ "$(dpkg-deb -f "${cli_debs[0]}" Package)" = arcavo-cli ]
    check "arcavo-cli: Depends names libqt6core6" depends_on "$(dpkg-deb -f "${cli_debs[0]}" Depends)" libqt6core6
    check "arcavo-cli: needs no widgets" isnt depends_on "$(dpkg-deb -f "${cli_debs[0]}" Depends)" libqt6widgets6
    check "arcavo-cli: /usr/bin/arcavo-cli is an executable ELF file" is_program "$cli_root/usr/bin/arcavo-cli"
    check "arcavo-cli: does not link the widgets library" isnt grep -qa 'libQt6Widgets\.so\.6' "$cli_root/usr/bin/arcavo-cli"
    check "arcavo-cli: synopsis claims no encryption" claims_no_encryption "$(synopsis "${cli_debs[0]}")"
    check "arcavo-cli: Version field is $version" [ "$(dpkg-deb -f "${cli_debs[0]}" Version)" = "$version" ]
    check "arcavo-cli: manual page of version $version" \
        man_version_is "$cli_root/usr/share/man/man1/arcavo-cli.1.gz" "$version"
    check "arcavo-cli: --version says $version" \
        [ "$("$cli_root/usr/bin/arcavo-cli" --version 2>&1)" = "arcavo-cli $version" ]
    check "arcavo-cli: Italian manual page" sh -c "gzip -dc '$cli_root/usr/share/man/man1/arcavo-cli.1.gz' | grep -q '^.SH SINTASSI'"
    for package in arcavo6 arcavo5; do
        for deb in "$work/out/${package}_"*.deb; do
            check "$package: Recommends arcavo-cli" depends_on "$(dpkg-deb -f "$deb" Recommends)" arcavo-cli
        done
    done
fi

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
