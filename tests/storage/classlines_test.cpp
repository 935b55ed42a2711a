#include "storage/classlines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/cipher.h"
#include "storage/dataformat.h"
#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

using Labels = std::array<std::string, 9>;

const Labels kLabels = {"Uno", "Due", "Tre", "Quattro", "Cinque", "Sei", "Sette", "Otto", "Nove"};
// With this name length the template is 41 characters long, shifted by 27 at
// its first position: a name starting with "A" gives the first byte 92.
const Labels kShortLabels = {"Via", "Tel", "Cap", "Uno", "Due", "Id", "Pa", "Cf", "Nr"};

std::string Header() { return HeaderLine("Segreto", kCreationTag); }

std::string Record(int classNo, const std::string& name) {
    Fields fields;
    fields[0] = Cifra(name);
    fields[9] = Cifra("nota");
    return RecordLine(classNo, fields);
}

TEST(ScanClassLines, HeaderOnlyHoldsNoClasses) {
    const ClassLines result = ScanClassLines(std::vector<std::string>{Header()});
    EXPECT_TRUE(result.templates.empty());
    EXPECT_TRUE(result.lineNos.empty());
    EXPECT_EQ(result.firstRecordLine, 1u);
}

TEST(ScanClassLines, HeaderThenRecordsHoldsNoClasses) {
    const ClassLines result = ScanClassLines({Header(), Record(0, "Visa"), Record(1, "Patente")});
    EXPECT_TRUE(result.templates.empty());
    // The same 1 as for a header alone, with another meaning: here it is the line of the first
    // record, there the line count. The number by itself does not show that records exist.
    EXPECT_EQ(result.firstRecordLine, 1u);
}

TEST(ScanClassLines, TakesTheClassLinesUpToTheFirstRecordLine) {
    const ClassLines result = ScanClassLines({Header(), ClassLine("Auto", kLabels), ClassLine("Casa", kLabels),
                                              Record(3, "Fiat"), ClassLine("Late", kLabels), Record(4, "Roma")});
    EXPECT_EQ(result.templates,
              (std::vector<std::string>{ClassTemplate("Auto", kLabels), ClassTemplate("Casa", kLabels)}));
    EXPECT_EQ(result.lineNos, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(result.firstRecordLine, 3u);
}

TEST(ScanClassLines, WithoutRecordLinesEndsAtTheLineCount) {
    const ClassLines result = ScanClassLines({Header(), ClassLine("Auto", kLabels), ClassLine("Casa", kLabels)});
    EXPECT_EQ(result.lineNos, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(result.firstRecordLine, 3u);
}

TEST(ScanClassLines, KeepsTheFirstSevenClassLines) {
    std::vector<std::string> lines = {Header()};
    std::vector<std::string> expected;
    for (int c = 1; c <= 9; ++c) {
        const std::string name = "Classe" + std::to_string(c);
        lines.push_back(ClassLine(name, kLabels));
        // Class numbers start at 3, so seven class lines use up 3 to 9.
        if (c <= 7) expected.push_back(ClassTemplate(name, kLabels));
    }
    lines.push_back(Record(5, "nome"));
    const ClassLines result = ScanClassLines(lines);
    EXPECT_EQ(result.templates, expected);
    EXPECT_EQ(result.lineNos, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(result.firstRecordLine, 10u);
}

TEST(ScanClassLines, PassesOverADamagedLine) {
    std::string undecipherable = ClassLine("Rotta", kLabels);
    undecipherable[0] = '\x01';
    // Four kinds of damage stand between the two good lines: plain text, an enciphered text of
    // just two parts, an empty line and a class line with a spoiled first byte. None of them may
    // end the scan as a record would.
    const ClassLines result =
        ScanClassLines({Header(), ClassLine("Auto", kLabels), "garbage", Cifra("Nome" + std::string(1, RS) + "Altro"),
                        "", undecipherable, ClassLine("Casa", kLabels), Record(4, "Roma")});
    EXPECT_EQ(result.templates,
              (std::vector<std::string>{ClassTemplate("Auto", kLabels), ClassTemplate("Casa", kLabels)}));
    EXPECT_EQ(result.lineNos, (std::vector<std::size_t>{1, 6}));
    EXPECT_EQ(result.firstRecordLine, 7u);
}

TEST(ScanClassLines, AClassLineStartingWithAClassCharacterIsStillAClassLine) {
    const std::string awkward = ClassLine("Alfa", kShortLabels);
    ASSERT_EQ(ClassTemplate("Alfa", kShortLabels).size(), 41u);
    // "A" is 65, and 65 + 27 = 92. Both assertions guard the test data: with other labels the
    // first byte would change and the case would no longer test anything special.
    ASSERT_EQ(static_cast<unsigned char>(awkward.front()), 92);

    const ClassLines result =
        ScanClassLines({Header(), ClassLine("Auto", kLabels), awkward, ClassLine("Casa", kLabels), Record(2, "x")});
    EXPECT_EQ(result.templates,
              (std::vector<std::string>{ClassTemplate("Auto", kLabels), ClassTemplate("Alfa", kShortLabels),
                                        ClassTemplate("Casa", kLabels)}));
    EXPECT_EQ(result.lineNos, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(result.firstRecordLine, 4u);
}

TEST(ScanClassLines, ReadsTheDataFileLikeTheLines) {
    testing::TempFolder folder;
    const std::string path = folder.file("Custa.dla");
    const std::vector<std::string> lines = {Header(), ClassLine("Auto", kLabels), ClassLine("Alfa", kShortLabels),
                                            Record(3, "Fiat"), Record(4, "Roma")};
    testing::WriteBytes(path, testing::JoinLines(lines));

    ClassLines fromFile;
    ASSERT_OK(ScanClassLines(path, fromFile));
    const ClassLines fromLines = ScanClassLines(lines);
    EXPECT_EQ(fromFile.templates, fromLines.templates);
    EXPECT_EQ(fromFile.lineNos, fromLines.lineNos);
    // A fixed number beside the comparisons, so that two scans wrong in the same way do not pass.
    EXPECT_EQ(fromFile.firstRecordLine, 3u);

    ClassLines missing;
    EXPECT_FALSE(ScanClassLines(folder.file("none.dla"), missing).ok());
    // A scan that fails must not leave classes in the result.
    EXPECT_TRUE(missing.templates.empty());
}

}  // namespace
}  // namespace arcavo
