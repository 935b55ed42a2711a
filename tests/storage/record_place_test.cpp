// A record read alone at the place its listing noted, against the search
// from the top that it stands in for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "storage/cipher.h"
#include "storage/dataformat.h"
#include "storage/recordlines.h"
#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

using arcavo::testing::PrintTo;  // the table cases below, by name

using testing::TempFolder;
using testing::WriteBytes;

// Checks that reading one record at the place noted by an earlier listing gives what a search from
// the top gives. The fixture writes the same store to a fresh folder, stamps the file and lists
// the names of class 2; the tables then hand that stamp and a place to ReadRecordAt, for places
// that hold, files changed since and places that point elsewhere. The tests after them need no
// fixture: they cover the packing of places, the edits of a name list, and what a rewrite or an
// append reports through WrittenChange about the bytes it moved.
std::string Record(int classNo, const std::string& name, const std::string& note = "nota") {
    Fields fields;
    fields[0] = Cifra(name);
    fields[9] = Cifra(note);
    return RecordLine(classNo, fields);
}

// A record whose note is `bytes` as they are, not enciphered.
std::string RawNoteRecord(int classNo, const std::string& name, const std::string& bytes) {
    Fields fields;
    fields[0] = Cifra(name);
    fields[9] = bytes;
    return RecordLine(classNo, fields);
}

const std::array<std::string, 9> kLabels = {"Uno", "Due", "Tre", "Quattro", "Cinque", "Sei", "Sette", "Otto", "Nove"};

// Lines with the ends a file may have (CR LF, a bare CR, none at the end),
// one longer than the reader's buffer, a damaged line and the same name in
// another class among them.
struct StoreLine {
    std::string text;
    std::string end;
};
// The tests refer to these lines by index, so a line added or moved here changes the numbers in
// kPlaces, kWrong and the listing test. Class 2 has its records at 2, 3, 6, 7 and 8.
const std::vector<StoreLine> kStore = {
    {Record(2, "Mare", "intestazione"), "\r\n"},  // line 0 is the header whatever it holds
    {ClassLine("Alfa", kLabels), "\r\n"},
    {Record(2, "Alba"), "\r"},
    {Record(2, "Mare", "primo"), "\r\n"},
    {Record(3, "Mare"), "\r\n"},
    {"\\" + Cifra("Mare"), "\r\n"},  // no separator: damaged, of no class
    {Record(2, "Mare", "secondo"), "\r"},
    {RawNoteRecord(2, "Lungo", std::string(3 << 20, 'n')), "\r\n"},
    {Record(2, "Zeta"), ""},
};

std::string StoreBytes() {
    std::string bytes;
    for (const auto& line : kStore) bytes += line.text + line.end;
    return bytes;
}

// Sums each earlier line with the end it really has, so a bare CR counts one byte and a CR LF two.
// Given kStore.size() it returns the size of the whole file; a larger number would read past the
// vector.
std::uint64_t OffsetOf(std::size_t lineNo) {
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < lineNo; ++i) offset += kStore[i].text.size() + kStore[i].end.size();
    return offset;
}

class RecordPlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(path, StoreBytes());
        // The file must exist by now, as the stamp is dereferenced unchecked. Taken before the
        // listing, it stands for the file state that the listed places belong to.
        listed = *StampOf(path);
        ASSERT_OK(ListRecordNames(path, 2, names));
    }
    // The place of the first entry named `name`, as the list keeps it.
    std::optional<LinePlace> firstPlace(const std::string& name) const {
        std::optional<LinePlace> first;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto place = UnpackPlace(names.place(i));
            if (names.at(i) == name && place && (!first || place->offset < first->offset)) first = place;
        }
        return first;
    }

    TempFolder folder;
    // Built from `folder`, so it has to stay declared after it.
    const std::string path = folder.file("Custa.dla");
    FileStamp listed;
    RecordNames names;
};

