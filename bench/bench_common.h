// What both benchmark programs share: the data file they run on, what is
// known about it, and the plain work that bounds each operation on this
// machine (the baselines).
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/make_store.h"
#include "storage/datafile.h"

namespace arcavo::bench {

// The data file under measurement: given with --store=PATH, or generated
// with --records=N (2,000 when neither is given) into the scratch folder.
// The scratch folder is made under $TMPDIR (or /tmp) and removed at exit.
struct BenchSetup {
    std::string store;    // the data file
    std::string scratch;  // a private folder for working copies, no closing separator
};

// Ends the run when the store under measurement could not be read: the
// figures would measure nothing.
void Require(const Status& status, std::string_view what);

// Takes --NAME=VALUE out of the arguments; empty optional when absent.
std::optional<std::string> TakeFlag(int& argc, char** argv, std::string_view name);

// Reads --store and --records; false, with a message, when the data file
// cannot be had.
bool Setup(int& argc, char** argv);
const BenchSetup& Bench();
void RemoveScratch();

// What a scan of the data file tells, made once.
struct StoreFacts {
    std::uint64_t bytes = 0;
    std::size_t lines = 0;
    std::array<std::size_t, 10> perClass{};
    int lastClass = 0;                        // the last record line: its class,
    std::string lastName;                     // its name field, still enciphered,
    std::size_t lastLineNo = 0;               // its line number
    std::string lastLine;                     // and the line
    std::vector<std::string> classZeroNames;  // plain names of class 0, in file order
};
const StoreFacts& Facts();

// Marks the benchmark failed for a wrong result (never for a time); the
// program then ends with a non-zero status.
void Problem(benchmark::State& state, const char* what);
bool HadProblems();

// Baseline: reads the whole file once and finds its line ends. Returns the
// number of lines.
std::size_t ReadLineEnds(const std::string& path);

// Baseline: copies a file to `to` (replacing it) and flushes it to disk.
bool CopyAndSync(const std::string& from, const std::string& to);

// Puts `from` under the name `to`, as a hard link when it can, else a copy.
bool LinkOrCopy(const std::string& from, const std::string& to);

}  // namespace arcavo::bench
