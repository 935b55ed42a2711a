#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and this
# machine lacks. Quick when everything is already there, and then it needs no
# root. When something is missing and this is not root, it installs through
# sudo only where sudo asks no password; otherwise it names the packages and
# the command to run as root, and fails, so that nothing waits for a password.
#   scripts/setup.sh --windows   also installs what the Windows build needs
#                                (scripts/windows.sh): mingw-w64, Wine, NSIS, zip
set -euo pipefail

packages=(cmake g++ ninja-build qt6-base-dev qt6-translations-l10n libgtest-dev libbenchmark-dev
          libfontconfig-dev libxcb1-dev fonts-liberation xvfb xauth xdotool clang libclang-rt-14-dev
          desktop-file-utils imagemagick lintian appstream man-db keepassxc clang-format clang-tidy
          syncthing curl jq)
# The Windows build: the cross compiler, Wine to run its tests, NSIS and zip
# for what a Windows user installs, unzip to test the zip as a user unpacks
# it, and dpkg-dev to unpack Qt's source package.
if [ "${1:-}" = --windows ]; then
    packages+=(g++-mingw-w64-x86-64 wine64 nsis zip unzip dpkg-dev)
fi
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# Qt for Windows is built from Debian's own source package, which apt finds
# only with a deb-src entry for the archive the binary packages come from.
source_entry=/etc/apt/sources.list.d/arcavo-sources.sources
need_sources=0
if [ "${1:-}" = --windows ] && ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base$'; then
    need_sources=1
fi
[ ${#missing[@]} -eq 0 ] && [ "$need_sources" -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null || ! sudo -n true 2>/dev/null; then
        setup="$(cd "$(dirname "$0")" && pwd)/setup.sh"
        echo "These Debian packages are missing: ${missing[*]}" >&2
        echo "Installing them needs root. Run this once, as root:" >&2
        printf '    su -c %q\n' "$(printf %q "$setup")" >&2
        echo "(or, if you may use sudo: sudo $(printf %q "$setup"))" >&2
        echo "then run your command again as yourself." >&2
        exit 1
    fi
    sudo=(sudo -n)
fi
if [ "$need_sources" -eq 1 ]; then
    # The same archives, suites and keys as the deb entries, for sources.
    entries=$({
        cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
            /^Types:/ { $0 = ($0 ~ /[ \t]deb([ \t]|$)/) ? "Types: deb-src" : "Types: none" } { print }'
        grep -hE '^deb[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            sed 's/^deb/deb-src/' | awk '{ print "Types: deb-src"; print "URIs: " $2; print "Suites: " $3;
                $1 = $2 = $3 = ""; sub(/^ +/, ""); print "Components: " $0; print "" }' || true
    } | awk 'BEGIN { RS = ""; ORS = "\n\n" } /Types: deb-src/ && /debian/')
    echo "Adding deb-src entries for Debian's archives: $source_entry"
    printf '%s\n' "$entries" | "${sudo[@]}" tee "$source_entry" >/dev/null
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
fi
"${sudo[@]}" apt-get update
[ ${#missing[@]} -eq 0 ] ||
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
