#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: the suite,
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and
# a short fuzzing run of the data-file readers and writers.
#   ARCAVO_QUICK=1 scripts/test.sh   runs the plain suite only
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Here, unlike in a developer's own builds, a warning fails the run.
cmake --preset default -DARCAVO_WERROR=ON >/dev/null
scripts/build.sh
ctest --preset default -j"$(nproc)"
[ "${ARCAVO_QUICK:-0}" = 1 ] && exit 0

echo "== The suite under AddressSanitizer and UndefinedBehaviorSanitizer"
[ -f build-asan/build.ninja ] || cmake --preset asan
cmake --build --preset asan
# Qt's own plugins are not built with the sanitizer; leaks at exit are theirs
# (the preset sets detect_leaks=0 and leaves out benchmarks, packaging, e2e).
ctest --preset asan -j"$(nproc)"

echo "== Fuzzing the data-file readers and writers"
scripts/fuzz.sh "${ARCAVO_FUZZ_SECONDS:-30}"  # seconds for each of the two targets
