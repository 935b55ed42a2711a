// Two machines change one store apart, each through the storage layer's own
// writers and with its own journal; the sync client then leaves one version
// as the data file and the other as a conflict copy, with both journals
// beside them. The merge must give the same records whichever version is
// which, and change nothing when run again.
#include "storage/merge.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "storage/cipher.h"
#include "storage/classlines.h"
#include "storage/dataformat.h"
#include "storage/recordlines.h"
#include "tests/support/faulty_filesystem.h"
#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFileSystem;
using testing::FileBytes;
using testing::JoinLines;
using testing::Op;
using testing::TempFolder;
using testing::WriteBytes;

// Each change runs under the id of the machine it stands for. The merges run under a third id, so
// what a merge does is attributed to neither side.
const std::string kMachineA = "aaaaaaaaaaaaaaaa";
const std::string kMachineB = "bbbbbbbbbbbbbbbb";
const std::string kMerger = "cccccccccccccccc";
const std::string kCopyName = "Custa.sync-conflict-20261225-011005-ABCDEFG.dla";
// Every class in these tests takes the same labels, so two class lines of the same name are equal
// byte for byte, on either machine.
const std::array<std::string, 9> kLabels = {"Marca", "Targa", "Anno", "", "", "", "", "", ""};

// Name and value are encoded separately, and the fields not set here stay empty. The same
// arguments must give the same bytes, since several tests look for a record by comparing whole
// lines.
std::string Record(int classNo, const std::string& name, const std::string& value) {
    Fields fields;
    fields[0] = Cifra(name);
    fields[1] = Cifra(value);
    return RecordLine(classNo, fields);
}

const std::vector<std::string> kBase = {
    HeaderLine("segreto", kCreationTag),
    Record(1, "Patente", "AB123"),
    Record(0, "Visa", "4111"),
    Record(2, "Mare", "2019"),
};

// One machine's change, made through the storage layer on its store.
using Change = std::function<void(const std::string& path)>;

// The lambda captures by value, because the table rows keep these changes long after the arguments
// are gone.
Change Append(int classNo, const std::string& name, const std::string& value) {
    return [=](const std::string& path) { ASSERT_OK(AppendLine(path, Record(classNo, name, value))); };
}

// Replaces the record of that name, or deletes it without a value.
Change Edit(int classNo, const std::string& name, std::optional<std::string> value) {
    return [=](const std::string& path) {
        RecordMatch match;
        // The search takes the name in its encoded form, as the line holds it, together with the
        // class number.
        ASSERT_OK(FindRecord(path, classNo, Cifra(name), match));
        // A failed assertion here returns from the lambda, so the empty optional is never
        // dereferenced below. It doesn't end the test that called the change.
        ASSERT_TRUE(match.line);
        // An empty replacement makes the rewrite drop the line instead of exchanging it.
        const auto replacement = value ? std::optional(Record(classNo, name, *value)) : std::nullopt;
        ASSERT_OK(RewriteRecordLine(path, *match.line, replacement));
    };
}

Change AddClass(const std::string& name) {
    return [=](const std::string& path) {
        std::vector<std::string> lines;
        ASSERT_OK(ReadAllLines(path, lines));
        const ClassLines classes = ScanClassLines(lines);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(classes.firstRecordLine), ClassLine(name, kLabels));
        ASSERT_OK(Rewrite(path, lines));
    };
}

// Deletes user class `classNo` with its records, the classes above it one
// number down, as the window's class deletion does.
Change DeleteClass(int classNo) {
    return [=](const std::string& path) {
        std::vector<std::string> lines, kept;
        ASSERT_OK(ReadAllLines(path, lines));
        const ClassLines classes = ScanClassLines(lines);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string line = lines[i];
            if (i == static_cast<std::size_t>(classNo - 2)) continue;
            // Only lines from here on begin with a class character. The class lines before them
            // must be copied as they are, because writing to their first character would damage
            // their text.
            if (i >= classes.firstRecordLine) {
                if (ClassNumber(line) == classNo) continue;
                // The number is the line's first character, so it can be replaced in place. After
                // deleting class 3, a record of class 4 becomes one of class 3, matching its class
                // line, which has moved up by one.
                if (ClassNumber(line) > classNo) line[0] = ClassChar(ClassNumber(line) - 1);
            }
            kept.push_back(line);
        }
        ASSERT_OK(Rewrite(path, kept));
    };
}

