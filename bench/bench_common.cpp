/*
 * Prepares the data file that the benchmarks measure, gathers facts about it in one scan, and
 * supplies plain system-call loops as baselines. Setup has to succeed first: it fills the shared
 * record of paths that Bench, Facts and RemoveScratch read. A wrong result goes through Problem
 * into a flag that outlives the single benchmark, so that main can turn it into the exit status.
 */
#include "bench/bench_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "storage/cipher.h"
#include "storage/datafile.h"
#include "storage/dataformat.h"

namespace arcavo::bench {

namespace {

constexpr std::size_t kChunk = 1 << 20;

BenchSetup setup;
bool problems = false;

// Closes the descriptor on every return path. Copying is deleted because two owners would close
// the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// One write may take fewer bytes than asked, so the loop goes on from where it stopped. A result
// of 0 counts as failure, else the loop could spin.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::optional<std::string> TakeFlag(int& argc, char** argv, std::string_view name) {
    // The "=" belongs to the prefix, so "--store" without a value does not match.
    const std::string prefix = "--" + std::string(name) + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) != 0) continue;
        std::string value = argv[i] + prefix.size();
        // Closes the gap, so that later parsers don't meet the flag: with argc 4 and i 1, slots 2
        // and 3 move to 1 and 2, and argc becomes 3.
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        return value;
    }
    return std::nullopt;
}

bool Setup(int& argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/arcavo-bench-XXXXXX";
    // mkdtemp writes the name it chose over the X's, so pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return false;
    }
    setup.scratch = pattern;
    std::atexit(RemoveScratch);

    // Both flags are taken before either is used: --records is removed from the arguments even
    // when --store overrides it.
    const auto store = TakeFlag(argc, argv, "store");
    const auto records = TakeFlag(argc, argv, "records");
    if (store) {
        setup.store = *store;
        if (::access(setup.store.c_str(), R_OK) != 0) {
            std::fprintf(stderr, "cannot read the data file %s\n", setup.store.c_str());
            return false;
        }
        return true;
    }
    setup.store = setup.scratch + "/store.dla";
    const std::size_t count = records ? std::strtoull(records->c_str(), nullptr, 10) : 2000;
    if (!MakeStore(count, setup.store)) {
        std::fprintf(stderr, "cannot write a data file in %s\n", setup.scratch.c_str());
        return false;
    }
    return true;
}

const BenchSetup& Bench() { return setup; }

void RemoveScratch() {
    // A second call does nothing, which lets a program clean up early although the exit handler
    // runs too.
    if (setup.scratch.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(setup.scratch, ignored);
    setup.scratch.clear();
}

void Require(const Status& status, std::string_view what) {
    if (status.ok()) return;
    std::fprintf(stderr, "%.*s: failure %d, errno %d\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(status.failure), status.error);
    std::exit(1);
}

const StoreFacts& Facts() {
    static const StoreFacts facts = [] {
        StoreFacts made;
        Require(ForEachLine(setup.store,
                            [&](std::string_view line) {
                                // The first line is the header: counted, but never taken for a
                                // record.
                                if (made.lines++ == 0 || !IsRecordLine(line)) return true;
                                const int classNo = ClassNumber(line);
                                ++made.perClass[static_cast<std::size_t>(classNo)];
                                made.lastClass = classNo;
                                made.lastName = std::string(RecordNameField(line));
                                // The count already includes this line, so the number is
                                // zero-based: a record on the third line gets 2.
                                made.lastLineNo = made.lines - 1;
                                made.lastLine = std::string(line);
                                if (classNo == 0) made.classZeroNames.push_back(Decifra(RecordNameField(line)));
                                return true;
                            }),
                setup.store);
        if (const auto stamp = StampOf(setup.store)) made.bytes = static_cast<std::uint64_t>(stamp->size);
        return made;
    }();
    return facts;
}

void Problem(benchmark::State& state, const char* what) {
    problems = true;
    state.SkipWithError(what);
}

bool HadProblems() { return problems; }

std::size_t ReadLineEnds(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return 0;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    std::size_t lines = 0;
    for (ssize_t got; (got = ::read(fd.get(), buffer.get(), kChunk)) > 0;) {
        const char* p = buffer.get();
        const char* end = p + got;
        // After a CR in the last byte, p equals end and the empty search returns null, ending the
        // loop.
        while ((p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p))))) {
            ++lines;
            ++p;
        }
    }
    return lines;
}

bool CopyAndSync(const std::string& from, const std::string& to) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (in.get() < 0 || out.get() < 0) return false;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    ssize_t got;
    while ((got = ::read(in.get(), buffer.get(), kChunk)) > 0)
        if (!WriteAll(out.get(), buffer.get(), static_cast<std::size_t>(got))) return false;
    // read gives 0 at the end of the file but -1 on an error, so a copy cut short is not reported
    // as done.
    return got == 0 && ::fsync(out.get()) == 0;
}

bool LinkOrCopy(const std::string& from, const std::string& to) {
    std::error_code error;
    // link fails when the target name exists, so the old file goes first.
    std::filesystem::remove(to, error);
    if (::link(from.c_str(), to.c_str()) == 0) return true;
    return std::filesystem::copy_file(from, to, error);
}

}  // namespace arcavo::bench
