#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: the code's
# format, the commit subjects, the suite, clang-tidy, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, a short fuzzing run of the data-file readers
# and writers, and the Windows build: the programs cross-built with mingw-w64,
# their tests, arcavo-cli.exe and Arcavo6.exe run under Wine, the installer
# and the zip made (scripts/windows.sh --test; the first run on a machine
# builds Qt for Windows, 17 minutes on 2 cores, see docs/windows.md).
# A failing stage does not stop the stages after it; the closing summary
# names every stage's outcome and every skipped test, and the exit status is
# non-zero when any stage failed.
#   ARCAVO_QUICK=1 scripts/test.sh   runs the format and commit checks, the plain suite and clang-tidy only
#   ARCAVO_WINDOWS=storage scripts/test.sh
#                                    of the Windows build, only the storage tests
#                                    (they need no Qt for Windows)
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen

outcomes=()
failed=0
# stage NAME COMMAND...: runs one stage and notes how it ended.
stage() {
    local name="$1" status=0
    shift
    echo "== $name"
    "$@" || status=$?
    if [ "$status" -eq 0 ]; then
        outcomes+=("ok      $name")
    else
        outcomes+=("FAILED  $name (exit status $status)")
        failed=1
    fi
}

# The names of the tests that did not run, and of the rows inside a test
# program that skipped, from ctest's JUnit report: ctest's own skips (a
# test's skip return code), Qt Test's "SKIP" lines and GoogleTest's
# "[  SKIPPED ]" lines.
skipped_in() {
    [ -f "$1" ] || return 0
    awk '
        # A test ctest did not run, once, with the reason GoogleTest gave for it.
        function close_test() {
            if (notrun) print test ": " (reason != "" ? reason : "did not run")
            notrun = 0; reason = ""
        }
        /<testcase / {
            close_test()
            match($0, /name="[^"]*"/); test = substr($0, RSTART + 6, RLENGTH - 7)
            notrun = $0 ~ /status="notrun"/
        }
        notrun && /: Skipped$/ { getline; reason = $0 }
        /^SKIP   : / { sub(/^SKIP   : /, ""); print test ": " $0 }
        !notrun && /\[  SKIPPED \] [A-Za-z_]/ {
            sub(/.*\[  SKIPPED \] /, ""); sub(/ \([0-9]+ ms\)$/, ""); print test ": " $0
        }
        END { close_test() }
    ' "$1" | sed 's/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&apos;/'"'"'/g; s/&amp;/\&/g' | sort -u
}

# ctest keeps only the first kilobyte of a passing test's output in its report
# unless told otherwise, and a skipped row may come after it.
report_whole_output="--test-output-size-passed 16777216"

plain_suite() {
    # Here, unlike in a developer's own builds, a warning fails the run.
    cmake --preset default -DARCAVO_WERROR=ON >/dev/null || return
    scripts/build.sh && ctest --preset default -j"$(nproc)" --output-junit junit.xml $report_whole_output
}

sanitized_suite() {
    [ -f build-asan/build.ninja ] || cmake --preset asan >/dev/null || return
    cmake --build --preset asan || return
    # Qt's own plugins are not built with the sanitizer; leaks at exit are theirs
    # (the preset sets detect_leaks=0 and leaves out benchmarks, packaging, e2e
    # and the two Syncthing instances, whose subject is the sync client).
    ctest --preset asan -j"$(nproc)" --output-junit junit.xml $report_whole_output
}

rm -f build/junit.xml build-asan/junit.xml
stage "the code's format (scripts/format.sh --check)" scripts/format.sh --check
# The commits from here on; the older ones stay as they were written.
commits_base=f9f0ba704d625d8c7e98138027244d4f5f76862a
stage "the commit subjects (scripts/check-commits.sh)" scripts/check-commits.sh "$commits_base"
stage "the suite" plain_suite
# After the suite: it reads the compile commands of the plain build.
stage "clang-tidy (scripts/tidy.sh)" scripts/tidy.sh build
if [ "${ARCAVO_QUICK:-0}" != 1 ]; then
    stage "the suite under AddressSanitizer and UndefinedBehaviorSanitizer" sanitized_suite
    # seconds for each of the two targets
    stage "fuzzing the data-file readers and writers" scripts/fuzz.sh "${ARCAVO_FUZZ_SECONDS:-30}"
fi
if [ "${ARCAVO_QUICK:-0}" != 1 ]; then
    if [ "${ARCAVO_WINDOWS:-}" = storage ]; then
        stage "the storage tests built for Windows, under Wine (scripts/windows.sh --test-storage)" \
            scripts/windows.sh --test-storage
    else
        stage "the Windows build under Wine (scripts/windows.sh --test)" scripts/windows.sh --test
    fi
fi

echo
echo "== Summary"
printf '%s\n' "${outcomes[@]}"
for report in build/junit.xml build-asan/junit.xml; do
    skips="$(skipped_in "$report")"
    [ -n "$skips" ] || continue
    echo "SKIPPED, not passed, in ${report%/junit.xml}/:"
    sed 's/^/    /' <<<"$skips"
done
if [ "${ARCAVO_QUICK:-0}" != 1 ]; then
    echo "NOT RUN on Windows, each with its reason:"
    grep -v '^#' tests/windows/excluded.txt | sed 's/^/    /'
fi
elapsed=$((SECONDS - started))
printf 'Time: %dm %02ds\n' $((elapsed / 60)) $((elapsed % 60))
exit "$failed"
