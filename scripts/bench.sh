#!/usr/bin/env bash
# Benchmarks against the machine's own limits. Builds in Release into
# build-bench/, generates three data files (10,000, 100,000 and 1,000,000
# records) once into a temporary folder, runs every benchmark on them, and
# prints each figure as a ratio to its baseline, measured in the same run on
# the same file, followed by the machine it ran on.
#   scripts/bench.sh [repetitions [results]]
#     repetitions: default 3; the fastest of them counts, other programs on
#                  the machine only add (start-ups: the median of 3x as many)
#     results:     the results file, default build-bench/results.md: every
#                  figure with its goal, "held" or "missed", and the machine
# The data files stay in $ARCAVO_BENCH_DATA (default $TMPDIR/arcavo-bench-data)
# and are made again only when the generator has been rebuilt. The whole job
# through the real window runs under Xvfb with xdotool (scripts/setup.sh
# installs them); without them its rows read "not run".
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions="${1:-3}"
build=build-bench
results_file="$(realpath -m "${2:-$build/results.md}")"
data="${ARCAVO_BENCH_DATA:-${TMPDIR:-/tmp}/arcavo-bench-data}"
results="$data/results"
sizes=(10000 100000 1000000)

[ -f "$build/build.ninja" ] || cmake --preset bench
# On a machine shared for building, ARCAVO_BUILD_LOCK names a lock file to build under and
# ARCAVO_BUILD_JOBS how many compilers to run at once.
${ARCAVO_BUILD_LOCK:+flock "$ARCAVO_BUILD_LOCK"} cmake --build "$build" --parallel "${ARCAVO_BUILD_JOBS:-$(nproc)}" \
    --target arcavo_make_store arcavo_bench_storage arcavo_ui_driver arcavo_bare_window arcavo_startup_phases \
    arcavo_window_events Arcavo6

mkdir -p "$data" "$results"
for records in 0 "${sizes[@]}"; do
    store="$data/store-$records.dla"
    [ "$store" -nt "$build/arcavo_make_store" ] || "$build/arcavo_make_store" "$records" "$store"
done

load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
run() {  # program, records, output name, extra flags...
    local program="$1" records="$2" name="$3"
    shift 3
    echo "running $program on $records records..."
    QT_QPA_PLATFORM=offscreen "$build/$program" --store="$data/store-$records.dla" \
        --benchmark_repetitions="$repetitions" \
        --benchmark_out="$results/$name-$records.json" --benchmark_out_format=json "$@" \
        >"$results/$name-$records.txt" 2>&1 || { cat "$results/$name-$records.txt"; exit 1; }
}
# The whole job through the real window, under Xvfb.
run_window() {  # records [startup]
    echo "running the whole job through the window on $1 records..."
    local status=0
    bench/whole_job.sh "$build" "$data/store-$1.dla" "$repetitions" ${2:-} >"$results/window-$1.txt" \
        2>"$results/window-$1.log" || status=$?
    if [ "$status" -eq 77 ]; then
        cat "$results/window-$1.log"
        rm -f "$results/window-$1.txt"
    elif [ "$status" -ne 0 ]; then
        cat "$results/window-$1.log"
        exit 1
    fi
}

# ---- Time ----------------------------------------------------------------
# The cipher does not depend on the file: it runs once, with the large one.
run arcavo_bench_storage 100000 storage --benchmark_filter='ReadLineEnds|FindLastRecord|CopyAndSync|Rewrite'
run arcavo_bench_storage 1000000 storage
# Start-up on an empty store: the same window, nothing to list.
run_window 0 startup
for records in "${sizes[@]}"; do
    run arcavo_ui_driver "$records" ui
    run_window "$records"
done

# ---- The table -----------------------------------------------------------
python3 - "$results" "$results_file" <<'EOF'
import json, re, statistics, sys

folder, results_file = sys.argv[1], sys.argv[2]
sizes = (10000, 100000, 1000000)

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
        base = re.sub(r"/iterations:[0-9]+", "", run["run_name"].removeprefix("BM_"))
        grouped.setdefault(base, []).append(run)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    figures = {}
    for base, group in grouped.items():
        entry = {"ms": min(r["real_time"] * scale[r["time_unit"]] for r in group)}
        for key in group[0]:
            if key in ("labels_filled", "records", "entries", "peak_kib", "whole_run_kib", "file_kib", "restarted",
                       "idle_kib", "listed_kib", "names_kib"):
                entry[key] = statistics.median(r[key] for r in group)
        figures[base] = entry
    return figures

