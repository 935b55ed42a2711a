#!/usr/bin/env bash
# Benchmarks against the machine's own limits. Builds in Release into
# build-bench/, generates two data files (100,000 and 1,000,000 records) once
# into a temporary folder, runs every benchmark on them, and prints each
# figure as a ratio to its baseline, measured in the same run on the same
# file, followed by the machine it ran on.
#   scripts/bench.sh [repetitions]    (default 3; the fastest of them counts,
#                                      other programs on the machine only add)
# The data files stay in $ARCAVO_BENCH_DATA (default $TMPDIR/arcavo-bench-data)
# and are made again only when the generator has been rebuilt.
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions="${1:-3}"
build=build-bench
data="${ARCAVO_BENCH_DATA:-${TMPDIR:-/tmp}/arcavo-bench-data}"
results="$data/results"

[ -f "$build/build.ninja" ] || cmake --preset bench
# On a machine shared for building, ARCAVO_BUILD_LOCK names a lock file to build under.
${ARCAVO_BUILD_LOCK:+flock "$ARCAVO_BUILD_LOCK"} cmake --build "$build" \
    --target arcavo_make_store arcavo_bench_storage arcavo_ui_driver

mkdir -p "$data" "$results"
for records in 100000 1000000; do
    store="$data/store-$records.dla"
    [ "$store" -nt "$build/arcavo_make_store" ] || "$build/arcavo_make_store" "$records" "$store"
done

export QT_QPA_PLATFORM=offscreen
load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
run() {  # program, records, output name, extra flags...
    local program="$1" records="$2" name="$3"
    shift 3
    echo "running $program on $records records..."
    "$build/$program" --store="$data/store-$records.dla" --benchmark_repetitions="$repetitions" \
        --benchmark_out="$results/$name-$records.json" --benchmark_out_format=json "$@" \
        >"$results/$name-$records.txt" 2>&1 || { cat "$results/$name-$records.txt"; exit 1; }
}
# The cipher does not depend on the file: it runs once, with the large one.
run arcavo_bench_storage 100000 storage --benchmark_filter='ReadLineEnds|FindLastRecord|CopyAndSync|Rewrite'
run arcavo_ui_driver 100000 ui
run arcavo_bench_storage 1000000 storage
run arcavo_ui_driver 1000000 ui

python3 - "$results" <<'EOF'
import json, statistics, sys

folder = sys.argv[1]

def load(name, records):
    """Fastest real time (ms) of each benchmark over its repetitions, and median counters."""
    try:
        with open(f"{folder}/{name}-{records}.json") as f:
            runs = json.load(f)["benchmarks"]
    except FileNotFoundError:
        return {}
    grouped = {}
    for run in runs:
        if run.get("run_type") != "iteration" or run.get("error_occurred"):
            continue
        base = run["run_name"].split("/")[0].removeprefix("BM_")
        grouped.setdefault(base, []).append(run)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    figures = {}
    for base, group in grouped.items():
        entry = {"ms": min(r["real_time"] * scale[r["time_unit"]] for r in group)}
        for key in group[0]:
            if key in ("labels_filled", "same_order", "records", "peak_kib", "whole_run_kib", "file_kib",
                       "restarted"):
                entry[key] = statistics.median(r[key] for r in group)
        figures[base] = entry
    return figures

rows = []
def figure(title, records, data, name, baseline, goal, note=""):
    if name not in data or baseline not in data:
        rows.append((title, records, "-", "-", "-", goal, "not run"))
        return
    ratio = data[name]["ms"] / data[baseline]["ms"]
    met = "" if goal == "-" else ("yes" if ratio <= float(goal.strip("≤ ×")) else "NO")
    rows.append((title, records, f"{data[name]['ms']:.1f} ms", f"{baseline} {data[baseline]['ms']:.1f} ms",
                 f"{ratio:.2f}×", goal, (met + " " + note).strip()))

