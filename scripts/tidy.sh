#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over the program's own
# sources (storage/, shell/, classes/, records/, cli/ and their headers),
# reading the compile commands of the build folder given (build/ when none).
# Every finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
if [ ! -f "$build/compile_commands.json" ]; then
    echo "$build/compile_commands.json is missing: configure the build first (cmake --preset default)" >&2
    exit 2
fi
mapfile -t files < <(git ls-files 'storage/*.cpp' 'shell/*.cpp' 'classes/*.cpp' 'records/*.cpp' 'cli/*.cpp')
# run-clang-tidy takes regular expressions: each file exactly.
patterns=()
for file in "${files[@]}"; do patterns+=("^$(printf '%s' "$PWD/$file" | sed 's/[.[\*^$+?(){}|]/\\&/g')\$"); done
# The moc and resource files of the build folder need not exist for these.
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy -p "$build" -j "$(nproc)" -quiet "${patterns[@]}" >"$log" 2>&1 || status=$?
# Only the findings and clang-tidy's own errors; not its progress lines.
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '(warning|error):' | sort -u || true
exit "$status"