def window(records):
    """Fastest of the runs through the real window, per figure (ms)."""
    figures = {}
    try:
        with open(f"{folder}/window-{records}.txt") as f:
            for line in f:
                name, ms = line.split()
                figures.setdefault(name, []).append(float(ms))
    except FileNotFoundError:
        return {}
    return {name: {"ms": min(values), "median": statistics.median(values), "runs": values}
            for name, values in figures.items()}

rows = []
def met(ratio, goal):
    return "" if goal == "-" else ("held" if ratio <= float(goal.strip("≤ ×")) else "missed")

def row(title, records, measured, baseline, ratio, goal, note=""):
    rows.append((title, records, measured, baseline, ratio, goal, (met(float(ratio.rstrip("×")), goal) + " " + note).strip()
                 if ratio != "-" else note))

def figure(title, records, data, name, baseline, goal, note="", base_data=None):
    base_data = data if base_data is None else base_data
    if name not in data or baseline not in base_data:
        rows.append((title, records, "-", "-", "-", goal, "not run"))
        return
    ratio = data[name]["ms"] / base_data[baseline]["ms"]
    row(title, records, f"{data[name]['ms']:.1f} ms", f"{baseline} {base_data[baseline]['ms']:.1f} ms",
        f"{ratio:.2f}×", goal, note)

storage = {n: load("storage", n) for n in sizes}
ui = {n: load("ui", n) for n in sizes}
shown = {n: window(n) for n in (0,) + sizes}

# Start-up through the real window, against a bare Qt window set up as the
# program is (its font, its accessible names), each taken to its map event.
phases = (("exec_to_main", "exec to main (loading the libraries)"), ("qt_start", "Qt's own start (QApplication)"),
          ("font_configuration_wait", "the font configuration, what its thread has left"),
          ("application_font", "the application font"), ("translations", "Qt's Italian texts"),
          ("building_the_controls", "building the controls (Form1)"), ("data_file_search", "the data file search"),
          ("show", "show, to the window mapped"), ("catalogue", "the catalogue (after the map)"),
          ("first_paint", "the first paint (after the map)"))
for n in (0,) + sizes:
    w, size = shown[n], f"{n:,}" if n else "empty store"
    title = "start-up through the real window, exec to shown (Xvfb), medians"
    if "startup" not in w or "bare" not in w:
        rows.append((title, size, "-", "-", "-", "≤ 1.2×", "not run"))
        continue
    start, bare = w["startup"], w["bare"]
    row(title, size, f"{start['median']:.1f} ms ({min(start['runs']):.0f}–{max(start['runs']):.0f})",
        f"bare {bare['median']:.1f} ms ({min(bare['runs']):.0f}–{max(bare['runs']):.0f})",
        f"{start['median'] / bare['median']:.2f}×", "≤ 1.2×",
        "(baseline: a bare Qt window with the same font and accessible names)")
    for step, what in phases:
        if f"phase_{step}" in w:
            rows.append((f"  start-up step: {what}", size, f"{w[f'phase_{step}']['median']:.2f} ms", "-", "-", "-",
                         "(median)"))

s = storage[1000000]
if "Cifra" in s:
    for name in ("Cifra", "Decifra", "CifraInPlace", "DecifraInPlace"):
        figure(f"{name}, 64 MB of field-sized texts", "-", s, name, "MemcpyTexts", "≤ 2×")
    figure("  a string per text, nothing else (bound of the above)", "-", s, "StringPerText", "MemcpyTexts", "-")

