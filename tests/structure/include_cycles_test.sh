#!/usr/bin/env bash
# scripts/include-cycles.sh on the program's own rooms, which must have no
# include circle, and on small made-up trees that show it finds one: a
# circle through two source files across folders, a longer one, and trees
# whose includes only go one way.
set -euo pipefail
script="$1"
source_dir="$2"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! output="$("$script" "$source_dir" 2>&1)"; then fail "the program's rooms: $output"; fi

tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
# case NAME EXPECTED-STATUS FILE=INCLUDES...: a tree of empty rooms, each
# file including the headers listed after its "=" (comma-separated).
case_of() {
    local name="$1" expected="$2" status=0
    shift 2
    rm -rf "${tree:?}"/*
    mkdir -p "$tree/shell" "$tree/records" "$tree/classes"
    for room_file in "$@"; do
        local file="${room_file%%=*}" includes="${room_file#*=}"
        : >"$tree/$file"
        IFS=, read -ra list <<<"$includes"
        for header in "${list[@]}"; do [ -n "$header" ] && echo "#include \"$header\"" >>"$tree/$file"; done
    done
    output="$("$script" "$tree" 2>&1)" || status=$?
    [ "$status" -eq "$expected" ] || fail "$name: exit status $status, expected $expected: $output"
    if [ "$expected" -ne 0 ]; then
        for room in "${rooms_on_circle[@]}"; do
            grep -q "$room" <<<"$output" || fail "$name: $room not named: $output"
        done
    fi
}

rooms_on_circle=(shell/form records/view)
case_of "two rooms through their source files" 1 \
    shell/form.h= "shell/form.cpp=shell/form.h,records/view.h" \
    records/view.h= "records/view.cpp=records/view.h,shell/form.h"
rooms_on_circle=(shell/a records/b classes/c)
case_of "three rooms" 1 \
    "shell/a.h=records/b.h" records/b.h= "records/b.cpp=classes/c.h" "classes/c.cpp=shell/a.h" classes/c.h=
rooms_on_circle=()
case_of "a chain" 0 \
    shell/a.h= "shell/a.cpp=shell/a.h,records/b.h" records/b.h= "records/b.cpp=classes/c.h" classes/c.h=
case_of "a room that includes its own header" 0 shell/a.h= "shell/a.cpp=shell/a.h,storage/x.h"

[ "$failures" -eq 0 ] && echo "all cases passed"
exit "$((failures > 0))"
