#include "storage/journal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "storage/cipher.h"
#include "storage/dataformat.h"
#include "storage/recordlines.h"
#include "tests/support/files.h"

namespace arcavo {
namespace {

using testing::FileBytes;
using testing::JoinLines;
using testing::TempFolder;
using testing::WriteBytes;

const std::string kMachine = "0123456789abcdef";

std::string Record(int classNo, const std::string& name, const std::string& pin) {
    Fields fields;
    fields[0] = Cifra(name);
    fields[7] = Cifra(pin);
    return RecordLine(classNo, fields);
}

class Journal : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(path, JoinLines({HeaderLine("segreto", kCreationTag), Record(0, "Visa", "1234")}));
        ::chmod(path.c_str(), 0600);
    }
    std::vector<JournalEvent> events() {
        std::vector<JournalEvent> read;
        EXPECT_TRUE(ReadJournal(JournalPath(path, kMachine), read).ok());
        return read;
    }
    TempFolder folder;
    const std::string path = folder.file("Custa.dla");
    const ScopedMachineId machine{kMachine};
};

TEST_F(Journal, EachWriterNotesWhatItAddedReplacedAndRemoved) {
    const std::string amex = Record(0, "Amex", "9876");
    const std::string amexNew = Record(0, "Amex", "5555");
    ASSERT_TRUE(AppendLine(path, amex).ok());
    ASSERT_TRUE(RewriteRecordLine(path, 2, amex, amexNew).ok());
    ASSERT_TRUE(RewriteRecordLine(path, 1, Record(0, "Visa", "1234"), std::nullopt).ok());
    LineIdentifier classes;
    classes.take("header");
    const auto id = [&](const std::string& line) { return LineIdentifier::RecordId(line, classes.classKey(0)); };
    const auto got = events();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].op, JournalOp::Added);
    EXPECT_EQ(got[0].id, id(amex));
    EXPECT_EQ(got[1].op, JournalOp::Replaced);
    EXPECT_EQ(got[1].id, id(amex));
    EXPECT_EQ(got[1].replacement, id(amexNew));
    EXPECT_EQ(got[2].op, JournalOp::Removed);
    EXPECT_EQ(got[2].id, id(Record(0, "Visa", "1234")));
    EXPECT_LE(got[0].timeMs, got[2].timeMs);
}

TEST_F(Journal, HoldsNoTextOfARecordAndOnlyItsOwnerReadsIt) {
    ASSERT_TRUE(AppendLine(path, Record(0, "Amex", "9876")).ok());
    const std::string journal = JournalPath(path, kMachine);
    const std::string bytes = FileBytes(journal);
    ASSERT_FALSE(bytes.empty());
    for (const std::string& secret : {Cifra("Amex"), Cifra("9876"), std::string("Amex"), std::string("9876")})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    struct stat st {};
    ASSERT_EQ(::stat(journal.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(JournalPaths(path), std::vector<std::string>{journal});
}

TEST_F(Journal, ARecordKeepsItsIdentityWhenItsClassChangesNumber) {
    LineIdentifier before, after;
    for (const std::string& line : {HeaderLine("p", kCreationTag), ClassLine("Auto", {}), ClassLine("Casa", {})})
        before.take(line);
    for (const std::string& line : {HeaderLine("p", kCreationTag), ClassLine("Casa", {})}) after.take(line);
    const auto in = before.take(Record(4, "Mutuo", "1"));
    const auto out = after.take(Record(3, "Mutuo", "1"));
    EXPECT_EQ(in.kind, LineKind::Record);
    EXPECT_EQ(in.id, out.id);
    EXPECT_NE(in.id, before.take(Record(3, "Mutuo", "1")).id);  // another class: another record
}

TEST_F(Journal, StaysBoundedHowEverManyChangesAreMade) {
    // The same two versions of one record, again and again: compaction keeps
    // the latest word on each.
    const std::string one = Record(0, "Amex", "1111");
    const std::string two = Record(0, "Amex", "2222");
    const auto id = [](const std::string& line) {
        LineIdentifier classes;
        classes.take("header");
        return LineIdentifier::RecordId(line, classes.classKey(0));
    };
    std::vector<JournalEvent> burst;
    for (int i = 0; i < 2000; ++i)
        burst.push_back({NowMs(), JournalOp::Replaced, id(i % 2 ? two : one), id(i % 2 ? one : two)});
    for (int round = 0; round < 20; ++round) ASSERT_TRUE(WriteJournalEvents(path, burst).ok());
    EXPECT_LT(std::filesystem::file_size(JournalPath(path, kMachine)), 2u * kJournalCompactAt);
    // An event past its time counts for nothing and is dropped.
    ASSERT_TRUE(WriteJournalEvents(path, {{NowMs() - kJournalKeepMs - 1000, JournalOp::Removed, 42, 0}}).ok());
    EXPECT_EQ(ReadLineHistory(path, NowMs()).find(42), nullptr);
    const LineHistory history = ReadLineHistory(path, NowMs());
    ASSERT_NE(history.find(id(one)), nullptr);
    EXPECT_FALSE(history.removed(id(one)));  // the last event put "one" back in place
    EXPECT_TRUE(history.removed(id(two)));
}

}  // namespace
}  // namespace arcavo