for n in sizes:
    s, u, w = storage[n], ui[n], shown[n]
    size = f"{n:,}"
    if s:
        figure("look-up of the last record, FindRecord", size, s, "FindLastRecord", "ReadLineEnds", "≤ 1.5×")
    filled = u.get("LookUpLastRecord", {}).get("labels_filled")
    figure("look-up of the last record, Cbox2 click", size, u, "LookUpLastRecord", "ReadLineEnds", "≤ 1.5×",
           "" if filled == 1 else "(labels not filled)")
    shown_alone = u.get("ShowLastRecordOfClass")
    if shown_alone:
        rows.append(("showing the last record of class 1, Cbox2 click (its line read alone)", size,
                     f"{shown_alone['ms'] * 1e3:.1f} µs", "-", "-", "≤ 2 ms",
                     "yes" if shown_alone["ms"] <= 2 else "NO"))
    held = u.get("ChooseClass", {}).get("records", 0)
    # On a small file the window's own steps (the reset, the labels) outweigh the list.
    figure(f"choosing class 0 ({held:,.0f} records), Cbox1 click to the window idle", size, u, "ChooseClass",
           "ReadAndSortNames", "≤ 1.5×" if n >= 100000 else "-")
    for step, title in (("ChooseClass_1_ListRecordNames", "ListRecordNames"),
                        ("ChooseClass_2_SortRecordNames", "SortRecordNames"),
                        ("ChooseClass_3_FillRecordNames", "FillRecordNames and the list's layout")):
        figure(f"  step: {title}", size, u, step, "ReadAndSortNames", "-")
    entries = u.get("OpenRecordList/1", {}).get("entries", 0)
    figure(f"opening the record list of {entries:,.0f} names, click to list shown", size, u, "OpenRecordList/1",
           "OpenRecordList/0", "≤ 1.5×", "(baseline: the same list holding 3,000 names)")
    figure("  the same list after another program added a record, click to list shown", size, u,
           "OpenRecordListChanged", "ChooseClass", "≤ 1.5×" if n >= 100000 else "-",
           "(read again as it drops down)")
    if s:
        figure("field modification, RewriteRecordLine", size, s, "RewriteModify", "CopyAndSync", "≤ 1.5×")
        figure("record deletion, RewriteRecordLine", size, s, "RewriteDelete", "CopyAndSync", "≤ 1.5×")
    # On a small file the rewrite's fixed steps (the lock, the folder flushed) outweigh the copy.
    figure("class creation, SALVA to the file rewritten", size, u, "ClassCreate", "CopyAndSync",
           "≤ 1.5×" if n == 1000000 else "-")
    figure("class deletion (first user class), Cancella Classe to the file rewritten", size, u, "ClassDelete",
           "CopyAndSync", "≤ 1.5×" if n == 1000000 else "-")
    for arg, title in (("0", "record saved (SALVA) in class 1"), ("1", "record deleted (Cancella Record) in class 1"),
                       ("2", "field modified (Modifica) in class 1"), ("3", "class created (SALVA)"),
                       ("4", "class deleted (first user class)"), ("5", "password changed (second entry)")):
        figure(f"{title}, click to the window idle with its list the file's", size, u,
               f"ChangeAnswer/{arg}", f"ChangeFileWork/{arg}", "≤ 1.2×", "(baseline: the same change, file work alone)")
    figure("start-up to the window shown (offscreen)", size, u, "StartFull", "StartHeaderOnly", "≤ 1.1×")
    for step, title in (("login", "Connetti clicked, to the class list open"),
                        ("class", "the class chosen, to the window answering"),
                        ("list", "the record list's arrow clicked, to the list shown"),
                        ("record", "End and Return, to the record shown")):
        if step in w:
            rows.append((f"  job step: {title}", size, f"{w[step]['ms']:.1f} ms", "-", "-", "-", ""))
    if "waits" in w:
        rows.append(("  the job's waits (start-up and the four steps, no driver time)", size,
                     f"{w['waits']['ms']:.1f} ms", "-", "-", "-", ""))

# Showing a record costs the same at any size.
small, large = ui[10000].get("ShowLastRecordOfClass"), ui[1000000].get("ShowLastRecordOfClass")
if small and large:
    row("showing the last record of class 1 at 1,000,000 against 10,000", "-", f"{large['ms'] * 1e3:.1f} µs",
        f"at 10,000 {small['ms'] * 1e3:.1f} µs", f"{large['ms'] / small['ms']:.2f}×", "≤ 1.2×")
else:
    rows.append(("showing the last record of class 1 at 1,000,000 against 10,000", "-", "-", "-", "-", "≤ 1.2×",
                 "not run"))

# Per-record cost of choosing the class, and of the whole job, across sizes.
def per_record(n):
    u = ui[n].get("ChooseClass")
    return u["ms"] / u["records"] if u and u.get("records") else None
small, large = per_record(100000), per_record(1000000)
if small and large:
    row("choosing class 0: per-record cost at 1,000,000 against 100,000", "-", f"{large * 1e3:.2f} µs",
        f"at 100,000 {small * 1e3:.2f} µs", f"{large / small:.2f}×", "≤ 1.3×")
for n in (100000, 1000000):
    w, base, read = shown[n], shown[10000], ui[n].get("ReadLineEnds")
    if "job" in w and "job" in base and read:
        ratio = (w["job"]["ms"] - read["ms"]) / base["job"]["ms"]
        row("whole job through the window, exec to the last record shown", f"{n:,}", f"{w['job']['ms']:.0f} ms",
            f"job at 10,000 {base['job']['ms']:.0f} ms + one read {read['ms']:.0f} ms", f"{ratio:.2f}×", "≤ 1.5×",
            "(ratio: the job less one read, to the job at 10,000)")
    else:
        rows.append(("whole job through the window, exec to the last record shown", f"{n:,}", "-", "-", "-",
                     "≤ 1.5×", "not run"))