std::vector<std::string> WithClassAuto() {
    std::vector<std::string> lines = kBase;
    lines.insert(lines.begin() + 1, ClassLine("Auto", kLabels));
    lines.push_back(Record(3, "Fiat", "AA000"));
    return lines;
}

// The records of a store as "class name/record name/value", sorted: what
// the user sees, whatever the classes' numbers and the lines' order.
std::vector<std::string> Records(const std::string& path) {
    std::vector<std::string> lines;
    // A fatal assertion can't be used in a function that returns a value, so a failed read is
    // recorded and the function goes on.
    EXPECT_OK(ReadAllLines(path, lines));
    const ClassLines classes = ScanClassLines(lines);
    std::vector<std::string> records;
    for (std::size_t i = classes.firstRecordLine; i < lines.size(); ++i) {
        const auto fields = SplitFields(lines[i]);
        const int classNo = ClassNumber(lines[i]);
        std::string className = std::to_string(classNo);
        // Built-in classes appear by number, user classes by the name at the start of their class
        // line, up to the first separator. A record whose number has no class line makes at()
        // throw, which fails the test.
        if (classNo >= kBuiltinClasses) {
            const std::string& text = classes.templates.at(static_cast<std::size_t>(classNo - kBuiltinClasses));
            className = text.substr(0, text.find(RS));
        }
        // The first field still carries the class character in front of the encoded name, so it's
        // cut off before decoding.
        records.push_back(className + "/" + Decifra(fields[0].substr(1)) + "/" + Decifra(fields[1]));
    }
    // Sorting keeps duplicates, so a record merged in twice would show up as a difference.
    std::sort(records.begin(), records.end());
    return records;
}

struct Divergence {
    const char* name;
    std::vector<Change> onA;
    std::vector<Change> onB;
    std::vector<std::string> expected;  // the merged records
    // Holds for the merge of B into A only. The opposite merge brings in other changes, so its
    // counts aren't compared.
    MergeCounts copyB;                  // what B's copy brings into A's store
    // Stands last with a default, so that a row names a base only when it needs another one.
    std::vector<std::string> base = kBase;
};

// GoogleTest finds this by argument lookup and shows the case's name when a test fails.
void PrintTo(const Divergence& d, std::ostream* out) { *out << d.name; }

// Call diverge() first, then meet() once for each direction. The merges work in ab and ba, so a
// and b keep each machine's version untouched and both directions start from the same files.
class MergeFixture : public ::testing::Test {
protected:
    // Each machine's folder after its changes, with its journal.
    void diverge(const Divergence& d) {
        WriteBytes(a.file("Custa.dla"), JoinLines(d.base));
        WriteBytes(b.file("Custa.dla"), JoinLines(d.base));
        {
            // The block ends A's id before B's is set. B's lasts until the function returns, so
            // the tests can then set the merger's.
            const ScopedMachineId machine(kMachineA);
            for (const auto& change : d.onA) change(a.file("Custa.dla"));
        }
        // B's changes come later, by the clock as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        const ScopedMachineId machine(kMachineB);
        for (const auto& change : d.onB) change(b.file("Custa.dla"));
    }
    // What the sync client leaves: one version as the store, the other as
    // the conflict copy, and every journal.
    std::string meet(const TempFolder& into, const TempFolder& store, const TempFolder& copy) {
        fs::copy_file(store.file("Custa.dla"), into.file("Custa.dla"));
        fs::copy_file(copy.file("Custa.dla"), into.file(kCopyName));
        // Journals from both machines go along whichever version is the store. If both sides have
        // a journal of the same name, the first one copied, A's, stays; without skip_existing
        // copy_file would throw.
        for (const auto* side : {&a, &b})
            for (const auto& entry : fs::directory_iterator(side->path()))
                if (entry.path().extension() == ".journal")
                    fs::copy_file(entry.path(), into.file(entry.path().filename().string()),
                                  fs::copy_options::skip_existing);
        return into.file("Custa.dla");
    }
    TempFolder a, b, ab, ba;
};

