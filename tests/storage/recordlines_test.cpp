#include "storage/recordlines.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "storage/cipher.h"
#include "storage/dataformat.h"
#include "storage/record_order.h"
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

const std::array<std::string, 9> kLabels = {"Uno", "Due", "Tre", "Quattro", "Cinque", "Sei", "Sette", "Otto", "Nove"};
// A 41-character template: the class line starts with byte 92, the class character of class 2.
const std::array<std::string, 9> kShortLabels = {"Via", "Tel", "Cap", "Uno", "Due", "Id", "Pa", "Cf", "Nr"};

std::string Record(int classNo, const std::string& name, const std::string& note = "nota") {
    Fields fields;
    fields[0] = Cifra(name);
    fields[9] = Cifra(note);
    return RecordLine(classNo, fields);
}

std::vector<std::string> Listed(const RecordNames& names) {
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < names.size(); ++i) listed.emplace_back(names.at(i));
    return listed;
}

class RecordLinesTest : public ::testing::Test {
protected:
    void write(const std::vector<std::string>& lines) { WriteBytes(path, JoinLines(lines)); }

    TempFolder folder;
    const std::string path = folder.file("Custa.dla");
};

TEST_F(RecordLinesTest, ListsTheNamesOfTheChosenClassInFileOrder) {
    const std::string rs(1, RS);
    write({
        Record(2, "header look-alike"),  // line 0 is the header whatever it holds
        ClassLine("Alfa", kShortLabels),
        Record(0, "Visa"),
        Record(2, "Mare"),
        Record(3, "Fiat"),
        "\\" + Cifra("no closing separator"),
        "",
        Record(2, ""),
        Record(2, "Monti"),
        "\\" + Cifra("damaged") + rs + "x",
    });
    ASSERT_EQ(static_cast<unsigned char>(ClassLine("Alfa", kShortLabels).front()), 92);

    RecordNames names;
    ASSERT_OK(ListRecordNames(path, 2, names));
    EXPECT_EQ(Listed(names), (std::vector<std::string>{"Mare", "", "Monti"}));

    RecordNames cards;
    ASSERT_OK(ListRecordNames(path, 0, cards));
    EXPECT_EQ(Listed(cards), std::vector<std::string>{"Visa"});

    RecordNames none;
    ASSERT_OK(ListRecordNames(path, 9, none));
    EXPECT_EQ(none.size(), 0u);
}