TEST_F(RecordPlaceTest, EachNameKeepsTheStartAndNumberOfItsLine) {
    const std::vector<std::size_t> recordLines = {2, 3, 6, 7, 8};
    ASSERT_EQ(names.size(), recordLines.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto place = UnpackPlace(names.place(i));
        ASSERT_TRUE(place) << i;
        EXPECT_EQ(place->lineNo, recordLines[i]) << i;
        EXPECT_EQ(place->offset, OffsetOf(recordLines[i])) << i;
    }
}

struct PlaceCase {
    const char* name;
    std::string plainName;
    std::size_t lineNo;
};

class ReadAtTable : public RecordPlaceTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ReadAtTable, FindsWhatTheSearchFinds) {
    const auto place = firstPlace(GetParam().plainName);
    ASSERT_TRUE(place);
    RecordMatch read;
    // The name goes in enciphered, as the line holds it.
    ASSERT_OK(ReadRecordAt(path, listed, *place, 2, Cifra(GetParam().plainName), read));
    RecordMatch searched;
    ASSERT_OK(FindRecord(path, 2, Cifra(GetParam().plainName), searched));
    ASSERT_TRUE(read.line);
    // The line comes back without its end, so it equals the text alone whether CR LF, CR or
    // nothing follows.
    EXPECT_EQ(*read.line, kStore[GetParam().lineNo].text);
    EXPECT_EQ(read.line, searched.line);
    EXPECT_EQ(read.lineNo, GetParam().lineNo);
    EXPECT_EQ(read.lineNo, searched.lineNo);
    // The single read touches one line, yet must report the same last line as a search that walked
    // down to it.
    EXPECT_EQ(read.lastLineRead, searched.lastLineRead);
}

const std::vector<PlaceCase> kPlaces = {
    {"FirstRecord", "Alba", 2},
    {"FirstOfTwoSameNamed", "Mare", 3},
    {"LongerThanTheReadersBuffer", "Lungo", 7},
    {"LastWithoutLineEnd", "Zeta", 8},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadAtTable, ::testing::ValuesIn(kPlaces),
                         [](const auto& test) { return std::string(test.param.name); });

// Another program's change, after the listing.
struct ChangeCase {
    const char* name;
    void (*change)(const std::string& path);
    Failure failure;
};

// The appended line leaves the bytes and offset of "Mare" as they were, and the read is still
// refused: the stamp speaks for the whole file, not for one line.
const std::vector<ChangeCase> kChanges = {
    {"LineAppended", [](const std::string& path) { ASSERT_OK(AppendLine(path, Record(2, "Nuovo"))); }, Failure::Stale},
    // The same bytes under the same name, as a sync client puts a file in place.
    {"ReplacedByTheSameBytes",
     [](const std::string& path) {
         // Written beside the file and renamed over it, so neither size nor content gives the
         // change away.
         WriteBytes(path + ".nuovo", StoreBytes());
         std::filesystem::rename(path + ".nuovo", path);
     },
     Failure::Stale},
    {"Removed", [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); }, Failure::Open},
};

