#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: the suite,
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and
# a short fuzzing run of the data-file readers and writers.
#   ARCAVO_QUICK=1 scripts/test.sh   runs the plain suite only
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"$(nproc)"
[ "${ARCAVO_QUICK:-0}" = 1 ] && exit 0

echo "== The suite under AddressSanitizer and UndefinedBehaviorSanitizer"
[ -f build-asan/build.ninja ] ||
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DARCAVO_SANITIZE=ON -DARCAVO_BENCH=OFF
cmake --build build-asan
# Qt's own plugins are not built with the sanitizer; leaks at exit are theirs.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -E '^(bench_|packaging$|e2e_)'

echo "== Fuzzing the data-file readers and writers"
scripts/fuzz.sh "${ARCAVO_FUZZ_SECONDS:-30}"  # seconds for each of the two targets
