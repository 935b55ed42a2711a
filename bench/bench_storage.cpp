// The storage layer against the machine: the cipher beside memcpy, the
// look-up of a record beside one read of the file, a rewrite beside a copy
// of the file flushed to disk.
//   arcavo_bench_storage [--store=PATH | --records=N] [--cipher-mb=M] [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "storage/cipher.h"
#include "storage/datafile.h"
#include "storage/dataformat.h"
#include "storage/recordlines.h"

namespace {

using namespace arcavo;
using namespace arcavo::bench;

std::size_t cipherBytes = std::size_t{64} << 20;

// Field-sized texts, 5 to 30 bytes, laid end to end: plain and enciphered.
struct CipherTexts {
    std::string plain;
    std::string enciphered;
    std::vector<std::string_view> plainTexts;
    std::vector<std::string_view> encipheredTexts;
};

const CipherTexts& Texts() {
    static const CipherTexts texts = [] {
        CipherTexts made;
        TextMaker maker(7);
        std::vector<std::size_t> lengths;
        made.plain.reserve(cipherBytes + 32);
        made.enciphered.reserve(cipherBytes + 32);
        while (made.plain.size() < cipherBytes) {
            const std::string text = maker.text(5, 30);
            made.plain += text;
            made.enciphered += Cifra(text);
            lengths.push_back(text.size());
        }
        std::size_t at = 0;
        for (std::size_t length : lengths) {
            made.plainTexts.emplace_back(made.plain.data() + at, length);
            made.encipheredTexts.emplace_back(made.enciphered.data() + at, length);
            at += length;
        }
        return made;
    }();
    return texts;
}

void Cipher(benchmark::State& state, bool encipher) {
    const auto& texts = encipher ? Texts().plainTexts : Texts().encipheredTexts;
    if (Decifra(Cifra(Texts().plainTexts.front())) != Texts().plainTexts.front())
        return Problem(state, "Decifra does not undo Cifra");
    for (auto _ : state) {
        for (const auto text : texts) {
            std::string result = encipher ? Cifra(text) : Decifra(text);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Texts().plain.size()));
}

void BM_Cifra(benchmark::State& state) { Cipher(state, true); }
void BM_Decifra(benchmark::State& state) { Cipher(state, false); }

// The cipher's own work, without making a string for each result: the texts
// are enciphered or deciphered where they lie, in a copy made untimed.
void CipherInPlace(benchmark::State& state, bool encipher) {
    const std::string& source = encipher ? Texts().plain : Texts().enciphered;
    const auto& texts = encipher ? Texts().plainTexts : Texts().encipheredTexts;
    std::string work(source.size(), '\0');
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), source.data(), source.size());
        state.ResumeTiming();
        char* at = work.data();
        for (const auto text : texts) {
            const std::span<char> piece(at, text.size());
            if (encipher)
                CifraInPlace(piece);
            else
                benchmark::DoNotOptimize(DecifraInPlace(piece));
            at += text.size();
        }
        benchmark::ClobberMemory();
    }
    if (work != (encipher ? Texts().enciphered : Texts().plain)) Problem(state, "the cipher in place differs");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

void BM_CifraInPlace(benchmark::State& state) { CipherInPlace(state, true); }
void BM_DecifraInPlace(benchmark::State& state) { CipherInPlace(state, false); }

// What bounds Cifra and Decifra as they are called: making a string of each
// text's length, and nothing else.
void BM_StringPerText(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto text : Texts().plainTexts) {
            std::string copy(text);
            benchmark::DoNotOptimize(copy);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Texts().plain.size()));
}

// Baseline: the same bytes in the same pieces, copied.
void BM_MemcpyTexts(benchmark::State& state) {
    const auto& texts = Texts().plainTexts;
    std::string out(Texts().plain.size(), '\0');
    for (auto _ : state) {
        char* to = out.data();
        for (const auto text : texts) {
            std::memcpy(to, text.data(), text.size());
            to += text.size();
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

// Baseline: one read of the whole file, finding its line ends.
void BM_ReadLineEnds(benchmark::State& state) {
    const std::size_t expected = Facts().lines;
    for (auto _ : state)
        if (ReadLineEnds(Bench().store) != expected) return Problem(state, "line count differs");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Facts().bytes));
}

void BM_FindLastRecord(benchmark::State& state) {
    const auto& facts = Facts();
    for (auto _ : state) {
        RecordMatch match;
        if (!FindRecord(Bench().store, facts.lastClass, facts.lastName, match).ok() || !match.line ||
            match.lineNo != facts.lastLineNo)
            return Problem(state, "the last record was not found");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * facts.bytes));
}

