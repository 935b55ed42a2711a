/*
 * Checks on real files how a data file is read as lines that end at a CR, and how it is created,
 * appended to, rewritten and restored from its backup. The fixtures put raw bytes in a temporary
 * folder, run an operation and compare the bytes or lines that result. Where StateOf is compared,
 * the names and contents in the folder must match, so a backup or other file left behind fails the
 * test as well. A FileStamp taken when the file was read and passed to a later rewrite is what
 * lets that rewrite refuse a file changed in between.
 */
#include "storage/datafile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

#include "storage/filesystem.h"
#include "tests/support/faulty_filesystem.h"
#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

using arcavo::testing::PrintTo;  // the table cases below, by name

using testing::FileBytes;
using testing::FolderState;
using testing::JoinLines;
using testing::StateOf;
using testing::TempFolder;
using testing::WriteBytes;

class DataFileTest : public ::testing::Test {
protected:
    // Must stay declared before the two paths below: members are initialised in declaration order,
    // and both paths are built from it.
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    const std::string backup = folder.file("Custa.Bak");
    const std::vector<std::string> oldLines = {"header", "class", "record one", "record two"};
};

// A failed read is recorded as a test failure but does not stop the caller, which goes on with
// whatever lines were filled in.
std::vector<std::string> LinesOf(const std::string& path) {
    std::vector<std::string> lines;
    EXPECT_OK(ReadAllLines(path, lines));
    return lines;
}

TEST(BackupPath, ReplacesTheExtension) {
    EXPECT_EQ(BackupPath("/home/u/Custa.dla"), "/home/u/Custa.Bak");
    // The doubled slash has to come through as it is: the path is not normalised, only the
    // extension after the last dot changes.
    EXPECT_EQ(BackupPath("/base/A/B//Custa.dla"), "/base/A/B//Custa.Bak");
}

TEST_F(DataFileTest, EveryByteButCrSurvivesWritingAndReading) {
    std::string allBytes;
    // CR is left out because it ends a line and so cannot be part of one. The other 255 values
    // stay, NUL and LF among them.
    for (int code = 0; code < 256; ++code)
        if (code != '\r') allBytes += static_cast<char>(code);
    std::string reversed(allBytes.rbegin(), allBytes.rend());
    // The LFs sit where they could be taken for line ends. A line starting with LF gives CR LF LF
    // on disk, where only the first LF may be skipped; the line "\n" is stored as LF CR LF.
    const std::vector<std::string> lines = {allBytes, "\nstarts with LF", reversed, "\n", "ends with LF\n"};

    // Two lines go through creation and the other three through appending, so both ways of writing
    // must produce the same format.
    ASSERT_OK(CreateDataFile(data, {lines[0], lines[1]}));
    for (std::size_t i = 2; i < lines.size(); ++i) ASSERT_OK(AppendLine(data, lines[i]));

    EXPECT_EQ(FileBytes(data), JoinLines(lines));
    EXPECT_EQ(LinesOf(data), lines);
}

struct ReadCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

// A CR ends a line, and one LF straight after it is dropped; any other LF is content. In
// "a\r\r\nb\r\n" the first CR ends "a", the second ends an empty line and its LF is dropped, then
// comes "b". Bytes after the last CR still form a line, but an empty file has none.
const std::vector<ReadCase> kReadCases = {
    {"CrEndsALine", "a\rb\r", {"a", "b"}},
    {"LfAfterCrSkipped", "a\r\nb\r\n", {"a", "b"}},
    {"LoneLfKept", "a\nb\r\nc\n\r\n", {"a\nb", "c\n"}},
    {"OnlyOneLfSkipped", "a\r\n\nb\r\n", {"a", "\nb"}},
    {"CrCrLf", "a\r\r\nb\r\n", {"a", "", "b"}},
    {"LastLineWithoutCr", "a\r\nlast", {"a", "last"}},
    {"SingleLineWithoutCr", "only", {"only"}},
    {"EmptyFile", "", {}},
    {"EmptyLine", "\r\n", {""}},
    {"LfAtStartOfFile", "\nx\r\n", {"\nx"}},
};

class LineReading : public ::testing::TestWithParam<ReadCase> {
protected:
    TempFolder folder;
};

TEST_P(LineReading, FollowsTheLineRules) {
    const std::string path = folder.file("Custa.dla");
    WriteBytes(path, GetParam().bytes);
    EXPECT_EQ(LinesOf(path), GetParam().lines);
}