// A sorted list keeps its names where they were read and its order apart:
// every edit by row must reach the row's own name and place, whichever
// entry holds it. Checked against a plain list of the same rows.
TEST(RecordNamesRows, EditsByRowReachTheRowsNameAndPlace) {
    using Row = std::pair<std::string, PackedPlace>;
    const std::vector<std::string> inFileOrder = {"zeta", "Mare", "alfa", "Mare", "", "beta", "Monti", "alfa", "Eco"};
    RecordNames names;
    for (std::size_t i = 0; i < inFileOrder.size(); ++i) ASSERT_TRUE(names.add(inFileOrder[i], PackPlace(i * 10, i)));
    SortRecordNames(names);
    std::vector<Row> expected;
    for (std::size_t row = 0; row < names.size(); ++row) expected.emplace_back(names.at(row), names.place(row));
    ASSERT_EQ(expected.front(), Row("", PackPlace(40, 4)));
    ASSERT_EQ(expected[1], Row("alfa", PackPlace(20, 2)));  // equal names in file order
    ASSERT_EQ(expected[2], Row("alfa", PackPlace(70, 7)));

    const auto rowsOf = [](const RecordNames& list) {
        std::vector<Row> rows;
        for (std::size_t row = 0; row < list.size(); ++row) rows.emplace_back(list.at(row), list.place(row));
        return rows;
    };
    struct Edit {
        const char* what;
        std::function<void(RecordNames&)> onList;
        std::function<void(std::vector<Row>&)> onRows;
    };
    const auto at = [](std::vector<Row>& rows, std::size_t row) {
        return rows.begin() + static_cast<std::ptrdiff_t>(row);
    };
    const std::vector<Edit> edits = {
        {"insert in the middle", [](RecordNames& l) { ASSERT_TRUE(l.insert(4, "gamma", PackPlace(500, 50))); },
         [&](std::vector<Row>& r) { r.insert(at(r, 4), Row("gamma", PackPlace(500, 50))); }},
        {"insert first, without a place", [](RecordNames& l) { ASSERT_TRUE(l.insert(0, "a")); },
         [&](std::vector<Row>& r) { r.insert(r.begin(), Row("a", kNoPlace)); }},
        {"add last", [](RecordNames& l) { ASSERT_TRUE(l.add("zz", PackPlace(600, 60))); },
         [](std::vector<Row>& r) { r.emplace_back("zz", PackPlace(600, 60)); }},
        {"rename longer", [](RecordNames& l) { ASSERT_TRUE(l.rename(3, "alfa romeo")); },
         [](std::vector<Row>& r) { r[3].first = "alfa romeo"; }},
        {"rename shorter", [](RecordNames& l) { ASSERT_TRUE(l.rename(7, "M")); },
         [](std::vector<Row>& r) { r[7].first = "M"; }},
        {"rename to empty", [](RecordNames& l) { ASSERT_TRUE(l.rename(2, "")); },
         [](std::vector<Row>& r) { r[2].first = ""; }},
        {"new place", [](RecordNames& l) { l.setPlace(5, PackPlace(999, 99)); },
         [](std::vector<Row>& r) { r[5].second = PackPlace(999, 99); }},
        {"erase one", [](RecordNames& l) { l.erase(6, 1); }, [&](std::vector<Row>& r) { r.erase(at(r, 6)); }},
        {"erase rows whose entries lie apart", [](RecordNames& l) { l.erase(1, 4); },
         [&](std::vector<Row>& r) { r.erase(at(r, 1), at(r, 5)); }},
        {"insert after the erasures", [](RecordNames& l) { ASSERT_TRUE(l.insert(2, "delta", PackPlace(700, 70))); },
         [&](std::vector<Row>& r) { r.insert(at(r, 2), Row("delta", PackPlace(700, 70))); }},
        {"erase the last", [](RecordNames& l) { l.erase(l.size() - 1, 1); }, [](std::vector<Row>& r) { r.pop_back(); }},
        {"erase all", [](RecordNames& l) { l.erase(0, l.size()); }, [](std::vector<Row>& r) { r.clear(); }},
        {"add to the emptied list", [](RecordNames& l) { ASSERT_TRUE(l.add("solo", PackPlace(1, 1))); },
         [](std::vector<Row>& r) { r.emplace_back("solo", PackPlace(1, 1)); }},
    };
    for (const Edit& edit : edits) {
        edit.onList(names);
        edit.onRows(expected);
        ASSERT_EQ(rowsOf(names), expected) << edit.what;
    }
}

TEST_F(RecordLinesTest, ListingAMissingFileFails) {
    RecordNames names;
    EXPECT_FALSE(ListRecordNames(path, 0, names).ok());
    EXPECT_EQ(names.size(), 0u);
}

struct FindCase {
    const char* name;
    int classNo;
    std::string plainName;
    std::optional<std::size_t> lineNo;
};

// "x" enciphers to the single byte 127, which lines 1 to 4 hold elsewhere.
const std::vector<std::string> kFindLines = {
    Record(2, "x", "header"),  // line 0 is the header whatever it holds
    Record(2, "xy"),           // name field starts with the enciphered "x"
    Record(2, "ax"),           // name field holds byte 127 further on
    Record(2, "Mare", "x"),    // a later field holds the enciphered "x"
    Record(3, "x"),            // the same name in another class
    Record(2, "x", "first"),   // the record
    Record(2, "Mare"),         // a second "Mare"
    Record(2, "x", "second"),  // a second "x"
    Record(0, "Visa"),         // the last line
};

class FindRecordTable : public RecordLinesTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindRecordTable, FindsTheFirstLineOfTheClassWithThatName) {
    write(kFindLines);
    RecordMatch match;
    FileStamp stamp;
    ASSERT_OK(FindRecord(path, GetParam().classNo, Cifra(GetParam().plainName), match, &stamp));
    EXPECT_EQ(stamp, StampOf(path));
    if (!GetParam().lineNo) {
        EXPECT_EQ(match.line, std::nullopt);
        EXPECT_EQ(match.lastLineRead, static_cast<long long>(kFindLines.size()) - 1);
        return;
    }
    ASSERT_TRUE(match.line.has_value());
    EXPECT_EQ(match.lineNo, *GetParam().lineNo);
    EXPECT_EQ(*match.line, kFindLines[*GetParam().lineNo]);
    EXPECT_EQ(match.lastLineRead, static_cast<long long>(*GetParam().lineNo));
}

