#!/usr/bin/env bash
# Fails when the includes of shell/, records/ and classes/ go round in a
# circle. A header and its source file are one room: foo.cpp including
# bar.h and bar.cpp including foo.h is a circle. Rooms that include
# nothing of the others are taken away until none is left; any that stay
# are on a circle, or lead into one, and are printed with their includes.
#   scripts/include-cycles.sh [SOURCE-FOLDER]   (the repository's when none)
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"
find shell records classes -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \) -print | sort | while read -r file; do
    room="${file%.*}"
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(\(shell\|records\|classes\)\/[^"]*\)".*/\1/p' "$file" |
        while read -r included; do
            target="${included%.*}"
            if [ "$target" != "$room" ]; then echo "$room $target"; fi
        done
    echo "$room"
done | awk '
    NF == 1 { rooms[$1] = 1; next }
    { if (!(($1, $2) in edge)) { edge[$1, $2] = 1; out[$1]++; from[++n] = $1; to[n] = $2 } rooms[$1] = 1; rooms[$2] = 1 }
    END {
        left = 0
        for (r in rooms) left++
        do {
            taken = 0
            for (r in rooms) if (!(r in gone) && out[r] + 0 == 0) {
                gone[r] = 1; taken++; left--
                for (i = 1; i <= n; i++) if (to[i] == r && !(i in cut)) { cut[i] = 1; out[from[i]]-- }
            }
        } while (taken > 0)
        if (left == 0) { print "no include circle among the rooms of shell/, records/ and classes/"; exit 0 }
        print left " rooms on an include circle, or leading into one:" > "/dev/stderr"
        for (i = 1; i <= n; i++) if (!(from[i] in gone) && !(to[i] in gone)) print "  " from[i] " -> " to[i] > "/dev/stderr"
        exit 1
    }'
