#!/usr/bin/env bash
# Runs the same arcavo-cli commands on one store with the Linux build and
# with arcavo-cli.exe under Wine, and compares what each writes on both
# outputs, its exit status and the file an export writes.
#   tests/windows/compare_cli.sh LINUX_BUILD WINDOWS_BUILD   (WINEPREFIX set)
set -uo pipefail
linux="$1/arcavo-cli"
windows="$2/arcavo-cli.exe"
work=$(mktemp -d "${TMPDIR:-/tmp}/arcavo-cli-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/store"
"$1/cli_fixture_store" "$work/store" || exit 1
data="$work/store/Custa.dla"
# Wine takes the arguments in the locale's encoding: UTF-8, as here.
export LC_ALL=C.UTF-8 WINEDEBUG=-all

# name|standard input|arguments, tab-separated
commands=(
    "check|	check	$data"
    "check-json|	check	$data	--json"
    "list|segreto	list	$data"
    "list-cards|segreto	list	$data	0"
    "list-user-class|segreto	list	$data	Banca"
    "show-card|segreto	show	$data	0	Carta €uro"
    "show-card-pin|segreto	show	$data	0	Carta €uro	--show-pin"
    "show-sharp-s|segreto	show	$data	2	Straße"
    "show-user-class|segreto	show	$data	Banca	Conto"
    "show-missing|segreto	show	$data	1	Nessuno"
    "wrong-passwords|a\nb\nc	list	$data"
    "missing-file|	check	$work/store/Altro.dla"
    "bad-command|	nessuno	$data"
)

# run PROGRAM... : its outputs and status, with the program's own name and
# the Windows line ends made like Linux's.
run() {
    local input="$1"
    shift
    local status=0
    printf '%b\n' "$input" | "$@" >"$work/out" 2>"$work/err" || status=$?
    sed -i 's/\r$//; s/arcavo-cli\.exe/arcavo-cli/g' "$work/out" "$work/err"
    { echo "exit $status"; echo "-- out"; cat "$work/out"; echo "-- err"; cat "$work/err"; }
}

# The absolute paths Windows gives (Wine's drive Z: is /), as Linux's.
unix_paths() {
    WORK="$work" perl -pe 'BEGIN { ($w = "Z:$ENV{WORK}") =~ tr{/}{\\}; }
        s{\Q$w\E((?:\\[^\\\n]*)*)}{ my $rest = $1; $rest =~ tr{\\}{/}; "$ENV{WORK}$rest" }ge'
}

failed=0
compare() {
    local name="$1" expected="$2" got="$3"
    if [ "$expected" == "$got" ]; then
        echo "same      $name"
    else
        echo "DIFFERENT $name"
        diff <(echo "$expected") <(echo "$got") | head -20
        failed=1
    fi
}

for entry in "${commands[@]}"; do
    name="${entry%%|*}"
    rest="${entry#*|}"
    IFS=$'\t' read -r -a fields <<<"$rest"
    input="${fields[0]}"
    arguments=("${fields[@]:1}")
    [ -n "$input" ] && arguments+=(--password-stdin)
    compare "$name" "$(run "$input" "$linux" "${arguments[@]}")" \
        "$(run "$input" /usr/lib/wine/wine64 "$windows" "${arguments[@]}" | unix_paths)"
done

# The export: the same bytes in the file each one writes.
for program in linux windows; do
    out="$work/export-$program.csv"
    if [ "$program" = linux ]; then
        run segreto "$linux" export "$data" --format csv "$out" --password-stdin >"$work/$program.log"
    else
        run segreto /usr/lib/wine/wine64 "$windows" export "$data" --format csv "$out" --password-stdin \
            >"$work/$program.log"
    fi
done
compare "export-csv (messages)" "$(sed "s|$work/export-linux.csv|OUT|g" "$work/linux.log")" \
    "$(sed "s|$work/export-windows.csv|OUT|g" "$work/windows.log")"
if cmp -s "$work/export-linux.csv" "$work/export-windows.csv"; then
    echo "same      export-csv (file)"
else
    echo "DIFFERENT export-csv (file)"
    failed=1
fi
exit "$failed"