const std::vector<FindCase> kFinds = {
    {"SingleLetterByItsOwnLine", 2, "x", 5},
    {"OtherClassEarlierSkipped", 3, "x", 4},
    {"FirstOfTwoSameNamed", 2, "Mare", 3},
    {"TwoLetterName", 2, "xy", 1},
    {"LastLine", 0, "Visa", 8},
    {"NotFound", 2, "Assente", std::nullopt},
    {"EmptyName", 2, "", std::nullopt},
    {"NotInThatClass", 1, "Visa", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, FindRecordTable, ::testing::ValuesIn(kFinds),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RecordLinesTest, FindRecordInAMissingFileFails) {
    RecordMatch match;
    EXPECT_FALSE(FindRecord(path, 0, Cifra("Visa"), match).ok());
    EXPECT_EQ(match.line, std::nullopt);
}

// The record as the window read it, at line 3 of {header, class line, Visa,
// Mare, Amex}; then another program (a sync client) replaced the file with
// `theirs`. The change goes to the first line past the header that reads as
// the record did, or nowhere.
const std::string kHeader = "header";
const std::string kClass = ClassLine("Alfa", kLabels);
const std::string kAbove = Record(0, "Visa");
const std::string kRecord = Record(2, "Mare");
const std::string kBelow = Record(0, "Amex");

struct ReplacedCase {
    const char* name;
    std::vector<std::string> theirs;
    std::optional<std::size_t> at;  // where the record now is; none: changed or gone
};

class RecordLineTable : public RecordLinesTest, public ::testing::WithParamInterface<ReplacedCase> {};

TEST_P(RecordLineTable, TheRecordIsFoundByItsBytes) {
    const ReplacedCase& replaced = GetParam();
    const std::string changed = Record(2, "Mare", "cambiata");
    for (const bool removed : {false, true}) {
        write(replaced.theirs);
        RecordMatch match;
        ASSERT_OK(FindRecordLine(path, kRecord, match));
        ASSERT_EQ(match.line.has_value(), replaced.at.has_value());
        if (replaced.at) { EXPECT_EQ(match.lineNo, *replaced.at); }

        const auto replacement = removed ? std::nullopt : std::optional<std::string>(changed);
        const Status status = RewriteRecordLine(path, kRecord, replacement);
        std::vector<std::string> lines = replaced.theirs;
        if (!replaced.at) {
            EXPECT_EQ(status.failure, Failure::Stale) << removed;
        } else {
            EXPECT_OK(status) << removed;
            if (removed)
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*replaced.at));
            else
                lines[*replaced.at] = changed;
        }
        // A refusal leaves the file as the other program wrote it.
        EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", JoinLines(lines)}})) << removed;
    }
}

const std::vector<ReplacedCase> kReplaced = {
    {"InItsPlace", {kHeader, kClass, kAbove, kRecord, kBelow}, 3},
    {"MovedUpByALineDeletedAbove", {kHeader, kClass, kRecord, kBelow}, 2},
    {"MovedDownByLinesAddedAbove",
     {kHeader, kClass, Record(3, "Fiat"), kAbove, Record(2, "Monti"), kRecord, kBelow},
     5},
    {"MovedToTheEnd", {kHeader, kClass, kAbove, kBelow, Record(2, "Monti"), kRecord}, 5},
    {"ChangedByTheOtherSide", {kHeader, kClass, kAbove, Record(2, "Mare", "altra"), kBelow}, std::nullopt},
    {"DeletedByTheOtherSide", {kHeader, kClass, kAbove, kBelow}, std::nullopt},
    // The same name with other values is another record, however placed.
    {"SameNameOtherValuesAbove", {kHeader, kClass, Record(2, "Mare", "altra"), kAbove, kRecord}, 4},
    // Two lines of the same bytes: the first takes the change, the other stays.
    {"TwoAlikeFromItsPlace", {kHeader, kClass, kAbove, kRecord, kRecord, kBelow}, 3},
    {"TwoAlikeOneAboveItsPlace", {kHeader, kClass, kRecord, kAbove, kRecord, kBelow}, 2},
    // Line 0 is the header whatever it holds.
    {"HeaderReadsAsTheRecord", {kRecord, kClass, kAbove, kRecord}, 3},
    {"OnlyTheHeaderReadsAsTheRecord", {kRecord, kClass, kAbove, kBelow}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecordLineTable, ::testing::ValuesIn(kReplaced),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RecordLinesTest, RecordLineInAMissingFileIsNotFoundNorWritten) {
    RecordMatch match;
    EXPECT_FALSE(FindRecordLine(path, kRecord, match).ok());
    EXPECT_EQ(match.line, std::nullopt);
    EXPECT_EQ(RewriteRecordLine(path, kRecord, std::nullopt).failure, Failure::Missing);
    EXPECT_EQ(StateOf(folder.path()), FolderState{});
}

}  // namespace
}  // namespace arcavo
