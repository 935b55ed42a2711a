#!/usr/bin/env bash
# Builds both programs and writes the Debian packages, arcavo6, arcavo5 and
# arcavo-cli, into build/packages/ ($ARCAVO_BUILD/packages/ for another build folder,
# which must be configured and built already).
#   scripts/package.sh
#   sudo apt-get install ./build/packages/arcavo6_*.deb ./build/packages/arcavo5_*.deb ./build/packages/arcavo-cli_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ARCAVO_BUILD:-build}"
[ -n "${ARCAVO_BUILD:-}" ] || scripts/build.sh
if [ ! -f "$build/CPackConfig.cmake" ]; then
    echo "no $build/CPackConfig.cmake: CMakeLists.txt must include(cmake/Packaging.cmake)" >&2
    exit 1
fi
cpack --config "$build/CPackConfig.cmake" -B "$build/packages"
rm -rf "$build/packages/_CPack_Packages"
ls -l "$build/packages/"*.deb