class ChangedTable : public RecordPlaceTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedTable, AChangedFileIsNotReadAtTheListedPlace) {
    // Comes from the names listed in SetUp, so it describes the file before the change below.
    const auto place = firstPlace("Mare");
    ASSERT_TRUE(place);
    GetParam().change(path);
    RecordMatch read;
    EXPECT_EQ(ReadRecordAt(path, listed, *place, 2, Cifra("Mare"), read).failure, GetParam().failure);
    EXPECT_EQ(read.line, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedTable, ::testing::ValuesIn(kChanges),
                         [](const auto& test) { return std::string(test.param.name); });

// Places that do not lead to the record named: the line there is read and
// found to be another.
struct WrongCase {
    const char* name;
    LinePlace place;
    // None means the read worked but the line there is not the record. A caller therefore has to
    // look at `line` as well as at the status.
    Failure failure;
};

// The file is unchanged in each case, so the stamp matches and only the place is wrong. OffsetOf
// reads kStore while this table is being built, so kStore must stay defined above it.
const std::vector<WrongCase> kWrong = {
    {"DamagedLineOfTheName", {OffsetOf(5), 5}, Failure::None},
    {"SameNameOtherClass", {OffsetOf(4), 4}, Failure::None},
    {"HeaderLookingLikeTheRecord", {0, 0}, Failure::None},
    {"InsideTheLine", {OffsetOf(3) + 1, 3}, Failure::None},
    {"PastTheEnd", {OffsetOf(kStore.size()) + 1, 9}, Failure::Stale},
};

class WrongPlaceTable : public RecordPlaceTest, public ::testing::WithParamInterface<WrongCase> {};

TEST_P(WrongPlaceTable, GivesNoLine) {
    RecordMatch read;
    EXPECT_EQ(ReadRecordAt(path, listed, GetParam().place, 2, Cifra("Mare"), read).failure, GetParam().failure);
    EXPECT_EQ(read.line, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrongPlaceTable, ::testing::ValuesIn(kWrong),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(RecordPlace, PlacesOutOfReachAreNone) {
    // The largest offset that fits is 2^40 - 1. The line number beside it stops at 2^24 - 2,
    // because the next one would make the pair equal to kNoPlace.
    const auto place = UnpackPlace(PackPlace((std::uint64_t{1} << 40) - 1, (1u << 24) - 2));
    ASSERT_TRUE(place);
    EXPECT_EQ(place->offset, (std::uint64_t{1} << 40) - 1);
    EXPECT_EQ(place->lineNo, (1u << 24) - 2);
    // One past either limit gives no place at all, not a value cut down to fit that would point at
    // another line.
    EXPECT_EQ(PackPlace(std::uint64_t{1} << 40, 1), kNoPlace);
    EXPECT_EQ(PackPlace(0, 1u << 24), kNoPlace);
    EXPECT_EQ(PackPlace((std::uint64_t{1} << 40) - 1, (1u << 24) - 1), kNoPlace);  // all ones: none
}

// The list's own edits move names, never their places.
TEST(RecordPlace, EditedEntriesKeepTheirPlaces) {
    RecordNames names;
    ASSERT_TRUE(names.add("Alba", PackPlace(10, 1)));
    ASSERT_TRUE(names.add("Zeta", PackPlace(30, 3)));
    ASSERT_TRUE(names.insert(1, "Mare", PackPlace(20, 2)));
    // No place is given, so the entry gets kNoPlace. The list is now Aaa, Alba, Mare, Zeta; the
    // rename then reaches Mare, and the erase takes Zeta.
    ASSERT_TRUE(names.insert(0, "Aaa"));
    ASSERT_TRUE(names.rename(2, "Ambra lunga"));
    names.erase(3, 1);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.at(0), "Aaa");
    EXPECT_EQ(names.place(0), kNoPlace);
    EXPECT_EQ(names.at(1), "Alba");
    EXPECT_EQ(names.place(1), PackPlace(10, 1));
    EXPECT_EQ(names.at(2), "Ambra lunga");
    EXPECT_EQ(names.place(2), PackPlace(20, 2));
}

// What a rewrite of one record line tells the list that keeps up with it.
struct ShiftCase {
    const char* name;
    std::vector<StoreLine> lines;
    std::size_t record;  // the line changed or removed
    bool removed;
    // Bytes by which the lines after the record moved, negative when they moved up; nullopt when
    // no single number is reported for them.
    std::optional<std::int64_t> shift;
};

const std::string kMare = Record(2, "Mare");
const std::string kLonger = Record(2, "Mare", "una nota più lunga");
const std::string kOther = Record(2, "Zeta");
const std::string kClassLine = ClassLine("Alfa", kLabels);
// kLonger has to be the longer of the two: the sizes are unsigned and are subtracted before the
// cast.
const auto kGrowth = static_cast<std::int64_t>(kLonger.size() - kMare.size());

// A removed line takes its own end with it, hence size + 2 for CR LF and size + 1 for a bare CR.
// In BareCrAfter the first "Zeta" moves up by size + 2, but its CR grows to CR LF, so the second
// moves by only size + 1 and one shift cannot serve both.
const std::vector<ShiftCase> kShifts = {
    {"RemovedAmongCrLf",
     {{"h", "\r\n"}, {kClassLine, "\r\n"}, {kMare, "\r\n"}, {kOther, "\r\n"}},
     2,
     true,
     -static_cast<std::int64_t>(kMare.size() + 2)},
    {"ChangedAmongCrLf", {{"h", "\r\n"}, {kMare, "\r\n"}, {kOther, "\r\n"}}, 1, false, kGrowth},
    {"RemovedLastWithoutEnd", {{"h", "\r\n"}, {kOther, "\r\n"}, {kMare, ""}}, 2, true, 0},
    {"RemovedWithABareCr",
     {{"h", "\r\n"}, {kMare, "\r"}, {kOther, "\r\n"}},
     1,
     true,
     -static_cast<std::int64_t>(kMare.size() + 1)},
    // The rewrite ends every line in CR LF: a bare CR elsewhere moves the lines after it.
    {"BareCrAfter", {{"h", "\r\n"}, {kMare, "\r\n"}, {kOther, "\r"}, {kOther, "\r\n"}}, 1, true, std::nullopt},
    {"BareCrBefore", {{"h", "\r"}, {kMare, "\r\n"}, {kOther, "\r\n"}}, 1, true, std::nullopt},
};

class RewriteShiftTable : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(RewriteShiftTable, TellsWhereTheLineWasAndHowFarTheOthersMoved) {
    TempFolder folder;
    const std::string path = folder.file("Custa.dla");
    std::string bytes;
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < GetParam().lines.size(); ++i) {
        // Noted before the line is added, so it is where the record starts in the old file.
        if (i == GetParam().record) offset = bytes.size();
        bytes += GetParam().lines[i].text + GetParam().lines[i].end;
    }
    WriteBytes(path, bytes);
    const auto before = StampOf(path);
    WrittenChange change;
    const auto replacement = GetParam().removed ? std::nullopt : std::optional<std::string>(kLonger);
    // The line is found by its bytes, not by a number, which works here because each case holds
    // kMare just once.
    ASSERT_OK(RewriteRecordLine(path, GetParam().lines[GetParam().record].text, replacement, {}, &change));
    EXPECT_EQ(change.before, before);
    EXPECT_EQ(change.after, StampOf(path));
    // The rewrite has to show in the stamp, or places noted before it would still pass as current.
    EXPECT_NE(change.after, before);
    EXPECT_EQ(change.offset, offset);
    EXPECT_EQ(change.shift, GetParam().shift);
}

INSTANTIATE_TEST_SUITE_P(Cases, RewriteShiftTable, ::testing::ValuesIn(kShifts),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(RecordPlace, AnAppendTellsWhereItsLineStarts) {
    for (const std::string ending : {"\r\n", ""}) {
        TempFolder folder;
        const std::string path = folder.file("Custa.dla");
        const std::string bytes = "h\r\n" + kOther + ending;
        WriteBytes(path, bytes);
        const auto before = StampOf(path);
        WrittenChange change;
        ASSERT_OK(AppendLine(path, kMare, {}, {}, &change));
        EXPECT_EQ(change.before, before);
        EXPECT_EQ(change.after, StampOf(path));
        // A line end is first given to a last line that lacked one.
        EXPECT_EQ(change.offset, bytes.size() + (ending.empty() ? 2 : 0));
        RecordNames names;
        ASSERT_OK(ListRecordNames(path, 2, names));
        ASSERT_EQ(names.size(), 2u);
        // The offset reported by the append is the one a fresh listing notes for that line, so the
        // new entry's place can be known without listing again.
        EXPECT_EQ(UnpackPlace(names.place(1))->offset, change.offset);
    }
}

}  // namespace
}  // namespace arcavo
