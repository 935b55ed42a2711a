#!/usr/bin/env bash
# Builds Arcavo for 64-bit Windows on Debian 12: installs mingw-w64 and Wine
# (scripts/setup.sh --windows), builds Qt for Windows once from Debian's own
# qt6-base source package and keeps it outside the tree, then cross-builds
# Arcavo6.exe, Arcavo5.exe, arcavo-cli.exe and the tests into
# build-windows/, and packs what a Windows user installs: an installer and
# a portable zip (docs/windows.md).
#   scripts/windows.sh           Qt (first time only), the programs, the packages
#   scripts/windows.sh --test    also, under Wine: the storage tests, arcavo-cli.exe
#                                beside the Linux build, Arcavo6.exe from the zip
#                                and the Linux build in turns on one store, the
#                                installer and its uninstaller, the widget tests
#   scripts/windows.sh --test-storage
#                                only the storage tests under Wine, built
#                                without Qt for Windows (arcavo-cli.exe and
#                                the programs need it) into build-windows-storage/
#   ARCAVO_WIN_QT=DIR            where Qt for Windows is kept
#                                (default ~/.cache/arcavo/qt6-mingw)
#   ARCAVO_WIN_BUILD=DIR         the build folder (default build-windows/)
#   ARCAVO_JOBS=N                parallel jobs (default: every core)
#   ARCAVO_WIN_SLOW=1            --test also runs the widget tests' fault walk
#                                (over two minutes under Wine on two cores)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# Wine turns Windows names into this system's file names by the locale's
# character set: without UTF-8 (a fresh machine often has no LANG at all),
# "Carta €uro.bmp" and every name outside ASCII cannot be made or found.
export LC_ALL=C.UTF-8
qt="${ARCAVO_WIN_QT:-$HOME/.cache/arcavo/qt6-mingw}"
build="${ARCAVO_WIN_BUILD:-$root/build-windows}"
jobs="${ARCAVO_JOBS:-$(nproc)}"
toolchain="$root/cmake/mingw-w64.cmake"
run_tests=0
storage_only=0
[ "${1:-}" = --test ] && run_tests=1
[ "${1:-}" = --test-storage ] && storage_only=1

scripts/setup.sh --windows

# The storage tests under Wine (WINEPREFIX set), less the rows that cannot
# exist on Windows, named here with their reasons.
run_storage_tests() {
    local tests=$1
    local excluded="$root/tests/windows/excluded.txt"
    echo "Not run on Windows:"
    grep -v '^#' "$excluded" | sed 's/^/    /'
    local filter
    filter=$(grep -v '^#' "$excluded" | grep -v '^[a-z_]*\.cpp:' | grep -v '^widget/' | sed 's/: .*//' | paste -sd: -)
    /usr/lib/wine/wine64 "$tests" --gtest_brief=1 "--gtest_filter=-$filter"
}

if [ "$storage_only" -eq 1 ]; then
    storage="${ARCAVO_WIN_STORAGE_BUILD:-$root/build-windows-storage}"
    if [ ! -f "$storage/build.ninja" ]; then
        cmake -S "$root" -B "$storage" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARCAVO_WERROR=ON -DARCAVO_STORAGE_ONLY=ON
    fi
    cmake --build "$storage" --parallel "$jobs" --target storage_tests
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/arcavo-wine-XXXXXX")
    trap 'WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
    export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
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
cp -u "$qt"/bin/Qt6Core.dll "$qt"/bin/Qt6Gui.dll "$qt"/bin/Qt6Widgets.dll "$qt"/bin/Qt6Test.dll "$build/"
for plugin in platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll imageformats/qjpeg.dll \
              imageformats/qico.dll imageformats/qgif.dll; do
    mkdir -p "$build/$(dirname "$plugin")"
    cp -u "$qt/plugins/$plugin" "$build/$plugin"