// Reads of a few bytes make every line cross the reader's buffer somewhere.
TEST_P(LineReading, FollowsTheLineRulesAcrossShortReads) {
    const std::string path = folder.file("Custa.dla");
    WriteBytes(path, GetParam().bytes);
    // With reads of 2 bytes, "a\r\nb\r\n" arrives as "a\r", "\nb", "\r\n": the reader must
    // remember across reads that an LF right after a CR is to be dropped.
    for (const std::size_t cap : {1, 2, 3, 5}) {
        testing::FaultyFileSystem fs;
        fs.capReads(cap);
        // Declared after fs, so it is destroyed first and does not outlive the file system it
        // refers to.
        ScopedFileSystem scoped(fs);
        EXPECT_EQ(LinesOf(path), GetParam().lines) << "reads of " << cap << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineReading, ::testing::ValuesIn(kReadCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(DataFileTest, LineEndsAtTheOneMebibyteBufferBoundary) {
    // Must equal the buffer size in the reader. If the two differ, the cases below still pass but
    // no longer meet the boundary. With 1048576 bytes, the x's of the first case fill offsets 0 to
    // 1048574, CR is at 1048575 and LF at 1048576.
    constexpr std::size_t kBuffer = 1 << 20;  // the reader's buffer
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        // CR the last byte of the first buffer, LF the first of the next.
        {std::string(kBuffer - 1, 'x') + "\r\ny\r\n", {std::string(kBuffer - 1, 'x'), "y"}},
        // CR the last byte of the buffer, a lone LF after the LF that is skipped.
        {std::string(kBuffer - 1, 'x') + "\r\n\ny\r\n", {std::string(kBuffer - 1, 'x'), "\ny"}},
        // CR LF split the other way: CR first in the next buffer.
        {std::string(kBuffer, 'x') + "\r\ny", {std::string(kBuffer, 'x'), "y"}},
        // A line that spans the boundary.
        {"a\r\n" + std::string(kBuffer, 'x') + "\r\nb", {"a", std::string(kBuffer, 'x'), "b"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        WriteBytes(data, cases[i].bytes);
        EXPECT_EQ(LinesOf(data), cases[i].lines) << "case " << i;
    }
}

TEST_F(DataFileTest, ForEachLineStopsWhenAsked) {
    WriteBytes(data, JoinLines(oldLines));
    std::vector<std::string> seen;
    FileStamp stamp;
    const auto firstTwo = [&](std::string_view line) {
        seen.emplace_back(line);
        // Returning false ends the reading: after "header" the size is 1 and it goes on, after
        // "class" it is 2 and it stops.
        return seen.size() < 2;
    };
    ASSERT_OK(ForEachLine(data, firstTwo, &stamp));
    EXPECT_EQ(seen, (std::vector<std::string>{"header", "class"}));
    // The stamp is filled in even though the reading stopped before the end of the file.
    EXPECT_EQ(StampOf(data), stamp);
    EXPECT_EQ(ReadFirstLine(data), "header");
}

TEST_F(DataFileTest, ReadingAFolderOrAMissingFileFailsCleanly) {
    for (const std::string& path : {folder.path(), data}) {
        bool called = false;
        // The assignment is intended: it records the call and returns true to ask for more lines.
        const Status status = ForEachLine(path, [&](std::string_view) { return called = true; });
        EXPECT_FALSE(status.ok()) << path;
        EXPECT_FALSE(called) << path;
        std::vector<std::string> lines = {"kept"};
        EXPECT_FALSE(ReadAllLines(path, lines).ok());
        // A failed read must leave the caller's vector as it was, not cleared.
        EXPECT_EQ(lines, std::vector<std::string>{"kept"});
        EXPECT_EQ(ReadFirstLine(path), std::nullopt);
    }
    EXPECT_EQ(StampOf(data), std::nullopt);
    WriteBytes(data, "");
    // An empty file has no first line, so it gives the same answer as a missing one; callers
    // cannot tell them apart by this result.
    EXPECT_EQ(ReadFirstLine(data), std::nullopt);
}

TEST_F(DataFileTest, CreateDataFileWritesOwnerOnlyCrLfLines) {
    // With the umask cleared, the mode checked below can only come from the creation itself. The
    // umask belongs to the whole process, so it is put back before the first ASSERT, which could
    // leave the test early.
    const mode_t previous = ::umask(0);
    const Status status = CreateDataFile(data, oldLines);
    ::umask(previous);
    ASSERT_OK(status);
    EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", JoinLines(oldLines)}}));
    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DataFileTest, CreateDataFileNeverReplacesAFile) {
    WriteBytes(data, "old bytes");
    const Status status = CreateDataFile(data, {"new"});
    EXPECT_EQ(status.failure, Failure::Exists);
    EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", "old bytes"}}));
}

TEST_F(DataFileTest, AppendLineAddsOneCrLfLine) {
    WriteBytes(data, JoinLines(oldLines));
    ASSERT_OK(AppendLine(data, "appended"));
    EXPECT_EQ(FileBytes(data), JoinLines(oldLines) + "appended\r\n");
}

TEST_F(DataFileTest, AppendLineToAMissingFileCreatesNothing) {
    EXPECT_EQ(AppendLine(data, "line").failure, Failure::Missing);
    EXPECT_TRUE(StateOf(folder.path()).empty());
}

TEST_F(DataFileTest, RewriteLeavesExactlyTheNewLinesWithTheOldModeAndNoBackup) {
    WriteBytes(data, JoinLines(oldLines));
    ::chmod(data.c_str(), 0644);
    // An empty line and bytes that are not valid UTF-8: lines are written as plain bytes, without
    // any conversion.
    const std::vector<std::string> newLines = {"header", "", "\xe9\xff\x80", "last"};
    const mode_t previous = ::umask(0);
    const Status status = Rewrite(data, newLines);
    ::umask(previous);
    ASSERT_OK(status);
    EXPECT_FALSE(status.keptOldBackup);
    EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", "header\r\n\r\n\xe9\xff\x80\r\nlast\r\n"}}));
    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    // 0644 differs from the 0600 a newly created data file gets, so this holds only if the old
    // file's mode was carried over.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(DataFileTest, RewriteToNoLinesLeavesAnEmptyFile) {
    WriteBytes(data, JoinLines(oldLines));
    ASSERT_OK(Rewrite(data, std::vector<std::string>{}));
    EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", ""}}));
}

TEST_F(DataFileTest, RewriteKeepsAnOlderBackupUntouched) {
    WriteBytes(data, JoinLines(oldLines));
    WriteBytes(backup, "left by an unfinished change\r\n");
    const Status status = Rewrite(data, std::vector<std::string>{"new"});
    ASSERT_OK(status);
    // Success alone does not tell the caller that an older backup is still there; this flag does.
    EXPECT_TRUE(status.keptOldBackup);
    EXPECT_EQ(StateOf(folder.path()),
              (FolderState{{"Custa.dla", "new\r\n"}, {"Custa.Bak", "left by an unfinished change\r\n"}}));
}

TEST_F(DataFileTest, RewriteRefusesAFileThatChangedSinceItWasRead) {
    WriteBytes(data, JoinLines(oldLines));
    const FileStamp read = *StampOf(data);

    // Another writer appended a line.
    ASSERT_OK(AppendLine(data, "by another program"));
    const std::string appended = FileBytes(data);
    // The append made the earlier stamp out of date. The refusal must come without touching the
    // file or leaving a backup.
    EXPECT_EQ(Rewrite(data, {"new"}, &read).failure, Failure::Stale);
    EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", appended}}));

    // Another writer replaced the file by one of the same bytes.
    const FileStamp second = *StampOf(data);
    // The same bytes under the same name, but in a different file: comparing size or content would
    // not notice the replacement, the stamp has to.
    WriteBytes(folder.file("other"), appended);
    ASSERT_EQ(Fs().rename(folder.file("other"), data), 0);
    EXPECT_EQ(Rewrite(data, {"new"}, &second).failure, Failure::Stale);
    EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", appended}}));

    // A stamp taken now is accepted, which shows that the refusals above came from the outdated
    // stamps and not from the file's state.
    const FileStamp current = *StampOf(data);
    EXPECT_OK(Rewrite(data, {"new"}, &current));
    EXPECT_EQ(FileBytes(data), "new\r\n");
}

TEST_F(DataFileTest, RewriteRefusesWhenTheFileChangesWhileTheNewOneIsWritten) {
    WriteBytes(data, JoinLines(oldLines));
    // A writer that does not keep to the lock, as a sync client would.
    const Status status = Rewrite(data, [&](LineSink& sink) {
        sink.add("new");
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the producer returns. No stamp was passed in, so Rewrite itself has to
        // notice the change before it replaces the file.
        std::ofstream(data, std::ios::binary | std::ios::app) << "by another program\r\n";
        return Status{};
    });
    EXPECT_EQ(status.failure, Failure::Stale);
    EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", JoinLines(oldLines) + "by another program\r\n"}}));
}

TEST_F(DataFileTest, RewriteKeepsTheFileWhenTheProducerFails) {
    WriteBytes(data, JoinLines(oldLines));
    const Status status = Rewrite(data, [](LineSink& sink) {
        sink.add("half");
        // The producer's failure is handed back as the result of Rewrite, and the line already
        // added must not reach the data file.
        return Status{Failure::Read, EIO};
    });
    EXPECT_EQ(status.failure, Failure::Read);
    EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", JoinLines(oldLines)}}));
}

TEST_F(DataFileTest, RewriteOfAMissingFileCreatesNothing) {
    EXPECT_EQ(Rewrite(data, {"new"}).failure, Failure::Missing);
    EXPECT_TRUE(StateOf(folder.path()).empty());
}

// Only the first line changes: every other byte, a line with every byte but
// CR and a long one among them, stays as it was, and no backup is left.
TEST_F(DataFileTest, RewriteHeaderReplacesTheFirstLineOnly) {
    std::string allBytes;
    for (int code = 0; code < 256; ++code)
        if (code != '\r') allBytes += static_cast<char>(code);
    // The old header is 36 bytes and the new one 10, so everything after it moves 26 bytes
    // forward. The third line, 3 MiB long, does not fit in a single 1 MiB buffer.
    std::vector<std::string> lines = {"old header\x1e" + std::string(25, 't'), allBytes, std::string(3 << 20, 'x'), "",
                                      "last"};
    WriteBytes(data, JoinLines(lines));
    ::chmod(data.c_str(), 0640);
    const Status status = RewriteHeader(data, "new header");
    ASSERT_OK(status);
    EXPECT_FALSE(status.keptOldBackup);
    lines[0] = "new header";
    EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", JoinLines(lines)}}));
    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(DataFileTest, RewriteHeaderBesideAnOlderBackupKeepsIt) {
    WriteBytes(data, JoinLines(oldLines));
    WriteBytes(backup, "left by an unfinished change\r\n");
    const Status status = RewriteHeader(data, "new header");
    ASSERT_OK(status);
    EXPECT_TRUE(status.keptOldBackup);
    EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", "new header\r\nclass\r\nrecord one\r\nrecord two\r\n"},
                                                   {"Custa.Bak", "left by an unfinished change\r\n"}}));
}

TEST_F(DataFileTest, RewriteHeaderRefusesAFileThatChangedSinceItWasRead) {
    WriteBytes(data, JoinLines(oldLines));
    const auto stamp = StampOf(data);
    ASSERT_TRUE(stamp);
    ASSERT_OK(AppendLine(data, "added meanwhile"));
    const std::string changed = FileBytes(data);
    EXPECT_EQ(RewriteHeader(data, "new header", &*stamp).failure, Failure::Stale);
    EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", changed}}));
    // Without a stamp, a missing file is still refused, and the header is not written to a new
    // file.
    EXPECT_EQ(RewriteHeader(folder.file("none.dla"), "new header").failure, Failure::Missing);
    EXPECT_FALSE(std::filesystem::exists(folder.file("none.dla")));
}

TEST_F(DataFileTest, RestoreBackupGivesTheDataFileItsNameBack) {
    WriteBytes(backup, "backup");
    ASSERT_OK(RestoreBackup(data));
    EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", "backup"}}));
    // The backup was renamed, not copied, so a second restore finds nothing to restore, although
    // the data file now exists.
    EXPECT_EQ(RestoreBackup(data).failure, Failure::Missing);
}

TEST_F(DataFileTest, RestoreBackupRefusesWhenBothExist) {
    WriteBytes(data, "data");
    WriteBytes(backup, "backup");
    // With both files present neither may be overwritten: the restore is refused and the choice is
    // left to the caller.
    EXPECT_EQ(RestoreBackup(data).failure, Failure::Exists);
    EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", "data"}, {"Custa.Bak", "backup"}}));
}

}  // namespace
}  // namespace arcavo
