// Every writer is run once per file-system call it makes, with that one call
// failing. Whatever fails, the folder must hold the whole old content or the
// whole new content: never a mix, never a shortened file, no stray file.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "storage/datafile.h"
#include "storage/filesystem.h"
#include "storage/recordlines.h"
#include "tests/support/faulty_filesystem.h"
#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

using arcavo::testing::PrintTo;  // the table cases below, by name

using testing::FaultyFileSystem;
using testing::FolderState;
using testing::JoinLines;
using testing::Op;
using testing::StateOf;
using testing::TempFolder;
using testing::WriteBytes;

const std::vector<std::string> kOldLines = {"old header", "class", "record one", "record two"};
const std::vector<std::string> kNewLines = {"new header", "class", "record one changed"};

// Lines long enough that reading and writing them takes several calls.
std::vector<std::string> BigLines(char fill, std::size_t count) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) lines.push_back(std::to_string(i) + std::string(100000, fill));
    return lines;
}

// The folder before the writer runs: the data file's and the backup's bytes, when there.
struct Scenario {
    const char* name;
    std::optional<std::string> data;
    std::optional<std::string> backup;
    std::function<Status(const std::string& dataPath)> run;
    // The file there (data file, else backup) has a user attribute, which the new one must take.
    bool attribute = false;

    void setUp(const TempFolder& folder) const {
        if (data) WriteBytes(folder.file("Custa.dla"), *data);
        if (backup) WriteBytes(folder.file("Custa.Bak"), *backup);
        const std::string file = folder.file(data ? "Custa.dla" : "Custa.Bak");
        if (attribute)
            if (const std::string problem = testing::GiveAttribute(file, "user.arcavo", "nota"); !problem.empty())
                throw std::runtime_error(problem);
    }
};

const std::string kOld = JoinLines(kOldLines);
const std::string kBigOld = JoinLines(BigLines('o', 15));

const std::vector<Scenario> kScenarios = {
    {"Rewrite",
     kOld,
     {},
     [](const std::string& path) {
         const auto stamp = StampOf(path);
         return Rewrite(path, kNewLines, stamp ? &*stamp : nullptr);
     }},
    {"RewriteWithAttribute", kOld, {}, [](const std::string& path) { return Rewrite(path, kNewLines); }, true},
    {"RewriteBesideOldBackup", kOld, "older backup\r\n",
     [](const std::string& path) { return Rewrite(path, kNewLines); }},
    {"RewriteBig", kBigOld, {}, [](const std::string& path) { return Rewrite(path, BigLines('n', 25)); }},
    {"RewriteRecordLine",
     kBigOld,
     {},
     [](const std::string& path) { return RewriteRecordLine(path, BigLines('o', 4)[3], "replacement"); }},
    {"AppendLine", kOld, {}, [](const std::string& path) { return AppendLine(path, "appended record"); }},
    {"CreateDataFile", {}, {}, [](const std::string& path) { return CreateDataFile(path, kNewLines); }},
    {"CreateBigDataFile", {}, {}, [](const std::string& path) { return CreateDataFile(path, BigLines('n', 25)); }},
    {"RewriteHeader", kBigOld, {}, [](const std::string& path) { return RewriteHeader(path, "new header"); }},
    {"RewriteHeaderBesideOldBackup", kOld, "older backup\r\n",
     [](const std::string& path) { return RewriteHeader(path, "new header"); }},
    {"RewriteHeaderWithAttribute",
     kOld,
     {},
     [](const std::string& path) { return RewriteHeader(path, "new header"); },
     true},
};

const std::vector<Op> kOps = {Op::Open,         Op::Read,        Op::Write,           Op::Fsync,
                              Op::Close,        Op::Rename,      Op::RenameNoReplace, Op::Link,
                              Op::Unlink,       Op::Lock,        Op::ListFolder,      Op::ListAttributes,
                              Op::GetAttribute, Op::SetAttribute};

std::string Names(const FolderState& state) {
    std::string names;
    for (const auto& [name, bytes] : state) names += name + " (" + std::to_string(bytes.size()) + " bytes) ";
    return names;
}