// The same record read alone at the place a listing noted, in the file
// the listing read: the part of showing it that is file work.
void BM_ReadLastRecordAt(benchmark::State& state) {
    const auto& facts = Facts();
    const auto stamp = StampOf(Bench().store);
    std::optional<LinePlace> place;
    RecordNames names;
    if (stamp && ListRecordNames(Bench().store, facts.lastClass, names).ok() && names.size() > 0)
        place = UnpackPlace(names.place(names.size() - 1));
    if (!place) return Problem(state, "the last record has no place");
    for (auto _ : state) {
        RecordMatch match;
        if (!ReadRecordAt(Bench().store, *stamp, *place, facts.lastClass, facts.lastName, match).ok() || !match.line ||
            match.lineNo != facts.lastLineNo)
            return Problem(state, "the last record was not read at its place");
    }
}

// The rewrites work on a copy of the data file in the scratch folder.
const std::string& WorkingCopy() {
    static const std::string path = [] {
        const std::string copy = Bench().scratch + "/Custa.dla";
        if (!CopyAndSync(Bench().store, copy)) std::fprintf(stderr, "cannot copy the data file\n");
        return copy;
    }();
    return path;
}

// The `count` lines from line `lineNo` on.
std::vector<std::string> LinesFrom(const std::string& path, std::size_t lineNo, std::size_t count) {
    std::vector<std::string> lines;
    std::size_t current = 0;
    Require(ForEachLine(path,
                        [&](std::string_view line) {
                            if (current++ >= lineNo) lines.emplace_back(line);
                            return lines.size() < count;
                        }),
            path);
    return lines;
}

// A field modification: field 1 of the last record, alternately set to two
// values of one length, so that the file keeps its size.
void BM_RewriteModify(benchmark::State& state) {
    const std::string& path = WorkingCopy();
    RecordMatch match;
    if (!FindRecord(path, Facts().lastClass, Facts().lastName, match).ok() || !match.line)
        return Problem(state, "the last record was not found");
    std::string current = *match.line;
    const auto split = SplitFields(current);
    if (split.size() != kFieldCount) return Problem(state, "the last record has not ten fields");
    Fields fields;
    for (int i = 0; i < kFieldCount; ++i) fields[i] = std::string(split[i]);
    std::array<std::string, 2> variants;
    for (int v = 0; v < 2; ++v) {
        fields[1] = Cifra(v == 0 ? "Valore cambiato A" : "Valore cambiato B");
        variants[v] = JoinFields(fields);
    }
    int next = 0;
    for (auto _ : state) {
        if (!RewriteRecordLine(path, current, variants[next]).ok())
            return Problem(state, "the field modification failed");
        current = variants[next];
        next = 1 - next;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Facts().bytes));
}

// A record deletion: the line in the middle of the file goes, one per
// iteration; the file loses a line each time, a few hundred bytes in all.
void BM_RewriteDelete(benchmark::State& state) {
    const std::string& path = WorkingCopy();
    const std::size_t lineNo = Facts().lines / 2;
    std::vector<std::string> ahead;
    std::size_t next = 0;
    for (auto _ : state) {
        if (next == ahead.size()) {
            state.PauseTiming();
            ahead = LinesFrom(path, lineNo, 64);
            next = 0;
            state.ResumeTiming();
            if (ahead.empty()) return Problem(state, "no line left to delete");
        }
        if (!RewriteRecordLine(path, ahead[next++], std::nullopt).ok())
            return Problem(state, "the record deletion failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Facts().bytes));
}

// Baseline: a copy of the file, flushed to disk.
void BM_CopyAndSync(benchmark::State& state) {
    const std::string copy = Bench().scratch + "/copy.dla";
    for (auto _ : state)
        if (!CopyAndSync(Bench().store, copy)) return Problem(state, "the copy failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Facts().bytes));
}

BENCHMARK(BM_MemcpyTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cifra)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decifra)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CifraInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecifraInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringPerText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLineEnds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindLastRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLastRecordAt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyAndSync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteModify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteDelete)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (const auto megabytes = TakeFlag(argc, argv, "cipher-mb"))
        cipherBytes = std::strtoull(megabytes->c_str(), nullptr, 10) << 20;
    if (!Setup(argc, argv)) return 1;
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::AddCustomContext("store", Bench().store);
    benchmark::AddCustomContext("store_bytes", std::to_string(Facts().bytes));
    std::size_t records = 0;
    for (std::size_t count : Facts().perClass) records += count;
    benchmark::AddCustomContext("store_records", std::to_string(records));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return HadProblems() ? 1 : 0;
}
