// The two class changes copy the file line by line; each must leave the same
// bytes as the plain computation on the whole file held in memory (the file
// loaded as the whole-file reader loads it, edited, written with CR LF).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "storage/cipher.h"
#include "storage/classlines.h"
#include "storage/datafile.h"
#include "storage/dataformat.h"
#include "storage/linebuffer.h"
#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"
#include "tests/support/whole_file_class_changes.h"

namespace arcavo {
namespace {

using arcavo::testing::PrintTo;  // the table cases below, by name

using testing::FileBytes;
using testing::JoinLines;
using testing::TempFolder;
using testing::WholeAddingClass;
using testing::WholeDroppingClass;
using testing::WriteBytes;

const std::array<std::string, 9> kLabels = {"Uno", "Due", "Tre", "Quattro", "Cinque", "Sei", "Sette", "Otto", "Nove"};

std::string Header() { return HeaderLine("Segreto", kCreationTag); }
std::string Class(const std::string& name) { return ClassLine(name, kLabels); }
// Only fields 0 and 9, the name and the note, are set, each put through Cifra on its own; the
// other fields keep their default.
std::string Record(int classNo, const std::string& name, const std::string& note = "nota") {
    Fields fields;
    fields[0] = Cifra(name);
    fields[9] = Cifra(note);
    return RecordLine(classNo, fields);
}
std::string Lines(const std::vector<std::string>& lines) { return JoinLines(lines); }

// ---- The whole-file computation ----

std::vector<std::string> LoadWhole(const std::string& path) {
    LineBuffer buffer;
    // ASSERT_OK needs a function that returns void, so a failed read is only noted here and the
    // test goes on with the lines the buffer holds.
    EXPECT_OK(ReadAllLines(path, buffer));
    std::vector<std::string> lines;
    // The buffer dies with this function, so each line is copied into a string of its own.
    for (std::string_view line : buffer) lines.emplace_back(line);
    return lines;
}

// ---- The fixture stores ----

struct Store {
    const char* name;
    std::string bytes;
};
// A failing case prints its store's name; the bytes of some stores run to millions.
void PrintTo(const Store& store, std::ostream* out) { *out << store.name; }

// A line of the record format built by hand: any bytes but CR between the
// class character and the closing RS.
std::string Raw(int classNo, const std::string& middle) { return ClassChar(classNo) + middle + RS; }

std::vector<Store> Stores() {
    const std::string a = Class("Auto"), b = Class("Banca"), c = Class("Casa");
    std::string undecipherable = Class("Rotta");
    // Overwriting the first byte spoils the line, so the scan has to pass over it without giving
    // it a class number.
    undecipherable[0] = '\x01';
    std::string noRsAtEnd = Record(4, "Tronco");
    // Takes off the closing RS, which leaves a line with a class character in front and no proper
    // end.
    noRsAtEnd.pop_back();
    // Class lines are numbered from 3 in file order: with a, b and c present, Record(3, ...)
    // belongs to Auto, Record(4, ...) to Banca and Record(5, ...) to Casa. Records 0 to 2 belong
    // to the built-in classes, which have no line in the file.
    return {
        {"ClassesWithRecordsMixed",
         Lines({Header(), a, b, c, Record(0, "Visa"), Record(3, "Fiat"), Record(4, "Conto"), Record(5, "Villa"),
                Record(3, "Opel"), Record(1, "Patente"), Record(5, "Baita"), Record(4, "Libretto")})},
        {"DamagedAndEmptyLinesAmongRecords",
         Lines({Header(), a, b, c, Record(3, "Fiat"), "", "garbage", noRsAtEnd, std::string(1, ClassChar(5)),
                Record(4, "Conto"), "", Record(5, "Villa"), Record(3, "Opel")})},
        {"DamagedLinesAmongClassLines",
         Lines({Header(), a, "garbage", undecipherable, "", b, c, Record(4, "Conto"), Record(5, "Villa")})},
        // Once class 3's records go, the class line among the records
        // follows the class lines directly and counts as one of them.
        {"ClassLineAmongRecords", Lines({Header(), a, b, Record(3, "Fiat"), Class("Tarda"), Record(4, "Conto")})},
        {"LastLineWithoutLineEnd", Lines({Header(), a, b, Record(3, "Fiat")}) + Record(4, "Conto")},
        {"LastRecordOfTheDeletedClassWithoutLineEnd", Lines({Header(), a, b, Record(4, "Conto")}) + Record(3, "Fiat")},
        {"OtherLineEnds", Header() + "\r" + a + "\n\r\n" + b + "\r" + c + "\r\n" + Record(3, "Fiat") + "\r\r\n" +
                              Raw(4, "Con\nto") + "\n" + "\r" + Record(4, "Ultimo") + "\r"},
        {"ClassLinesOnly", Lines({Header(), a, b, c})},
        {"ClassLinesOnlyWithoutLineEnd", Lines({Header(), a, b}) + c},
        {"EightClassLines", Lines({Header(), Class("C1"), Class("C2"), Class("C3"), Class("C4"), Class("C5"),
                                   Class("C6"), Class("C7"), Class("C8"), Record(9, "Nove"), Record(3, "Tre")})},
        // Lines longer than the reader's buffer run over from one read to the next.
        {"LinesLongerThanABuffer", Lines({Header(), a, b, c, Raw(3, std::string(1500000, 'x')), Record(4, "Conto"),
                                          Raw(4, std::string(700000, 'y')), Raw(5, std::string(900000, 'z'))})},
        {"HeaderOnly", Lines({Header()})},
        {"HeaderOnlyWithoutLineEnd", Header()},
        {"HeaderAndRecords", Lines({Header(), Record(0, "Visa"), Record(2, "Foto")})},
    };
}

// Takes the place of the new file where a copy is called without Rewrite. It copies every line,
// since a view is good only as long as the bytes it points to.
struct Collected final : LineSink {
    void add(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

class ClassRewrite : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override { WriteBytes(path, GetParam().bytes); }
    // Must stay above path, whose initializer calls folder.file(): members are built in the order
    // of their declaration.
    TempFolder folder;
    const std::string path = folder.file("Custa.dla");
};

TEST_P(ClassRewrite, AddingGivesTheWholeFileResult) {
    ClassLines classes;
    FileStamp stamp;
    // The class lines and the stamp come from one scan. The copy later compares the file's class
    // lines with the first, and Rewrite receives the second.
    ASSERT_OK(ScanClassLines(path, classes, &stamp));
    const std::string newLine = Class("Nuova");
    // Worked out before Rewrite runs, because LoadWhole reads the same path and would otherwise
    // load the changed file.
    const auto whole = WholeAddingClass(LoadWhole(path), newLine);
    bool recordsOfNewClass = !whole;
    const Status status = Rewrite(
        path, [&](LineSink& sink) { return CopyAddingClass(path, classes, newLine, sink, recordsOfNewClass); }, &stamp);
    EXPECT_EQ(recordsOfNewClass, !whole);
    // With no whole-file result the change has to be refused: the copy reports Stale, and the file
    // keeps its bytes although Rewrite had already been started.
    if (!whole) {
        EXPECT_EQ(status.failure, Failure::Stale);
        EXPECT_EQ(FileBytes(path), GetParam().bytes);
        return;
    }
    ASSERT_OK(status) << static_cast<int>(status.failure);
    EXPECT_EQ(FileBytes(path), JoinLines(*whole));
}

TEST_P(ClassRewrite, DroppingEachClassGivesTheWholeFileResult) {
    ClassLines classes;
    ASSERT_OK(ScanClassLines(path, classes));
    const std::string original = GetParam().bytes;
    // Without user classes the loop below has no pass, so the refusal is tried here with the first
    // user number, straight on the copy and with no Rewrite around it.
    if (classes.templates.empty()) {
        Collected sink;
        ClassLines after;
        EXPECT_EQ(CopyDroppingClass(path, classes, kBuiltinClasses, sink, after).failure, Failure::Stale);
    }
    // Class numbers run on from the built-in ones: three class lines give passes for 3, 4 and 5.
    // The bound is read anew on each pass from classes, which the body fills again; it holds
    // steady because the original bytes are put back before that scan.
    for (int classNo = kBuiltinClasses; classNo < kBuiltinClasses + static_cast<int>(classes.templates.size());
         ++classNo) {
        SCOPED_TRACE("class " + std::to_string(classNo));
        // The pass before has dropped a class from the file. The write must also come ahead of the
        // scan, so that the stamp belongs to the bytes that Rewrite will find.
        WriteBytes(path, original);
        FileStamp stamp;
        ASSERT_OK(ScanClassLines(path, classes, &stamp));
        const auto whole = WholeDroppingClass(LoadWhole(path), classNo);
        ASSERT_TRUE(whole);
        ClassLines after;
        const Status status = Rewrite(
            path, [&](LineSink& sink) { return CopyDroppingClass(path, classes, classNo, sink, after); }, &stamp);
        ASSERT_OK(status) << static_cast<int>(status.failure);
        EXPECT_EQ(FileBytes(path), JoinLines(*whole));
        // The copy fills after while it writes, which saves a second scan, so it must equal a scan
        // of the finished lines. With eight class lines only seven count; dropping class 3 leaves
        // seven, and the former eighth line now has to appear in after.
        EXPECT_EQ(after, ScanClassLines(*whole));
    }
}

// The store names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Stores, ClassRewrite, ::testing::ValuesIn(Stores()),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- What is refused ----

TEST(CopyAddingClass, StopsAtARecordOfTheNewClassesNumber) {
    TempFolder folder;
    const std::string path = folder.file("Custa.dla");
    // Class 4's line is missing: the new class would take class 4's records.
    const std::string bytes =
        Lines({Header(), Class("Auto"), Record(3, "Fiat"), Record(0, "Visa"), Record(4, "Orfano")});
    WriteBytes(path, bytes);
    ClassLines classes;
    FileStamp stamp;
    ASSERT_OK(ScanClassLines(path, classes, &stamp));
    // Starts as false, so the true expected below can only come from the copy.
    bool recordsOfNewClass = false;
    const Status status = Rewrite(
        path, [&](LineSink& sink) { return CopyAddingClass(path, classes, Class("Nuova"), sink, recordsOfNewClass); },
        &stamp);
    EXPECT_EQ(status.failure, Failure::Stale);
    EXPECT_TRUE(recordsOfNewClass);
    // The orphan record is the last line, so the copy meets it after the lines before it have been
    // read. The data file must still be untouched at that point.
    EXPECT_EQ(FileBytes(path), bytes);
}

// Class lines other than those the change was decided on: another program
// changed the file in between.
TEST(ClassCopies, RefuseClassLinesOtherThanThoseRead) {
    TempFolder folder;
    const std::string path = folder.file("Custa.dla");
    WriteBytes(path, Lines({Header(), Class("Auto"), Class("Banca"), Record(3, "Fiat"), Record(4, "Conto")}));
    ClassLines classes;
    ASSERT_OK(ScanClassLines(path, classes));
    const std::vector<std::string> changedFiles = {
        Lines({Header(), Class("Banca"), Class("Auto"), Record(3, "Fiat"), Record(4, "Conto")}),
        Lines({Header(), Class("Auto"), "", Class("Banca"), Record(3, "Fiat")}),
        Lines({Header(), Class("Auto"), Class("Banca"), Class("Casa"), Record(3, "Fiat")}),
        Lines({Header(), Class("Auto")}),
        Lines({Header(), Class("Auto"), Class("Banca")}) + Class("Casa"),
    };
    for (const std::string& changed : changedFiles) {
        WriteBytes(path, changed);
        // The copies are called directly, with no Rewrite and no stamp, so the refusal has to come
        // from their own comparison of the class lines.
        Collected adding, dropping;
        bool recordsOfNewClass = false;
        ClassLines after;
        EXPECT_EQ(CopyAddingClass(path, classes, Class("Nuova"), adding, recordsOfNewClass).failure, Failure::Stale);
        // Stale is also the answer when records of the new class turn up; this flag tells the two
        // reasons apart and must stay false here.
        EXPECT_FALSE(recordsOfNewClass);
        EXPECT_EQ(CopyDroppingClass(path, classes, 3, dropping, after).failure, Failure::Stale);
    }
}

TEST(CopyDroppingClass, RefusesAClassThatIsNotAUserClassOfTheFile) {
    TempFolder folder;
    const std::string path = folder.file("Custa.dla");
    WriteBytes(path, Lines({Header(), Class("Auto"), Record(3, "Fiat")}));
    ClassLines classes;
    ASSERT_OK(ScanClassLines(path, classes));
    // The file's one class line is class 3. 0 and 2 are built-in classes, 4 is the first number
    // past the end and 9 lies well beyond it.
    for (int classNo : {0, 2, 4, 9}) {
        Collected sink;
        ClassLines after;
        EXPECT_EQ(CopyDroppingClass(path, classes, classNo, sink, after).failure, Failure::Stale) << classNo;
    }
}

}  // namespace
}  // namespace arcavo