for records in (100000, 1000000):
    s, u = load("storage", records), load("ui", records)
    n = f"{records:,}"
    if "Cifra" in s:
        for name in ("Cifra", "Decifra", "CifraInPlace", "DecifraInPlace"):
            figure(f"{name}, 64 MB of field-sized texts", "-", s, name, "MemcpyTexts", "≤ 2×")
        figure("  a string per text, nothing else (bound of the above)", "-", s, "StringPerText", "MemcpyTexts", "-")
    figure("look-up of the last record, FindRecord", n, s, "FindLastRecord", "ReadLineEnds", "≤ 1.5×")
    filled = u.get("LookUpLastRecord", {}).get("labels_filled")
    figure("look-up of the last record, Cbox2 click", n, u, "LookUpLastRecord", "ReadLineEnds", "≤ 1.5×",
           "" if filled == 1 else "(labels not filled)")
    held = u.get("ChooseClass", {}).get("records", 0)
    figure(f"choosing class 0 ({held:,.0f} records), Cbox1 click", n, u, "ChooseClass", "ReadAndSortNames", "≤ 2×")
    for step, title in (("ChooseClass_1_ListRecordNames", "ListRecordNames"),
                        ("ChooseClass_2_SortRecordNames", "SortRecordNames on the name bytes"),
                        ("ChooseClass_3_FillRecordNames", "FillRecordNames, one string list")):
        figure(f"  step: {title}", n, u, step, "ReadAndSortNames", "-")
    figure("field modification, RewriteRecordLine", n, s, "RewriteModify", "CopyAndSync", "≤ 1.5×")
    figure("record deletion, RewriteRecordLine", n, s, "RewriteDelete", "CopyAndSync", "≤ 1.5×")
    figure("start-up to the window shown", n, u, "StartFull", "StartHeaderOnly", "≤ 1.1×")
    idle, peak = u.get("PeakIdle"), u.get("PeakRewrite")
    if idle and peak:
        above = (peak["peak_kib"] - idle["peak_kib"]) / peak["file_kib"]
        restarted = "" if peak.get("restarted", 1) == 1 else " (whole run: mark not restartable)"
        rows.append(("peak memory, record deletion through the menu" + restarted, n,
                     f"{peak['peak_kib'] / 1024:.1f} MiB", f"idle {idle['peak_kib'] / 1024:.1f} MiB",
                     f"{above:.3f}× file", "≤ 2× file", "yes" if above <= 2 else "NO"))
        rows.append(("  peak before the deletion (start, class, record)", n,
                     f"{peak['whole_run_kib'] / 1024:.1f} MiB", "-", "-", "-", ""))

header = ("figure", "records", "measured", "baseline", "ratio", "goal", "met")
widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
line = lambda cells: "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
print()
print(line(header))
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for row in rows:
    print(line(row))
EOF

echo
echo "Machine:"
echo "  CPU:  $(lscpu | sed -n 's/^Model name: *//p' | head -n 1);" \
     "$(lscpu | sed -n 's/^CPU(s): *//p' | head -n 1) CPUs, $(nproc) usable by this process"
awk '/MemTotal/ { printf "  RAM:  %.1f GiB\n", $2 / 1048576 }' /proc/meminfo
device=$(df --output=source "$data" | tail -n 1)
echo "  disk: $(df -h --output=fstype,size "$data" | tail -n 1 | xargs) on $device;" \
     "lsblk: $(lsblk -dno MODEL,SIZE,ROTA "$device" 2>/dev/null | xargs | sed 's/ \([01]\)$/, rotational=\1/')"
echo "  load: $load_before before the run, $(cut -d ' ' -f 1-3 /proc/loadavg) after (1, 5, 15 minutes)"
echo "Results (JSON and console output) are in $results"

# --- arcavo-cli: check and export of the 1,000,000-record file -------------
# Each streams the file once; the baseline is reading the file and
# deciphering every field, the least work either can do.
${ARCAVO_BUILD_LOCK:+flock "$ARCAVO_BUILD_LOCK"} cmake --build "$build" --target arcavo_bench_cli
run arcavo_bench_cli 1000000 cli
python3 - "$results/cli-1000000.json" <<'EOF_CLI'
import json, sys
runs = [r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("run_type") == "iteration"]
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
fastest = {}
for r in runs:
    name = r["run_name"].removeprefix("BM_")
    fastest[name] = min(fastest.get(name, float("inf")), r["real_time"] * scale[r["time_unit"]])
base = fastest["ReadAndDecipherFields"]
print()
print(f"arcavo-cli, 1,000,000 records; baseline: reading the file and deciphering every field, {base:.1f} ms")
print("| figure | measured | ratio | goal | met |")
print("|---|---|---|---|---|")
for name, title in (("CheckStore", "check"), ("ExportKeePassXml", "export --format keepass-xml (output dropped)"),
                    ("ExportCsv", "export --format csv (output dropped)")):
    if name in fastest:
        ratio = fastest[name] / base
        print(f"| {title} | {fastest[name]:.1f} ms | {ratio:.2f}× | ≤ 2× | {'yes' if ratio <= 2 else 'NO'} |")
EOF_CLI

# ---- Peak memory of each operation, as a multiple of the data file's size ----
# Start-up, listing, class creation and deletion, field modification and
# record deletion through the real window, each in a fresh process, on the
# 1,000,000-record file, on a file of 10,000,000 empty lines and on one of
# 1,000,000 one-letter records. Goal: about 2x the file.
${ARCAVO_BUILD_LOCK:+flock "$ARCAVO_BUILD_LOCK"} cmake --build "$build" --target arcavo_bench_memory
echo
echo "Peak memory per operation (above the process's size just before it):"
QT_QPA_PLATFORM=offscreen "$build/arcavo_bench_memory" --store="$data/store-1000000.dla" --empty-lines=10000000 \
    2> "$results/memory.err" | tee "$results/memory.txt"
# ---- end of peak memory ----
