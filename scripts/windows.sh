#!/usr/bin/env bash
# Builds Arcavo for 64-bit Windows on Debian 12: installs mingw-w64 and Wine
# (scripts/setup.sh --windows), builds Qt for Windows once from Debian's own
# qt6-base source package and keeps it outside the tree, then cross-builds
# Arcavo6.exe, Arcavo5.exe, arcavo-cli.exe and the storage tests into
# build-windows/.
#   scripts/windows.sh           Qt (first time only) and the programs
#   scripts/windows.sh --test    also runs the storage tests under Wine, and
#                                compares arcavo-cli.exe with the Linux build
#                                and starts Arcavo6.exe on a virtual display
#   scripts/windows.sh --test-storage
#                                only the storage tests under Wine, built
#                                without Qt for Windows (arcavo-cli.exe and
#                                the programs need it) into build-windows-storage/
#   ARCAVO_WIN_QT=DIR            where Qt for Windows is kept
#                                (default ~/.cache/arcavo/qt6-mingw)
#   ARCAVO_WIN_BUILD=DIR         the build folder (default build-windows/)
#   ARCAVO_JOBS=N                parallel jobs (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
qt="${ARCAVO_WIN_QT:-$HOME/.cache/arcavo/qt6-mingw}"
build="${ARCAVO_WIN_BUILD:-$root/build-windows}"
jobs="${ARCAVO_JOBS:-$(nproc)}"
toolchain="$root/cmake/mingw-w64.cmake"
run_tests=0
storage_only=0
[ "${1:-}" = --test ] && run_tests=1
[ "${1:-}" = --test-storage ] && storage_only=1

scripts/setup.sh --windows

# The storage tests under Wine, in a Wine folder of their own, less the rows
# that cannot exist on Windows, named here with their reasons.
run_storage_tests() {
    local tests=$1
    local wine=/usr/lib/wine/wine64
    local excluded="$root/tests/windows/excluded.txt"
    echo "Not run on Windows:"
    grep -v '^#' "$excluded" | sed 's/^/    /'
    local filter
    filter=$(grep -v '^#' "$excluded" | grep -v '^[a-z_]*\.cpp:' | sed 's/: .*//' | paste -sd: -)
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/arcavo-wine-XXXXXX")
    trap 'WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
    export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    "$wine" "$tests" --gtest_brief=1 "--gtest_filter=-$filter"
}

if [ "$storage_only" -eq 1 ]; then
    storage="${ARCAVO_WIN_STORAGE_BUILD:-$root/build-windows-storage}"
    if [ ! -f "$storage/build.ninja" ]; then
        cmake -S "$root" -B "$storage" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARCAVO_WERROR=ON -DARCAVO_STORAGE_ONLY=ON
    fi
    cmake --build "$storage" --parallel "$jobs" --target storage_tests
    run_storage_tests "$storage/storage_tests.exe"
    exit
fi

# The Qt version of this machine's own Qt: its moc, rcc and uic serve the
# Windows build too, and they must be of the same version.
qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)

build_qt() {
    local work="$qt.build" started=$SECONDS
    echo "Building Qt $qt_version for Windows into $qt (once; about 40 CPU-minutes)"
    rm -rf "$work" "$qt"
    mkdir -p "$work"
    (cd "$work" && apt-get source -qq "qt6-base=$qt_version" >/dev/null)
    local source
    source=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
    # Debian's source has no wintab headers, hence no tablet events; the
    # window draws with GDI, so no OpenGL. pkg-config would offer this
    # machine's Linux libraries; Qt's bundled ones are used instead.
    cmake -S "$source" -B "$work/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$qt" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_pkg_config=OFF \
        -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_tabletevent=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_opengl_widgets=OFF \
        -DFEATURE_testlib=ON -DFEATURE_gui=ON -DFEATURE_widgets=ON \
        -DFEATURE_style_windows=ON -DFEATURE_style_windowsvista=ON
    cmake --build "$work/build" --parallel "$jobs"
    cmake --install "$work/build"
    echo "$qt_version" >"$qt/.arcavo-qt-version"
    rm -rf "$work"
    echo "Qt for Windows built in $((SECONDS - started)) s"
}

# A Qt left half-built by an interrupted run, or of another version, is built again.
if [ "$(cat "$qt/.arcavo-qt-version" 2>/dev/null)" != "$qt_version" ]; then
    build_qt
fi

# The programs and the tests, against that Qt.
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_PREFIX_PATH="$qt" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DARCAVO_WERROR=ON
fi
cmake --build "$build" --parallel "$jobs"

# Beside the programs, what they load: the compiler's runtime, Qt and its
# plugins, so that they start from build-windows/ as they are.
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    cp -u "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)" "$build/"
done
cp -u "$qt"/bin/Qt6Core.dll "$qt"/bin/Qt6Gui.dll "$qt"/bin/Qt6Widgets.dll "$build/"
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qjpeg.dll imageformats/qico.dll \
              imageformats/qgif.dll; do
    mkdir -p "$build/$(dirname "$plugin")"
    cp -u "$qt/plugins/$plugin" "$build/$plugin"
done

[ "$run_tests" -eq 1 ] || exit 0

status=0
run_storage_tests "$build/storage_tests.exe" || status=1

# arcavo-cli.exe against this machine's own build, on one store.
echo "arcavo-cli.exe under Wine beside the Linux build:"
[ -f build/build.ninja ] || cmake --preset default >/dev/null
cmake --build build --target arcavo-cli cli_fixture_store >/dev/null
tests/windows/compare_cli.sh "$root/build" "$build" || status=1
tests/windows/start_window.sh "$build" || status=1
exit "$status"