// The fixture is kept apart from the parameter, so that a plain TEST_F can use diverge() and
// meet() too.
class Merge : public MergeFixture, public ::testing::WithParamInterface<Divergence> {};

TEST_P(Merge, GivesTheSameRecordsEitherWayAndChangesNothingTheSecondTime) {
    const Divergence& d = GetParam();
    diverge(d);
    const std::string intoA = meet(ab, a, b);
    const std::string intoB = meet(ba, b, a);
    const ScopedMachineId machine(kMerger);

    const MergeResult first = MergeCopy(intoA, ab.file(kCopyName));
    ASSERT_TRUE(first.plan.ok());
    ASSERT_OK(first.write);
    EXPECT_TRUE(first.copyRemoved);
    EXPECT_FALSE(fs::exists(ab.file(kCopyName)));
    EXPECT_EQ(Records(intoA), d.expected);
    // The counts tell what the copy changed in the store, not what B did. Where A deleted Visa and
    // B changed it, A's store no longer has the record, so B's version counts as added and not as
    // changed.
    EXPECT_EQ(first.plan.counts.added, d.copyB.added);
    EXPECT_EQ(first.plan.counts.changed, d.copyB.changed);
    EXPECT_EQ(first.plan.counts.deleted, d.copyB.deleted);
    EXPECT_EQ(first.plan.counts.keptBoth, d.copyB.keptBoth);
    EXPECT_EQ(first.plan.counts.classesAdded, d.copyB.classesAdded);

    ASSERT_OK(MergeCopy(intoB, ba.file(kCopyName)).write);
    // Only the records are compared between the two directions: class numbers and the order of
    // lines may depend on which version was the store.
    EXPECT_EQ(Records(intoB), d.expected);

    // The same copy once more: nothing changes, not even the order of lines.
    const std::string merged = FileBytes(intoA);
    // The first merge removed the copy, so the name is free again, and b still holds B's version
    // as it was. The copy must go this time too, although nothing in it changes the store.
    fs::copy_file(b.file("Custa.dla"), ab.file(kCopyName));
    const MergeResult again = MergeCopy(intoA, ab.file(kCopyName));
    EXPECT_FALSE(again.plan.changesStore);
    EXPECT_TRUE(again.copyRemoved);
    EXPECT_EQ(FileBytes(intoA), merged);
}