done
# Qt's Italian texts, found through qt.conf, for the programs and the widget
# tests; the offscreen platform of those takes its fonts from lib/fonts.
mkdir -p "$build/translations" "$build/lib"
cp -u /usr/share/qt6/translations/qtbase_it.qm "$build/translations/"
printf '[Paths]\r\nPrefix = .\r\n' >"$build/qt.conf"
ln -sfn /usr/share/fonts/truetype/liberation "$build/lib/fonts"

# What a Windows user installs: one folder holding the programs, what they
# load and the guide, as a portable zip and as an NSIS installer.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
stage="$build/package/Arcavo-$version"
packaging_started=$SECONDS
rm -rf "$build/package"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/imageformats" "$stage/translations" "$stage/guida"
cp "$build"/Arcavo6.exe "$build"/Arcavo5.exe "$build"/arcavo-cli.exe "$build"/Qt6Core.dll "$build"/Qt6Gui.dll \
    "$build"/Qt6Widgets.dll "$build"/libstdc++-6.dll "$build"/libgcc_s_seh-1.dll "$build"/libwinpthread-1.dll "$stage/"
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qjpeg.dll imageformats/qgif.dll \
              imageformats/qico.dll; do
    cp "$build/$plugin" "$stage/$plugin"
done
# Qt's own texts in Italian, the catalogue the Linux build takes from
# Debian's qt6-translations-l10n (it holds no code, so one file serves
# both), and qt.conf, through which Qt finds it and the plugins in the
# program's own folder.
cp "$build/translations/qtbase_it.qm" "$stage/translations/"
cp "$build/qt.conf" "$stage/"
cp docs/guida/guida.html docs/arcavo-login.png docs/arcavo-card.png docs/arcavo-entry.png docs/arcavo-photo.png \
    "$stage/guida/"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
# The debugging symbols stay in build-windows/; the user gets the code.
find "$stage" -name '*.exe' -o -name '*.dll' | xargs x86_64-w64-mingw32-strip --strip-debug
# Every DLL of Qt's or the compiler's that a program or a plugin imports is there.
missing=$(find "$stage" -name '*.exe' -o -name '*.dll' | while read -r binary; do
    x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\tDLL Name: //p' | grep -Ei '^(qt6|lib)' |
        while read -r dll; do [ -f "$stage/$dll" ] || echo "$(basename "$binary") needs $dll"; done
done)
[ -z "$missing" ] || { echo "Missing from the package: $missing" >&2; exit 1; }
# The zip beside the installer: each of them takes one core.
rm -f "$build/Arcavo-$version.zip"
(cd "$build/package" && zip -qrX "../Arcavo-$version.zip" "Arcavo-$version") &
zipping=$!
# The uninstaller removes these files alone, and then the folders they leave empty.
{
    (cd "$stage" && find . -type f | sed 's|^\./||; s|/|\\|g' | sort |
        sed 's/.*/    Delete "$INSTDIR\\&"/')
    (cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||; s|/|\\|g' | sort -r |
        sed 's/.*/    RMDir "$INSTDIR\\&"/')
} >"$build/package/files.nsh"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DFILES="$build/package/files.nsh" \
    -DOUTFILE="$build/Arcavo-$version-setup.exe" packaging/windows/arcavo.nsi
wait "$zipping"
echo "Packaged in $((SECONDS - packaging_started)) s: $build/Arcavo-$version-setup.exe, $build/Arcavo-$version.zip"

[ "$run_tests" -eq 1 ] || exit 0

