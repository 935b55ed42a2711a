// What a hostile user can put in the data file's place: a FIFO, which makes
// a plain open wait for a writer forever, and a link to a device that never
// ends. Every reader refuses them at once; the lone-backup recovery leaves
// them where they are. A regression hangs: the alarm ends the test instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/classlines.h"
#include "storage/datafile.h"
#include "storage/linebuffer.h"
#include "storage/locate.h"
#include "storage/recordlines.h"
#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

using arcavo::testing::PrintTo;  // the table cases below, by name

using testing::TempFolder;
using testing::WriteBytes;

enum class Special { Fifo, FifoWithWriter, LinkToDevZero, LinkToFifo };

struct SpecialCase {
    const char* name;
    Special kind;
};

class SpecialFileTest : public ::testing::TestWithParam<SpecialCase> {
protected:
    void SetUp() override { ::alarm(20); }
    void TearDown() override {
        ::alarm(0);
        if (writer_ >= 0) ::close(writer_);
    }
    // Puts the special file under `path`.
    void make(const std::string& path) {
        switch (GetParam().kind) {
        case Special::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
        case Special::FifoWithWriter:
            // Someone holds the other end and writes forever.
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            writer_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
            ASSERT_GE(writer_, 0);
            ASSERT_GT(::write(writer_, "x", 1), 0);
            break;
        case Special::LinkToDevZero: std::filesystem::create_symlink("/dev/zero", path); break;
        case Special::LinkToFifo:
            ASSERT_EQ(::mkfifo((path + "-fifo").c_str(), 0600), 0);
            std::filesystem::create_symlink(path + "-fifo", path);
            break;
        }
    }
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    int writer_ = -1;
};

TEST_P(SpecialFileTest, EveryReaderRefusesItAtOnce) {
    make(data);
    const std::vector<std::pair<const char*, std::function<Status()>>> readers = {
        {"ForEachLine", [&] { return ForEachLine(data, [](std::string_view) { return true; }); }},
        {"ReadAllLines into strings",
         [&] {
             std::vector<std::string> lines;
             return ReadAllLines(data, lines);
         }},
        {"ReadAllLines into a LineBuffer",
         [&] {
             LineBuffer lines;
             return ReadAllLines(data, lines);
         }},
        {"ScanClassLines",
         [&] {
             ClassLines classes;
             return ScanClassLines(data, classes);
         }},
        {"ListRecordNames",
         [&] {
             RecordNames names;
             return ListRecordNames(data, 0, names);
         }},
    };
    for (const auto& [name, read] : readers) {
        const Status status = read();
        EXPECT_EQ(status.failure, Failure::NotAFile) << name;
    }
    EXPECT_FALSE(ReadFirstLine(data));
    // A rewrite, which streams the file as it is now, writes nothing.
    EXPECT_FALSE(RewriteRecordLine(data, "x", std::nullopt).ok());
    std::vector<std::string> left;
    // The writers' hidden lock file may stay beside the data file; nothing else.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (!entry.path().filename().string().starts_with('.')) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {"Custa.dla"};
    if (GetParam().kind == Special::LinkToFifo) expected.push_back("Custa.dla-fifo");
    EXPECT_EQ(left, expected);
}

// The backup of an unfinished password change is given back its name only
// when it is a regular file.
TEST_P(SpecialFileTest, LoneBackupIsNotRenamed) {
    TempFolder base;
    make(folder.file("Custa.Bak"));
    const DataFileSearch search = FindDataFile(folder.path(), base.path() + "/");
    EXPECT_TRUE(search.restored.empty());
    EXPECT_EQ(search.unrestored, std::vector<std::string>{folder.file("Custa.Bak")});
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(data)));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(folder.file("Custa.Bak"))));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFileTest,
                         ::testing::Values(SpecialCase{"Fifo", Special::Fifo},
                                           SpecialCase{"FifoWithWriter", Special::FifoWithWriter},
                                           SpecialCase{"LinkToDevZero", Special::LinkToDevZero},
                                           SpecialCase{"LinkToFifo", Special::LinkToFifo}),
                         [](const auto& row) { return std::string(row.param.name); });

// A regular file behind a link is read as before.
TEST(RegularFileBehindALink, IsRead) {
    TempFolder folder;
    WriteBytes(folder.file("real"), "header\r\nline\r\n");
    std::filesystem::create_symlink(folder.file("real"), folder.file("Custa.dla"));
    LineBuffer lines;
    ASSERT_OK(ReadAllLines(folder.file("Custa.dla"), lines));
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), (std::vector<std::string>{"header", "line"}));
}

}  // namespace
}  // namespace arcavo
