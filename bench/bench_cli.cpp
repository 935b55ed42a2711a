// arcavo-cli's check and export of a whole store against reading the file
// plus deciphering every field, the least work either can do.
#include <fcntl.h>
#include <unistd.h>

#include <QIODevice>

#include <cstring>
#include <memory>
#include <numeric>

#include "bench/bench_common.h"
#include "cli/check.h"
#include "cli/export.h"
#include "storage/cipher.h"

namespace arcavo::bench {
namespace {

constexpr std::size_t kChunk = 1 << 20;

// Takes what it is given and keeps only the count.
class Discard : public QIODevice {
public:
    Discard() { open(QIODevice::WriteOnly); }
    qint64 written = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override {
        written += size;
        return size;
    }
};

std::size_t Records() {
    const auto& perClass = Facts().perClass;
    return std::accumulate(perClass.begin(), perClass.end(), std::size_t{0});
}

// Baseline: the file read once in large pieces, and every text between two
// separators deciphered where it lies (a field cut by a piece's end is
// deciphered in two parts, at the same cost).
void BM_ReadAndDecipherFields(benchmark::State& state) {
    std::size_t fields = 0;
    for (auto _ : state) {
        const int fd = ::open(Bench().store.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return Problem(state, "the data file cannot be opened");
        const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
        fields = 0;
        for (ssize_t got; (got = ::read(fd, buffer.get(), kChunk)) > 0;) {
            char* p = buffer.get();
            char* const end = p + got;
            while (p < end) {
                char* q = p;
                while (q < end && *q != RS && *q != '\r' && *q != '\n') ++q;
                DecifraInPlace(std::span<char>(p, static_cast<std::size_t>(q - p)));
                fields += *q == RS;
                p = q + 1;
            }
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
    }
    if (fields < Records() * kFieldCount) return Problem(state, "fewer fields than records hold");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Facts().bytes));
}

void BM_CheckStore(benchmark::State& state) {
    for (auto _ : state) {
        const cli::CheckReport report = cli::CheckStore(Bench().store);
        const auto& perClass = report.recordsPerClass;
        if (!report.whole() || std::accumulate(perClass.begin(), perClass.end(), std::size_t{0}) != Records())
            return Problem(state, "check found damage or miscounted the records");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Facts().bytes));
}

// The export's own work: what it writes is counted and dropped, so that the
// output disk does not enter the figure.
void Export(benchmark::State& state, cli::ExportFormat format) {
    const cli::Catalogue catalogue = cli::LoadCatalogue(Bench().store);
    for (auto _ : state) {
        Discard out;
        cli::ExportCounts counts;
        const Status status = cli::ExportStore(
            Bench().store, catalogue, format, out, [](const std::string&) {}, counts);
        if (!status.ok() || counts.records != Records() || out.written == 0)
            return Problem(state, "the export did not write every record");
        state.counters["output_mib"] = static_cast<double>(out.written) / (1 << 20);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Facts().bytes));
}
void BM_ExportKeePassXml(benchmark::State& state) { Export(state, cli::ExportFormat::KeePassXml); }
void BM_ExportCsv(benchmark::State& state) { Export(state, cli::ExportFormat::Csv); }

BENCHMARK(BM_ReadAndDecipherFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportKeePassXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace arcavo::bench

int main(int argc, char** argv) {
    using namespace arcavo::bench;
    benchmark::Initialize(&argc, argv);
    if (!Setup(argc, argv)) return 1;
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::AddCustomContext("store", Bench().store);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return HadProblems() ? 1 : 0;
}