# Each check in a Wine folder of its own, copied from one made once.
wine=/usr/lib/wine/wine64
work=$(mktemp -d "${TMPDIR:-/tmp}/arcavo-wine-XXXXXX")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() { [ -z "${WINEPREFIX:-}" ] || /usr/lib/wine/wineserver -k 2>/dev/null || true; }
trap 'stop_wine; rm -rf "$work"' EXIT
WINEPREFIX="$work/template" "$wine" wineboot -i >/dev/null 2>&1
WINEPREFIX="$work/template" /usr/lib/wine/wineserver -w
prefixes=0
new_prefix() {
    stop_wine
    prefixes=$((prefixes + 1))
    export WINEPREFIX="$work/prefix-$prefixes"
    cp -a "$work/template" "$WINEPREFIX"
}
status=0
check_started=$SECONDS
timed() {
    echo "($((SECONDS - check_started)) s)"
    check_started=$SECONDS
}

new_prefix
run_storage_tests "$build/storage_tests.exe" || status=1
timed

# arcavo-cli.exe against this machine's own build, on one store.
echo "arcavo-cli.exe under Wine beside the Linux build:"
[ -f build/build.ninja ] || cmake --preset default >/dev/null
cmake --build build --parallel "$jobs" --target Arcavo6 arcavo-cli cli_fixture_store arcavo_expected_lines >/dev/null
tests/windows/compare_cli.sh "$root/build" "$build" || status=1
timed

# The portable zip as a user unpacks it, its Arcavo6.exe and the Linux
# build on one store.
echo "Arcavo6.exe from the zip, under Wine, and the Linux build on one store:"
new_prefix
mkdir "$work/portable"
(cd "$work/portable" && unzip -q "$build/Arcavo-$version.zip")
tests/windows/start_window.sh "$work/portable/Arcavo-$version" "$root/build" || status=1
timed

echo "The installer under Wine:"
new_prefix
tests/windows/installer.sh "$build" "$root/build" || status=1
timed
# The widget tests, each program in turn on Qt's offscreen platform, with
# the failed rows named. The fault walk takes over two minutes under Wine
# on two cores, five times all the others together: ARCAVO_WIN_SLOW=1 runs it.
echo "The widget tests under Wine:"
new_prefix
mkdir -p "$build/widget-results"
slow=test_fault_walk
# rows_to_run NAME: nothing when the program runs whole; otherwise its
# functions but those excluded.txt names ("widget/NAME::function: reason"),
# and of a function with rows named there ("widget/NAME::function(tag):
# reason") each other row. (A row is named by its tag only there: Wine
# hands a program its arguments in the ANSI code page, which some tags'
# letters are not in.)
rows_to_run() {
    local left_out
    left_out=$(grep "^widget/$1::" "$root/tests/windows/excluded.txt" | sed "s|^widget/$1::||; s/: .*//") || return 0
    (cd "$build" && "$wine" "$1.exe" -platform offscreen -datatags) | tr -d '\r' |
        while read -r _ function tag; do
            if grep -Fxq "$function" <<<"$left_out"; then
                continue
            elif ! grep -Fq "$function(" <<<"$left_out"; then
                echo "$function"
            elif ! grep -Fxq "$function($tag)" <<<"$left_out"; then
                echo "$function${tag:+:$tag}"
            fi
        done | uniq
}
while read -r name; do
    if [ "$name" = "$slow" ] && [ "${ARCAVO_WIN_SLOW:-0}" != 1 ]; then
        echo "    $name: left out (ARCAVO_WIN_SLOW=1 runs it)"
        continue
    fi
    result="widget-results/$name.txt"
    rm -f "$build/$result"
    mapfile -t rows < <(rows_to_run "$name")
    (cd "$build" && timeout 300 "$wine" "$name.exe" -platform offscreen -o "$result,txt" "${rows[@]}" >/dev/null 2>&1) ||
        status=1
    echo "    $name: $(grep -a '^Totals' "$build/$result" 2>/dev/null || echo 'no totals: it ended or was stopped first')"
    grep -a '^FAIL!' "$build/$result" 2>/dev/null | sed 's/^FAIL!  : [A-Za-z]*::/        FAIL /; s/) .*/)/' || true
done <"$build/widget_tests.txt"
timed
exit "$status"