if "job" in shown[10000]:
    rows.append(("whole job through the window, exec to the last record shown", "10,000",
                 f"{shown[10000]['job']['ms']:.0f} ms", "-", "-", "-", "(the baseline of the above)"))

u = ui[1000000]
figure("opening the folder list of 300,000 entries", "-", u, "OpenFolderList/300000", "OpenFolderList/3000", "≤ 1.5×",
       "(baseline: 3,000 entries)")

# ---- Memory ----
for n in sizes:
    u, size = ui[n], f"{n:,}"
    listing, peak = u.get("MemoryListing"), u.get("PeakRewrite")
    if listing:
        rows.append(("idle program, connected, no class listed", size, f"{listing['idle_kib'] / 1024:.1f} MiB", "-",
                     "-", "-", ""))
        above = (listing["listed_kib"] - listing["idle_kib"]) / listing["names_kib"]
        row(f"listing class 0 ({listing['records']:,.0f} names) and opening its list, above idle", size,
            f"{(listing['listed_kib'] - listing['idle_kib']) / 1024:.1f} MiB",
            f"the names' bytes {listing['names_kib'] / 1024:.1f} MiB", f"{above:.2f}×",
            "≤ 2×" if n == 1000000 else "-", f"(peak {listing['peak_kib'] / 1024:.1f} MiB)")
    if listing and peak:
        above = (peak["peak_kib"] - listing["idle_kib"]) / peak["file_kib"]
        restarted = "" if peak.get("restarted", 1) == 1 else " (whole run: mark not restartable)"
        row("peak memory, record deletion through the menu, above idle" + restarted, size,
            f"{peak['peak_kib'] / 1024:.1f} MiB", f"the file {peak['file_kib'] / 1024:.1f} MiB", f"{above:.3f}×",
            "≤ 2×")

header = ("figure", "records", "measured", "baseline", "ratio", "goal", "held")
widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
line = lambda cells: "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
table = [line(header), "|" + "|".join("-" * (w + 2) for w in widths) + "|"] + [line(r) for r in rows]
print()
print("\n".join(table))
with open(results_file, "w") as out:
    out.write("# Benchmark results\n\nWritten by scripts/bench.sh; each goal's line says held or missed.\n\n")
    out.write("\n".join(table) + "\n")
EOF

machine() {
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
}
machine | tee -a "$results_file"

# --- arcavo-cli: check and export of the 1,000,000-record file -------------
# Each streams the file once; the baseline is reading the file and
# deciphering every field, the least work either can do.
${ARCAVO_BUILD_LOCK:+flock "$ARCAVO_BUILD_LOCK"} cmake --build "$build" --target arcavo_bench_cli
run arcavo_bench_cli 1000000 cli
python3 - "$results/cli-1000000.json" <<'EOF_CLI' | tee -a "$results_file"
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
print("| figure | measured | ratio | goal | held |")
print("|---|---|---|---|---|")
for name, title in (("CheckStore", "check"), ("ExportKeePassXml", "export --format keepass-xml (output dropped)"),
                    ("ExportCsv", "export --format csv (output dropped)")):
    if name in fastest:
        ratio = fastest[name] / base
        print(f"| {title} | {fastest[name]:.1f} ms | {ratio:.2f}× | ≤ 2× | {'held' if ratio <= 2 else 'missed'} |")
EOF_CLI

# ---- Peak memory of each operation, as a multiple of the data file's size ----
# Start-up, listing, class creation and deletion, field modification and
# record deletion through the real window, each in a fresh process, on the
# 1,000,000-record file, on a file of 10,000,000 empty lines and on one of
# 1,000,000 one-letter records; then every arcavo-cli command on those, on
# 100,000,000 CR bytes and on one line of 500,000,000 bytes (files the
# benchmark makes and removes). Goal: about 2x the file.
${ARCAVO_BUILD_LOCK:+flock "$ARCAVO_BUILD_LOCK"} cmake --build "$build" --target arcavo_bench_memory arcavo-cli
echo
echo "Peak memory per operation (above the process's size just before it):"
QT_QPA_PLATFORM=offscreen "$build/arcavo_bench_memory" --store="$data/store-1000000.dla" --empty-lines=10000000 \
    2> "$results/memory.err" | tee "$results/memory.txt"
# Into the results file, in the same words for a goal held or missed.
{
    echo
    echo "Peak memory per operation (above the process's size just before it):"
    sed 's/| yes |$/| held |/; s/| NO |$/| missed |/; s/| met |$/| held |/' "$results/memory.txt"
} >>"$results_file"
echo "The results file: $results_file"
# ---- end of peak memory ----