// The numbers in each row follow the order of MergeCounts: added, changed, deleted, kept both,
// classes added come first. In AddsOnBothSides B appended Amex and Monti, so added is 2; A's
// Passaporto is already in the store and isn't counted. In ClassDeletedInTheStore only Amex
// counts, because Fiat, still in B's copy, must not come back.
INSTANTIATE_TEST_SUITE_P(
    Rules, Merge,
    ::testing::Values(
        Divergence{"AddsOnBothSides",
                   {Append(1, "Passaporto", "YA1")},
                   {Append(0, "Amex", "3782"), Append(2, "Monti", "2020")},
                   {"0/Amex/3782", "0/Visa/4111", "1/Passaporto/YA1", "1/Patente/AB123", "2/Mare/2019", "2/Monti/2020"},
                   {2, 0, 0, 0, 0, 0}},
        Divergence{"DeleteOnOneSide",
                   {Append(1, "Passaporto", "YA1")},
                   {Edit(0, "Visa", std::nullopt)},
                   {"1/Passaporto/YA1", "1/Patente/AB123", "2/Mare/2019"},
                   {0, 0, 1, 0, 0, 0}},
        Divergence{"DeleteOnTheOtherSide",
                   {Edit(2, "Mare", std::nullopt)},
                   {Append(2, "Monti", "2020")},
                   {"0/Visa/4111", "1/Patente/AB123", "2/Monti/2020"},
                   {1, 0, 0, 0, 0, 0}},
        Divergence{"ChangeOnOneSide",
                   {},
                   {Edit(0, "Visa", "5555")},
                   {"0/Visa/5555", "1/Patente/AB123", "2/Mare/2019"},
                   {0, 1, 0, 0, 0, 0}},
        Divergence{"ChangesOfDifferentRecords",
                   {Edit(1, "Patente", "CD456")},
                   {Edit(0, "Visa", "5555")},
                   {"0/Visa/5555", "1/Patente/CD456", "2/Mare/2019"},
                   {0, 1, 0, 0, 0, 0}},
        Divergence{"ChangeOnBothSides",
                   {Edit(0, "Visa", "1111")},
                   {Edit(0, "Visa", "2222")},
                   // B changed it last: its version keeps the name.
                   {"0/Visa (copia in conflitto)/1111", "0/Visa/2222", "1/Patente/AB123", "2/Mare/2019"},
                   {0, 0, 0, 1, 0, 0}},
        Divergence{"ChangeOnOneSideDeleteOnTheOther",
                   {Edit(0, "Visa", std::nullopt)},
                   {Edit(0, "Visa", "2222")},
                   {"0/Visa/2222", "1/Patente/AB123", "2/Mare/2019"},
                   {1, 0, 0, 0, 0, 0}},
        Divergence{"DeletedOnOneSideAddedAgainLaterOnTheOther",
                   {Edit(0, "Visa", std::nullopt)},
                   {Edit(0, "Visa", std::nullopt), Append(0, "Visa", "4111")},
                   {"0/Visa/4111", "1/Patente/AB123", "2/Mare/2019"},
                   {1, 0, 0, 0, 0, 0}},
        Divergence{"ClassesCreatedOnBothSidesAreRenumbered",
                   {AddClass("Auto"), Append(3, "Fiat", "AA000")},
                   {AddClass("Casa"), Append(3, "Mutuo", "2030")},
                   {"0/Visa/4111", "1/Patente/AB123", "2/Mare/2019", "Auto/Fiat/AA000", "Casa/Mutuo/2030"},
                   {1, 0, 0, 0, 1, 0}},
        Divergence{"ClassDeletedInTheStore",
                   {DeleteClass(3)},
                   {Append(0, "Amex", "3782")},
                   {"0/Amex/3782", "0/Visa/4111", "1/Patente/AB123", "2/Mare/2019"},
                   {1, 0, 0, 0, 0, 0},
                   WithClassAuto()},
        Divergence{"ClassDeletedInTheCopy",
                   {Append(0, "Amex", "3782")},
                   {DeleteClass(3)},
                   {"0/Amex/3782", "0/Visa/4111", "1/Patente/AB123", "2/Mare/2019"},
                   {0, 0, 1, 0, 0, 1},
                   WithClassAuto()},
        Divergence{"ARecordAddedToAClassTheOtherSideDeletedKeepsIt",
                   {DeleteClass(3)},
                   {Append(3, "Panda", "BB111")},
                   {"0/Visa/4111", "1/Patente/AB123", "2/Mare/2019", "Auto/Panda/BB111"},
                   {1, 0, 0, 0, 1, 0},
                   WithClassAuto()},
        Divergence{"TheSameClassCreatedOnBothSidesIsOne",
                   {AddClass("Auto"), Append(3, "Fiat", "AA000")},
                   {AddClass("Casa"), AddClass("Auto"), Append(4, "Panda", "BB111")},
                   {"0/Visa/4111", "1/Patente/AB123", "2/Mare/2019", "Auto/Fiat/AA000", "Auto/Panda/BB111"},
                   {1, 0, 0, 0, 1, 0}}));

