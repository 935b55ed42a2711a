#!/usr/bin/env bash
# Formats the C++ sources with clang-format and the repository's .clang-format.
#   scripts/format.sh           rewrites the files that differ from it
#   scripts/format.sh --check   changes nothing: lists the files that differ
#                               and fails when there are any
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
    echo "clang-format is missing: apt-get install clang-format" >&2
    exit 2
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
case "${1:-}" in
--check)
    differ=0
    for file in "${files[@]}"; do
        clang-format --style=file "$file" | cmp -s - "$file" || { echo "$file"; differ=1; }
    done
    exit "$differ"
    ;;
"") clang-format --style=file -i "${files[@]}" ;;
*)
    echo "usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac
