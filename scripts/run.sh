#!/usr/bin/env bash
# Installs what is missing, builds, and starts Arcavo6 (or the build named:
# scripts/run.sh Arcavo5).
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-Arcavo6}"
case "$program" in Arcavo6|Arcavo5) ;; *) echo "usage: scripts/run.sh [Arcavo6|Arcavo5]" >&2; exit 2 ;; esac
scripts/setup.sh
scripts/build.sh
exec "build/$program"