// Records() hides class numbers, so this test reads the lines themselves. Panda is written as
// class 4 in B's copy and must arrive as class 3, or it would end up under Casa. The expected
// records and counts stay empty, as nothing here reads them.
TEST_F(MergeFixture, TheCopysRecordsTakeTheStoresNumberOfTheirClass) {
    diverge({"",
             {AddClass("Auto"), Append(3, "Fiat", "AA000")},
             {AddClass("Casa"), AddClass("Auto"), Append(4, "Panda", "BB111")},
             {},
             {}});
    const std::string intoA = meet(ab, a, b);
    const ScopedMachineId machine(kMerger);
    ASSERT_OK(MergeCopy(intoA, ab.file(kCopyName)).write);
    std::vector<std::string> lines;
    ASSERT_OK(ReadAllLines(intoA, lines));
    // Auto is class 3 in A's store, 4 in B's copy; Casa comes after it.
    EXPECT_EQ(lines[1], ClassLine("Auto", kLabels));
    EXPECT_EQ(lines[2], ClassLine("Casa", kLabels));
    // Searched for anywhere in the file, since the place of the merged record isn't part of what
    // is tested.
    EXPECT_NE(std::find(lines.begin(), lines.end(), Record(3, "Panda", "BB111")), lines.end());
}

// Store and copy are written here as plain bytes, with no changes made through the storage layer.
// By default the copy has one record more than the store, Amex; several tests replace it with
// their own.
class MergeRefusals : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(store, JoinLines(kBase));
        std::vector<std::string> other = kBase;
        other.push_back(Record(0, "Amex", "3782"));
        WriteBytes(copy, JoinLines(other));
    }
    // Must be declared before the two paths, whose initializers use it: members are initialized in
    // order of declaration.
    TempFolder folder;
    const std::string store = folder.file("Custa.dla");
    const std::string copy = folder.file(kCopyName);
    const ScopedMachineId machine{kMerger};
};

TEST_F(MergeRefusals, ACopyWithAnotherPasswordIsMergedOnlyWithTheUsersWord) {
    std::vector<std::string> other = kBase;
    other[0] = HeaderLine("altro", kChangeTag);
    other.push_back(Record(0, "Amex", "3782"));
    WriteBytes(copy, JoinLines(other));
    // Without the option the merge stops at the plan: the store stays the same byte for byte and
    // the copy remains for the user to decide on.
    const MergeResult refused = MergeCopy(store, copy);
    EXPECT_EQ(refused.plan.refusal, MergeRefusal::DifferentPassword);
    EXPECT_EQ(FileBytes(store), JoinLines(kBase));
    EXPECT_TRUE(fs::exists(copy));

    const MergeResult merged = MergeCopy(store, copy, {.allowDifferentPassword = true});
    ASSERT_OK(merged.write);
    EXPECT_TRUE(merged.copyRemoved);
    std::vector<std::string> expected = kBase;  // the store keeps its own password
    // Amex goes to the end and the header is still the store's, so the whole file can be compared,
    // not just its records.
    expected.push_back(Record(0, "Amex", "3782"));
    EXPECT_EQ(FileBytes(store), JoinLines(expected));
}

TEST_F(MergeRefusals, MoreThanSevenUserClassesAreRefused) {
    std::vector<std::string> mine = kBase, theirs = kBase;
    // Four classes on each side, with no name in common, would make eight. Each file alone is
    // within the limit; only the union exceeds it. Inserting at 1 + i keeps them in order between
    // the header and the records.
    for (int i = 0; i < 4; ++i) {
        mine.insert(mine.begin() + 1 + i, ClassLine("Mia " + std::to_string(i), kLabels));
        theirs.insert(theirs.begin() + 1 + i, ClassLine("Sua " + std::to_string(i), kLabels));
    }
    WriteBytes(store, JoinLines(mine));
    WriteBytes(copy, JoinLines(theirs));
    const MergeResult result = MergeCopy(store, copy);
    EXPECT_EQ(result.plan.refusal, MergeRefusal::TooManyClasses);
    EXPECT_EQ(FileBytes(store), JoinLines(mine));
    EXPECT_TRUE(fs::exists(copy));
}