// When only the removal of a name failed after success: the new content is in
// place, and whatever else is left is a copy of old content.
bool NewContentWithOldLeftovers(const FolderState& state, const FolderState& before, const FolderState& after) {
    for (const auto& [name, bytes] : after) {
        const auto it = state.find(name);
        if (it == state.end() || it->second != bytes) return false;
    }
    for (const auto& [name, bytes] : state) {
        if (after.contains(name)) continue;
        bool old = false;
        for (const auto& [oldName, oldBytes] : before) old = old || oldBytes == bytes;
        if (!old) return false;
    }
    return true;
}

class Writer : public ::testing::TestWithParam<Scenario> {};

// The new content is on disk before it takes the data file's name.
TEST_P(Writer, FlushesBeforeTakingTheName) {
    TempFolder folder;
    GetParam().setUp(folder);
    FaultyFileSystem counter;
    {
        ScopedFileSystem scoped(counter);
        ASSERT_OK(GetParam().run(folder.file("Custa.dla")));
    }
    const auto& log = counter.log();
    const auto fsync = std::find(log.begin(), log.end(), Op::Fsync);
    const auto rename =
        std::find_if(log.begin(), log.end(), [](Op op) { return op == Op::Rename || op == Op::RenameNoReplace; });
    EXPECT_NE(fsync, log.end());
    EXPECT_LT(fsync - log.begin(), rename - log.begin());
    EXPECT_EQ(std::find(fsync, log.end(), Op::Write), log.end()) << "a write after the flush";
}

INSTANTIATE_TEST_SUITE_P(Writers, Writer, ::testing::ValuesIn(kScenarios),
                         [](const auto& test) { return std::string(test.param.name); });

class FailingCall : public ::testing::TestWithParam<std::tuple<Scenario, Op>> {};

TEST_P(FailingCall, LeavesTheOldOrTheNewContent) {
    const auto& [scenario, op] = GetParam();

    // A run without faults: the new content, and how often `op` is called.
    FolderState before;
    FolderState after;
    int count = 0;
    {
        TempFolder folder;
        scenario.setUp(folder);
        before = StateOf(folder.path());
        FaultyFileSystem counter;
        ScopedFileSystem scoped(counter);
        ASSERT_OK(scenario.run(folder.file("Custa.dla")));
        count = counter.calls(op);
        after = StateOf(folder.path());
    }
    ASSERT_NE(before, after);

    for (const int error : {ENOSPC, EACCES, EIO}) {
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE(std::string(OpName(op)) + " call " + std::to_string(n) + " fails with " +
                         std::to_string(error));
            TempFolder folder;
            scenario.setUp(folder);
            FaultyFileSystem faulty(op, n, error);
            Status status;
            {
                ScopedFileSystem scoped(faulty);
                status = scenario.run(folder.file("Custa.dla"));
            }
            ASSERT_TRUE(faulty.fired());
            const FolderState state = StateOf(folder.path());
            const bool old = state == before;
            const bool whole = old || state == after ||
                               (op == Op::Unlink && status.ok() && NewContentWithOldLeftovers(state, before, after));
            EXPECT_TRUE(whole) << "folder holds " << Names(state);
            if (old) {
                EXPECT_FALSE(status.ok());
                EXPECT_EQ(status.error, error);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, FailingCall,
                         ::testing::Combine(::testing::ValuesIn(kScenarios), ::testing::ValuesIn(kOps)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_" + OpName(std::get<1>(test.param));
                         });

// Once the appended line is flushed a failing close cannot undo it; calling
// the append a failure would make the user save the record again.
TEST(AppendLineClose, FailingCloseAfterTheFlushStillCountsAsSaved) {
    TempFolder folder;
    const std::string path = folder.path() + "/Custa.dla";
    WriteBytes(path, "header\r\n");
    FaultyFileSystem faulty(Op::Close, 1, EIO);
    Status status;
    {
        ScopedFileSystem scoped(faulty);
        status = AppendLine(path, "record");
    }
    EXPECT_TRUE(faulty.fired());
    EXPECT_OK(status);
    EXPECT_EQ(testing::FileBytes(path), "header\r\nrecord\r\n");
}

}  // namespace
}  // namespace arcavo
