#!/usr/bin/env bash
# Fuzzes the data-file readers with libFuzzer for the given number of
# seconds (default 600), starting from a corpus of real data files.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends clang libclang-rt-14-dev
fi

out=build-fuzz
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I. \
    storage/cipher.cpp storage/dataformat.cpp storage/filesystem.cpp storage/datafile.cpp \
    storage/classlines.cpp storage/recordlines.cpp cli/check.cpp tests/fuzz/fuzz_readers.cpp -o "$out/fuzz_readers"
cp tests/fuzz/corpus/* "$out/corpus/"
"$out/fuzz_readers" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$out/corpus" 2>&1 | tail -n 25