TEST_F(MergeRefusals, TheCopyStaysWhenTheStoreCannotBeWritten) {
    // SetUp runs once for all three failures, so each round relies on the one before having left
    // both files as they were, which the checks at its end establish.
    for (const Op op : {Op::Write, Op::Fsync, Op::Rename}) {
        SCOPED_TRACE(testing::OpName(op));
        FaultyFileSystem faulty(op, 1, ENOSPC);
        MergeResult result;
        {
            // The faulty file system is in place only during the merge, so the checks below read
            // through the normal one.
            const ScopedFileSystem scoped(faulty);
            result = MergeCopy(store, copy);
        }
        // Shows that the merge did reach this operation, and so that the failure below is the
        // injected one.
        EXPECT_TRUE(faulty.fired());
        EXPECT_FALSE(result.write.ok());
        EXPECT_FALSE(result.copyRemoved);
        EXPECT_EQ(FileBytes(store), JoinLines(kBase));
        EXPECT_TRUE(fs::exists(copy));
    }
}

TEST_F(MergeRefusals, ACopyWithALineTheMergeCannotPlaceIsKept) {
    std::vector<std::string> other = kBase;
    other.push_back(Record(0, "Amex", "3782"));
    // A class character and a name, but no separator to end the field. The merge must count such a
    // line instead of guessing where it belongs.
    other.push_back("]" + Cifra("no closing separator"));
    WriteBytes(copy, JoinLines(other));
    const MergeResult result = MergeCopy(store, copy);
    ASSERT_OK(result.write);
    EXPECT_EQ(result.plan.unplaced, 1u);
    EXPECT_TRUE(result.verified);
    // The write succeeded and was verified, yet removing the copy would lose the one line that
    // isn't in the store.
    EXPECT_FALSE(result.copyRemoved);
    EXPECT_TRUE(fs::exists(copy));
}

TEST_F(MergeRefusals, TheDryRunWritesNothing) {
    const std::string before = FileBytes(store);
    // The plan finds the same single addition, Amex, that a merge would write, but leaves both
    // files alone.
    const MergePlan plan = PlanMerge(store, copy);
    EXPECT_TRUE(plan.changesStore);
    EXPECT_EQ(plan.counts.added, 1u);
    EXPECT_EQ(FileBytes(store), before);
    EXPECT_TRUE(fs::exists(copy));
}

TEST(CopyDifference, CountsRecordsOnlyInTheCopyAndRecordsThatDiffer) {
    TempFolder folder;
    WriteBytes(folder.file("Custa.dla"), JoinLines(kBase));
    // Patente is equal, Visa has another value, and Amex and Monti are missing from the store,
    // which gives 2 only in the copy and 1 that differs. Mare, which only the store has, counts in
    // neither number.
    std::vector<std::string> other = {kBase[0], Record(1, "Patente", "AB123"), Record(0, "Visa", "9999"),
                                      Record(0, "Amex", "3782"), Record(2, "Monti", "2020")};
    WriteBytes(folder.file(kCopyName), JoinLines(other));
    const CopyDifference difference = CompareCopy(folder.file("Custa.dla"), folder.file(kCopyName));
    ASSERT_OK(difference.read);
    EXPECT_TRUE(difference.samePassword);
    EXPECT_EQ(difference.onlyInCopy, 2u);
    EXPECT_EQ(difference.differ, 1u);
}

}  // namespace
}  // namespace arcavo
