#include "storage/journal.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "storage/cipher.h"
#include "storage/classlines.h"
#include "storage/dataformat.h"
#include "storage/recordlines.h"
#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

using testing::FileBytes;
using testing::JoinLines;
using testing::TempFolder;
using testing::WriteBytes;

const std::string kMachine = "0123456789abcdef";

// The lines of bytes the program wrote, each ended by CR LF.
std::vector<std::string> LinesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(bytes.substr(at, end - at));
    return lines;
}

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
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    std::vector<JournalEvent> events() {
        std::vector<JournalEvent> read;
        if (!std::filesystem::exists(JournalPath(path, kMachine))) return read;  // nothing noted yet
        EXPECT_OK(ReadJournal(JournalPath(path, kMachine), read));
        return read;
    }
    TempFolder folder;
    const std::string path = folder.file("Custa.dla");
    const ScopedMachineId machine{kMachine};
};

TEST_F(Journal, EachWriterNotesWhatItAddedReplacedAndRemoved) {
    const std::string amex = Record(0, "Amex", "9876");
    const std::string amexNew = Record(0, "Amex", "5555");
    ASSERT_OK(AppendLine(path, amex));
    ASSERT_OK(RewriteRecordLine(path, amex, amexNew));
    ASSERT_OK(RewriteRecordLine(path, Record(0, "Visa", "1234"), std::nullopt));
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
    ASSERT_OK(AppendLine(path, Record(0, "Amex", "9876")));
    const std::string journal = JournalPath(path, kMachine);
    const std::string bytes = FileBytes(journal);
    ASSERT_FALSE(bytes.empty());
    for (const std::string& secret : {Cifra("Amex"), Cifra("9876"), std::string("Amex"), std::string("9876")})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    EXPECT_EQ(JournalPaths(path), std::vector<std::string>{journal});
#ifndef _WIN32  // Windows has no mode bits: its access list is checked in tests/windows
    struct stat st {};
    ASSERT_EQ(::stat(journal.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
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
    for (int round = 0; round < 20; ++round) ASSERT_OK(WriteJournalEvents(path, burst));
    EXPECT_LT(std::filesystem::file_size(JournalPath(path, kMachine)), 2u * kJournalCompactAt);
    // An event past its time counts for nothing and is dropped.
    ASSERT_OK(WriteJournalEvents(path, {{NowMs() - kJournalKeepMs - 1000, JournalOp::Removed, 42, 0}}));
    EXPECT_EQ(ReadLineHistory(path, NowMs()).find(42), nullptr);
    const LineHistory history = ReadLineHistory(path, NowMs());
    ASSERT_NE(history.find(id(one)), nullptr);
    EXPECT_FALSE(history.removed(id(one)));  // the last event put "one" back in place
    EXPECT_TRUE(history.removed(id(two)));
}

TEST_F(Journal, IsCompactedOnlyOnceItHasDoubledSinceTheLastTime) {
    // Distinct lines: compaction keeps every one, so the journal cannot shrink.
    std::vector<JournalEvent> many;
    for (LineId id = 1; many.size() * 40 < 2 * static_cast<std::size_t>(kJournalCompactAt); id += 2)
        many.push_back({NowMs(), JournalOp::Removed, id, 0});
    ASSERT_OK(WriteJournalEvents(path, many));
    const std::string journal = JournalPath(path, kMachine);
    const std::string compacted = FileBytes(journal);
    // A compaction writes the journal anew with its size in the first line;
    // an append leaves every byte there was.
    ASSERT_OK(WriteJournalEvents(path, {{NowMs(), JournalOp::Added, 2, 0}}));
    const std::string appended = FileBytes(journal);
    ASSERT_GT(appended.size(), compacted.size());
    EXPECT_EQ(appended.substr(0, compacted.size()), compacted);
    EXPECT_EQ(appended.find("\r\n", compacted.size()), appended.size() - 2);  // one line more
    EXPECT_TRUE(ReadLineHistory(path, NowMs()).removed(many.back().id));
}

#ifndef _WIN32  // Windows describes every file as this user's
TEST_F(Journal, AJournalOfAnotherUserCountsForNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root (as in CI)";
    ASSERT_OK(WriteJournalEvents(path, {{NowMs(), JournalOp::Removed, 42, 0}}));
    EXPECT_TRUE(ReadLineHistory(path, NowMs()).removed(42));
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(JournalPath(path, kMachine).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    EXPECT_FALSE(ReadLineHistory(path, NowMs()).removed(42));
    EXPECT_TRUE(JournalPaths(path).empty());
}
#endif

// A class created is journalled without comparing the files: what it notes
// must be what the comparison would find, and a refused creation notes nothing.
TEST_F(Journal, AClassCreatedNotesWhatAComparisonFinds) {
    const std::string header = HeaderLine("segreto", kCreationTag);
    const std::vector<std::string> before{header,
                                          ClassLine("Auto", {}),
                                          Record(0, "Visa", "1"),
                                          Record(3, "Fiat", "2"),
                                          "una riga rovinata",
                                          Record(5, "Senza classe", "3")};
    const std::string newClass = ClassLine("Casa", {});
    const auto eventsOf = [](const std::string& journal) {
        std::vector<JournalEvent> read;
        EXPECT_OK(ReadJournal(journal, read));
        std::multiset<std::pair<JournalOp, LineId>> found;
        for (const auto& e : read) found.insert({e.op, e.id});
        return found;
    };
    WriteBytes(path, JoinLines(before));
    std::filesystem::remove(JournalPath(path, kMachine));
    bool recordsOfNewClass = true;
    ASSERT_OK(RewriteAddingClass(path, ScanClassLines(before), newClass, recordsOfNewClass));
    EXPECT_FALSE(recordsOfNewClass);
    // The same change, found by comparing the files.
    const std::string compared = folder.file("Confronto.dla");
    WriteBytes(compared, JoinLines(before));
    std::filesystem::permissions(compared, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_OK(Rewrite(compared, LinesOf(FileBytes(path))));
    EXPECT_EQ(FileBytes(compared), FileBytes(path));
    EXPECT_EQ(eventsOf(JournalPath(path, kMachine)), eventsOf(JournalPath(compared, kMachine)));
    EXPECT_EQ(eventsOf(JournalPath(path, kMachine)).size(), 1u);

    // A record already bearing the new class's number: refused, nothing noted.
    const std::string journal = FileBytes(JournalPath(path, kMachine));
    const std::string withOrphan = JoinLines({header, ClassLine("Auto", {}), Record(4, "Orfano", "4")});
    WriteBytes(path, withOrphan);
    const ClassLines classes = ScanClassLines(LinesOf(withOrphan));
    EXPECT_EQ(RewriteAddingClass(path, classes, newClass, recordsOfNewClass).failure, Failure::Stale);
    EXPECT_TRUE(recordsOfNewClass);
    EXPECT_EQ(FileBytes(path), withOrphan);
    EXPECT_EQ(FileBytes(JournalPath(path, kMachine)), journal);
}

// A class change compares every line of a large file, the new ones a batch
// at a time: a line many times in the file keeps its count across batches,
// one copy fewer is its removal and one more its addition.
TEST_F(Journal, ALineManyTimesOverKeepsItsCountInAClassChange) {
    const std::string a = Record(0, "A", "1");
    const std::string header = HeaderLine("segreto", kCreationTag), auto_ = ClassLine("Auto", {});
    LineIdentifier identifier;
    identifier.take(header);
    const LineId idAuto = identifier.take(auto_).id, idA = identifier.take(a).id;
    for (const int change : {-1, +1}) {
        SCOPED_TRACE(change);
        std::filesystem::remove(JournalPath(path, kMachine));
        std::vector<std::string> before{header};
        before.insert(before.end(), 300000, a);
        WriteBytes(path, JoinLines(before));
        std::vector<std::string> after{header, auto_};
        after.insert(after.end(), static_cast<std::size_t>(300000 + change), a);
        ASSERT_OK(Rewrite(path, after));
        std::multiset<LineId> removed, added;
        for (const auto& e : events()) (e.op == JournalOp::Added ? added : removed).insert(e.id);
        EXPECT_EQ(removed, change < 0 ? std::multiset<LineId>{idA} : std::multiset<LineId>{});
        const std::multiset<LineId> expectedAdded =
            change < 0 ? std::multiset<LineId>{idAuto} : std::multiset<LineId>{idA, idAuto};
        EXPECT_EQ(added, expectedAdded);
    }
}

// Journals are compared across machines and kept across versions: a line's
// identity must never change. Lengths around the 8-byte steps, both seeds
// in use (none for class lines, a class key for records).
TEST(LineIdentity, IsTheSameOnEveryMachineAndInEveryVersion) {
    struct Case {
        std::size_t length;
        std::uint64_t seed;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {0, 0x0ULL, 0x93d1691c072c9829ULL},
        {1, 0x0ULL, 0xbe6370bed8da6978ULL},
        {7, 0x0ULL, 0x114e4f2f4147b92dULL},
        {8, 0x0ULL, 0xe4296a874cc6c2c1ULL},
        {9, 0x0ULL, 0x0e77b235b973908fULL},
        {15, 0x0ULL, 0x963d37570f2fae73ULL},
        {16, 0x0ULL, 0x3eddfdc44f8dfed9ULL},
        {17, 0x0ULL, 0x87d803733fe862a8ULL},
        {40, 0x0ULL, 0xa2f70320d348f795ULL},
        {0, 0x436c6173734b6579ULL, 0xe4beb788e1fbaf50ULL},
        {1, 0x436c6173734b6579ULL, 0x982a9bb5f4a7bc29ULL},
        {7, 0x436c6173734b6579ULL, 0x0a45cb4837d0dac1ULL},
        {8, 0x436c6173734b6579ULL, 0x2ebdb42a71b666e2ULL},
        {9, 0x436c6173734b6579ULL, 0xa18ee2c4fc5b0565ULL},
        {15, 0x436c6173734b6579ULL, 0x31492ccc41022f90ULL},
        {16, 0x436c6173734b6579ULL, 0xce76e14df5c33f2aULL},
        {17, 0x436c6173734b6579ULL, 0xdd29406bdf1b3c4cULL},
        {40, 0x436c6173734b6579ULL, 0x7dcd4ac367074e5dULL},
    };
    // Bytes above 0x7f too: a char's sign must not reach the hash.
    std::string text;
    for (int i = 0; i < 40; ++i) text += static_cast<char>(0x20 + (i * 37) % 0xdf);
    for (const Case& c : cases)
        EXPECT_EQ(Hash64(std::string_view(text).substr(0, c.length), c.seed), c.hash)
            << c.length << " bytes, seed " << c.seed;
}

// What a rewrite journals, found from the bytes that changed or, when a
// class line changed, from every line: each row's removed and added lines.
struct RewriteCase {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> after;
    std::vector<std::string> removed;  // lines of `before`
    std::vector<std::string> added;    // lines of `after`
};

void PrintTo(const RewriteCase& c, std::ostream* out) { *out << c.name; }

const std::string kH = HeaderLine("segreto", kCreationTag);
const std::string kAuto = ClassLine("Auto", {});
const std::string kCasa = ClassLine("Casa", {});
const std::string kA = Record(0, "A", "1"), kB = Record(0, "B", "2"), kC = Record(1, "C", "3");
const std::string kBnew = Record(0, "B", "22");

class RewriteJournal : public Journal, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(RewriteJournal, NotesTheLinesThatWentAndCame) {
    const RewriteCase& c = GetParam();
    WriteBytes(path, JoinLines(c.before));
    ASSERT_OK(Rewrite(path, c.after));
    // Identities as each side's own class lines give them.
    const auto ids = [](const std::vector<std::string>& file, const std::vector<std::string>& lines) {
        LineIdentifier identifier;
        std::map<std::string, LineId> of;
        for (const auto& line : file) of[line] = identifier.take(line).id;
        std::multiset<LineId> set;
        for (const auto& line : lines) set.insert(of.at(line));
        return set;
    };
    std::multiset<LineId> removed, added;
    const auto got = events();
    for (const auto& e : got) {
        if (e.op == JournalOp::Removed || e.op == JournalOp::Replaced) removed.insert(e.id);
        if (e.op == JournalOp::Added) added.insert(e.id);
        if (e.op == JournalOp::Replaced) added.insert(e.replacement);
    }
    EXPECT_EQ(removed, ids(c.before, c.removed));
    EXPECT_EQ(added, ids(c.after, c.added));
    const bool replacement =
        c.removed.size() == 1 && c.added.size() == 1 && IsRecordLine(c.removed[0]) && IsRecordLine(c.added[0]);
    EXPECT_EQ(!got.empty() && got[0].op == JournalOp::Replaced, replacement);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RewriteJournal,
    ::testing::Values(RewriteCase{"ChangeInTheMiddle", {kH, kA, kB, kC}, {kH, kA, kBnew, kC}, {kB}, {kBnew}},
                      RewriteCase{"ChangeOfTheFirst", {kH, kB, kA, kC}, {kH, kBnew, kA, kC}, {kB}, {kBnew}},
                      RewriteCase{"ChangeOfTheLast", {kH, kA, kC, kB}, {kH, kA, kC, kBnew}, {kB}, {kBnew}},
                      RewriteCase{"DeletionOfTheLast", {kH, kA, kB}, {kH, kA}, {kB}, {}},
                      RewriteCase{"DeletionOfOneOfTwoAlike", {kH, kA, kA, kB}, {kH, kA, kB}, {kA}, {}},
                      RewriteCase{"DeletionOfTheOnlyRecord", {kH, kA}, {kH}, {kA}, {}},
                      RewriteCase{"NothingChanged", {kH, kA, kB}, {kH, kA, kB}, {}, {}},
                      RewriteCase{"ClassCreated", {kH, kA, kB}, {kH, kAuto, kA, kB}, {}, {kAuto}},
                      // The new file's records start where the old one's class line was.
                      RewriteCase{"TheOnlyClassDeleted",
                                  {kH, kAuto, kA, Record(3, "Fiat", "x")},
                                  {kH, kA},
                                  {kAuto, Record(3, "Fiat", "x")},
                                  {}},
                      // Casa's record moves from class 4 to 3 and stays the same record.
                      RewriteCase{"ClassDeleted",
                                  {kH, kAuto, kCasa, kA, Record(3, "Fiat", "x"), Record(4, "Mutuo", "y")},
                                  {kH, kCasa, kA, Record(3, "Mutuo", "y")},
                                  {kAuto, Record(3, "Fiat", "x")},
                                  {}},
                      RewriteCase{"ClassDeletedWithRecordsAmongOthers",
                                  {kH, kAuto, kCasa, kA, Record(3, "Fiat", "x"), kB, Record(4, "Mutuo", "y"),
                                   Record(3, "Fiat", "x"), Record(3, "Fiat", "z")},
                                  {kH, kCasa, kA, kB, Record(3, "Mutuo", "y")},
                                  {kAuto, Record(3, "Fiat", "x"), Record(3, "Fiat", "z")},
                                  {}},
                      // Neither is the old records in order less some: every line is compared.
                      RewriteCase{"ClassCreatedAndRecordsReordered", {kH, kA, kB}, {kH, kAuto, kB, kA}, {}, {kAuto}},
                      RewriteCase{"ClassCreatedAndARecordAdded", {kH, kA}, {kH, kAuto, kA, kB}, {}, {kAuto, kB}},
                      RewriteCase{"ClassReplacedAndARecordChanged",
                                  {kH, kAuto, kA, kB},
                                  {kH, kCasa, kA, kBnew},
                                  {kAuto, kB},
                                  {kCasa, kBnew}}));

}  // namespace
}  // namespace arcavo
