#!/usr/bin/env bash
# scripts/setup.sh as each kind of user meets it: with everything installed it
# asks for nothing; with packages missing, root installs them, a user whom sudo
# lets in without a password installs them through sudo, and any other user is
# told what to run as root and nothing is installed. The script runs in a copy
# of its folder, in a path with a space and a quote, with stand-ins on PATH
# for dpkg-query, apt-get, sudo and id, which write down how they were called.
#   tests/setup/setup_test.sh SETUP_SCRIPT
set -uo pipefail
script=${1:?the path of scripts/setup.sh}

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
folder="$work/the user's clone/scripts"
mkdir -p "$folder" "$work/bin"
cp "$script" "$folder/setup.sh"
log=$work/calls
# Only these tools are reachable, so that a sudo of this machine stays out.
for tool in bash env grep dirname cat true; do ln -s "$(type -P "$tool")" "$work/bin/$tool"; done

stub() {
    cat >"$work/bin/$1"
    chmod +x "$work/bin/$1"
}
stub dpkg-query <<'STUB'
#!/bin/bash
package=${!#}
[[ " $STUB_MISSING " == *" $package "* ]] && exit 1
printf 'install ok installed'
STUB
stub id <<'STUB'
#!/bin/bash
[ "$*" = -u ] || exit 64
echo "${STUB_AS:-$STUB_UID}"
STUB
stub apt-get <<'STUB'
#!/bin/bash
echo "apt-get as ${STUB_AS:-$STUB_UID}: $*" >>"$STUB_LOG"
STUB
sudo_stub() {
    stub sudo <<'STUB'
#!/bin/bash
echo "sudo $*" >>"$STUB_LOG"
[ "$1" = -n ] || { echo "sudo would ask for a password" >&2; exit 99; }
shift
[ "$STUB_SUDO" = nopassword ] || { echo "sudo: a password is required" >&2; exit 1; }
STUB_AS=0 exec "$@"
STUB
}

failures=0
check() {  # check WHAT CONDITION...
    local what=$1
    shift
    "$@" || { echo "FAIL [$row] $what"; failures=$((failures + 1)); }
}
has() { grep -qF -- "$2" <<<"$1"; }
hasnt() { ! grep -qF -- "$2" <<<"$1"; }

# row NAME UID MISSING SUDO(none|password|nopassword) EXPECTED_EXIT
row() {
    row=$1
    local uid=$2 missing=$3 sudo=$4 expected=$5
    rm -f "$work/bin/sudo" "$log"
    touch "$log"
    [ "$sudo" = none ] || sudo_stub
    output=$(env -i PATH="$work/bin" STUB_UID="$uid" STUB_MISSING="$missing" STUB_SUDO="$sudo" STUB_LOG="$log" \
        bash "$folder/setup.sh" 2>&1)
    status=$?
    calls=$(cat "$log")
    check "exit status $status, not $expected; it printed: $output" test "$status" -eq "$expected"
}

# Everything there: nothing asked, nothing printed, whoever runs it.
for uid in 0 1000; do
    for sudo in none password; do
        row "installed, uid $uid, sudo $sudo" "$uid" "" "$sudo" 0
        check "it printed: $output" test -z "$output"
        check "it called: $calls" test -z "$calls"
    done
done

# Root installs what is missing with apt-get itself.
row "missing, root" 0 "syncthing jq" none 0
check "apt-get was not run as root: $calls" test "$calls" = "apt-get as 0: update
apt-get as 0: install -y --no-install-recommends syncthing jq"

# sudo that asks no password installs it, and is never left to prompt.
row "missing, sudo without a password" 1000 "syncthing jq" nopassword 0
check "not through sudo -n: $calls" has "$calls" "apt-get as 0: install -y --no-install-recommends syncthing jq"
check "sudo without -n: $calls" hasnt "$calls" "would ask"

# Anyone else: the packages and the command for root, and nothing installed.
for sudo in none password; do
    row "missing, ordinary user, sudo $sudo" 1000 "syncthing jq" "$sudo" 1
    check "apt-get ran: $calls" hasnt "$calls" apt-get
    check "sudo prompted: $output" hasnt "$output" "would ask"
    check "the missing packages are not named: $output" has "$output" "missing: syncthing jq"
    command=$(grep -m1 '^ *su -c ' <<<"$output")
    check "no su -c command: $output" test -n "$command"
    # What that line runs, as the shell reads it, is this copy of the script.
    su() { ran=$2; }
    ran=
    eval "$command"
    eval "set -- $ran"
    check "su -c runs \"$*\", not the script" test "$#" -eq 1 -a "${1:-}" = "$folder/setup.sh"
done

[ "$failures" -eq 0 ] || exit 1
echo "setup.sh: every case as expected"
