#!/usr/bin/env bash
# Fuzzes the data-file readers and writers with libFuzzer, for the given
# number of seconds each (default 600), from a corpus of real data files.
# The targets read and write through an in-memory file system.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    scripts/setup.sh
fi

out=build-fuzz
[ -f "$out/build.ninja" ] ||
    cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DARCAVO_FUZZ=ON -DARCAVO_BENCH=OFF >/dev/null
cmake --build "$out" --target fuzz_readers fuzz_writers

# -max_len reaches files of millions of empty lines, where memory per line shows.
for target in fuzz_readers fuzz_writers; do
    echo "== $target, $seconds s"
    mkdir -p "$out/corpus-$target"
    cp tests/fuzz/corpus/* "$out/corpus-$target/"
    "$out/$target" -artifact_prefix="$out/" -max_total_time="$seconds" -max_len=4194304 -len_control=100 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$out/corpus-$target" 2>&1 | tail -n 25
done
