#!/usr/bin/env bash
# Configures (once) and builds both programs and the tests into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/build.ninja ] || cmake --preset default "$@"
cmake --build build
