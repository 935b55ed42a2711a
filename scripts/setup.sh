#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and this
# machine lacks. Quick when everything is already there, and then it needs no
# root. When something is missing and this is not root, it installs through
# sudo only where sudo asks no password; otherwise it names the packages and
# the command to run as root, and fails, so that nothing waits for a password.
set -euo pipefail

packages=(cmake g++ ninja-build qt6-base-dev qt6-translations-l10n libgtest-dev libbenchmark-dev
          libfontconfig-dev libxcb1-dev fonts-liberation xvfb xauth xdotool clang libclang-rt-14-dev
          desktop-file-utils imagemagick lintian appstream man-db keepassxc clang-format clang-tidy
          syncthing curl jq)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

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
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
