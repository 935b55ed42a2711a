/*
 * Pins down the text format of header, record and class lines. Lines are built from values put
 * through Cifra and then taken apart again, so that building and reading are checked against each
 * other as well as against literal text. Tables of cases hold the edges of splitting a line and of
 * telling a record from other lines. Those tables are namespace constants built from earlier ones,
 * so their order in the source matters.
 */
#include "storage/dataformat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "storage/cipher.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

using arcavo::testing::PrintTo;  // the table cases below, by name

using Labels = std::array<std::string, 9>;

const Labels kLabels = {"Numero", "Scadenza", "Banca", "Titolare", "Telefono", "Sito", "Pin", "Codice", "Note"};

// Counts raw separator bytes only; one that was enciphered along with its text does not show up
// here. The cast avoids comparing a signed count with the unsigned literals below.
std::size_t CountRs(std::string_view line) {
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), RS));
}

TEST(HeaderLine, IsEncipheredPasswordSeparatorAndTag) {
    for (const auto tag : {kCreationTag, kChangeTag}) {
        const std::string line = HeaderLine("Segreto1", tag);
        EXPECT_EQ(line, Cifra("Segreto1") + RS + std::string(tag));
        // Enciphering keeps the length: 8 password bytes, then the separator and a 25-byte tag.
        // Both tags have that length, so only their text tells them apart.
        EXPECT_EQ(line.size(), 8u + 26u);
        ASSERT_TRUE(HeaderPassword(line).has_value());
        EXPECT_EQ(*HeaderPassword(line), Cifra("Segreto1"));
    }
    EXPECT_NE(kCreationTag, kChangeTag);
}

// Later separators belong to the rest of the line. A line that starts with the separator has an
// empty password, which is not the same answer as a line without any separator.
TEST(HeaderLine, PasswordIsTheTextBeforeTheFirstSeparator) {
    const std::string line = std::string("abc") + RS + "def" + RS + "ghi";
    EXPECT_EQ(HeaderPassword(line), std::optional<std::string_view>("abc"));
    EXPECT_EQ(HeaderPassword(std::string(1, RS) + "tag"), std::optional<std::string_view>(""));
    EXPECT_EQ(HeaderPassword("no separator at all"), std::nullopt);
    EXPECT_EQ(HeaderPassword(""), std::nullopt);
}

struct RecordCase {
    int classNo;
    Fields plain;
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << "class " << c.classNo; }

class RecordLineOfClass : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordLineOfClass, StartsWithClassCharacterAndHoldsTenSeparators) {
    const auto& [classNo, plain] = GetParam();
    Fields enciphered;
    std::size_t valueBytes = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Each field is enciphered on its own, so the separators and the class character stay
        // readable in the finished line.
        enciphered[i] = Cifra(plain[i]);
        valueBytes += plain[i].size();
    }
    const std::string line = RecordLine(classNo, enciphered);

    EXPECT_EQ(static_cast<unsigned char>(line.front()), 90 + classNo);
    EXPECT_EQ(ClassNumber(line), classNo);
    EXPECT_EQ(CountRs(line), 10u);
    EXPECT_EQ(line.back(), RS);
    // One class character, ten separators and the values, whose length enciphering leaves alone:
    // the first row gives 11 + 3 + 4 = 18.
    EXPECT_EQ(line.size(), 11u + valueBytes);
    EXPECT_TRUE(IsRecordLine(line));
    EXPECT_EQ(Decifra(RecordNameField(line)), plain[0]);

    const auto fields = SplitFields(line);
    // Must stop the test on a mismatch: the loop and the copy below rely on exactly ten fields.
    ASSERT_EQ(fields.size(), 10u);
    // Splitting leaves the class character on the first field. That is why JoinFields, which adds
    // none, can restore the line, while RecordLine takes the bare name.
    EXPECT_EQ(fields[0], std::string(1, ClassChar(classNo)) + enciphered[0]);
    for (std::size_t i = 1; i < fields.size(); ++i) EXPECT_EQ(Decifra(fields[i]), plain[i]) << "field " << i;

    // Rebuilding the line from its split fields gives it back unchanged.
    Fields rebuilt;
    std::copy(fields.begin(), fields.end(), rebuilt.begin());
    EXPECT_EQ(JoinFields(rebuilt), line);
}

const std::vector<RecordCase> kRecords = {
    {0, {"", "", "", "", "", "", "Pin", "", "Free", ""}},
    {0, {"Visa", "4111", "12/05", "Banca", "Mario", "", "Pin", "1234", "Free", "nota"}},
    {2, {"Foto mare", "2001", "", "", "", "", "", "", "", "ultima"}},
    {9, {"Chiave", "a", "bb", "ccc", "dddd", "e", "f", "g", "h", "i"}},
};

INSTANTIATE_TEST_SUITE_P(Classes, RecordLineOfClass, ::testing::ValuesIn(kRecords));

TEST(RecordLine, EmptyClassZeroRecordIsClassCharacterAndFixedFields) {
    Fields fields;
    fields[6] = Cifra("Pin");
    fields[8] = Cifra("Free");
    const std::string line = RecordLine(0, fields);
    const std::string rs(1, RS);
    // Fields 0 to 5 are empty and leave six separators in a row before field 6; empty fields 7 and
    // 9 still get their own.
    EXPECT_EQ(line, "Z" + rs + rs + rs + rs + rs + rs + Cifra("Pin") + rs + rs + Cifra("Free") + rs + rs);
}

// The first character is skipped whatever follows it. Without a separator the name runs to the end
// of the line, and a line of one character or none gives an empty name.
TEST(RecordNameField, IsTheTextFromPositionTwoToTheFirstSeparator) {
    const std::string rs(1, RS);
    EXPECT_EQ(RecordNameField("\\nome" + rs + "x" + rs), "nome");
    EXPECT_EQ(RecordNameField("\\" + rs + "x" + rs), "");
    EXPECT_EQ(RecordNameField("\\senza separatore"), "senza separatore");
    EXPECT_EQ(RecordNameField("\\"), "");
    EXPECT_EQ(RecordNameField(""), "");
}

struct SplitCase {
    const char* name;
    std::string line;
    std::vector<std::string> fields;
};

class SplitFieldsTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldsTable, CutsAtEachSeparator) {
    const auto fields = SplitFields(GetParam().line);
    EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.end()), GetParam().fields);
}

// A string, not a char, because adding a char to a literal such as "Za" would move a pointer
// instead of joining text. It has to be defined before the tables that use it, since they are
// initialised in source order.
const std::string R(1, RS);

// Ends every part with a separator, the last one included, as a record line does.
std::string Joined(const std::vector<std::string>& parts) {
    std::string line;
    for (const auto& part : parts) line += part + R;
    return line;
}

// A separator closes a field, so nothing is added after a final one: "Z", R, R, "x", R, R gives
// four fields, not five. Text after the last separator still counts as a field, and whatever
// follows the tenth field is dropped.
const std::vector<SplitCase> kSplits = {
    {"FewerThanTen", "Za" + R + "b" + R + "c", {"Za", "b", "c"}},
    {"FewerEndingInSeparator", "Za" + R + "b" + R, {"Za", "b"}},
    {"MoreThanTen",
     Joined({"Z0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}),
     {"Z0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    {"EmptyFields", "Z" + R + R + "x" + R + R, {"Z", "", "x", ""}},
    {"NoSeparator", "Zname", {"Zname"}},
    {"Empty", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SplitFieldsTable, ::testing::ValuesIn(kSplits),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ClassLine, TemplateIsNameLabelsAndFreeJoinedBySeparator) {
    const std::string text = ClassTemplate("Carte", kLabels);
    EXPECT_EQ(text, "Carte" + R + "Numero" + R + "Scadenza" + R + "Banca" + R + "Titolare" + R + "Telefono" + R +
                        "Sito" + R + "Pin" + R + "Codice" + R + "Note" + R + "Free");
    // Eleven parts (name, nine labels, "Free") have ten separators between them and none at the
    // end. The whole text is enciphered at once, separators included, so the class line shows no
    // raw separator.
    EXPECT_EQ(CountRs(text), 10u);

    const std::string line = ClassLine("Carte", kLabels);
    EXPECT_EQ(line, Cifra(text));
    EXPECT_EQ(CountRs(line), 0u);
    EXPECT_FALSE(IsRecordLine(line));
    EXPECT_EQ(ClassLineTemplate(line), text);
}

// Near misses: "Free" as the first and last field of a record, a deciphered text with too few
// parts, and "Free" as a header's password.
TEST(ClassLine, TemplateOfOtherLinesIsNothing) {
    Fields fields;
    fields[0] = Cifra("Free");
    fields[9] = Cifra("Free");
    EXPECT_EQ(ClassLineTemplate(RecordLine(3, fields)), std::nullopt);
    EXPECT_EQ(ClassLineTemplate(Cifra("Nome" + R + "Altro")), std::nullopt);
    EXPECT_EQ(ClassLineTemplate(HeaderLine("Free", kCreationTag)), std::nullopt);
    EXPECT_EQ(ClassLineTemplate(""), std::nullopt);
    // A class line whose first byte no longer deciphers.
    std::string undecipherable = ClassLine("Carte", kLabels);
    // One bad byte is enough to refuse the whole line; no partial template comes back.
    undecipherable[0] = '\x01';
    EXPECT_EQ(ClassLineTemplate(undecipherable), std::nullopt);
}

// A 41-character template is shifted by 27 at its first position, so the first
// byte of its class line is a class character 90..99 when the name starts with
// one of the characters 63..72 ("?" to "H"; "A" gives 92, the class character
// of class 2). Such a line is still a class line.
class ClassLineStartingWithClassCharacter : public ::testing::TestWithParam<char> {};

TEST_P(ClassLineStartingWithClassCharacter, IsNotARecordLine) {
    const std::string name = std::string(1, GetParam()) + "lfa";
    // The lengths matter: 4 for the name, 23 for the labels, 4 for "Free" and 10 separators make
    // the 41 characters this case depends on.
    const Labels labels = {"Via", "Tel", "Cap", "Uno", "Due", "Id", "Pa", "Cf", "Nr"};
    const std::string text = ClassTemplate(name, labels);
    ASSERT_EQ(text.size(), 41u);
    const std::string line = ClassLine(name, labels);
    // Proves that the line really begins like a record, from '?' (63 + 27 = 90, class 0) to 'H'
    // (72 + 27 = 99, class 9). Otherwise the checks below would pass without testing the
    // ambiguity.
    ASSERT_EQ(static_cast<unsigned char>(line.front()), GetParam() + 27);
    ASSERT_GE(ClassNumber(line), 0);
    ASSERT_LE(ClassNumber(line), 9);

    EXPECT_FALSE(IsRecordLine(line));
    EXPECT_EQ(ClassLineTemplate(line), text);
}

INSTANTIATE_TEST_SUITE_P(FirstCharacters, ClassLineStartingWithClassCharacter,
                         ::testing::Values('?', '@', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'));

struct LineKindCase {
    const char* name;
    std::string line;
    bool record;
};

class IsRecordLineTable : public ::testing::TestWithParam<LineKindCase> {};

TEST_P(IsRecordLineTable, TellsRecordLinesFromTheRest) { EXPECT_EQ(IsRecordLine(GetParam().line), GetParam().record); }

// A record needs both a first byte in 90..99 and a closing separator. "Y" (89) and "d" (100) lie
// just outside the range; the "\\nome" row has a valid class character but ends in "x".
const std::vector<LineKindCase> kLineKinds = {
    {"Class0", "Z" + std::string(10, RS), true},
    {"Class9", "cnome" + std::string(10, RS), true},
    {"BelowClass0", "Ynome" + R, false},
    {"AboveClass9", "dnome" + R, false},
    {"NoClosingSeparator", "\\nome" + R + "x", false},
    {"ClassCharacterAlone", "\\", false},
    {"Empty", "", false},
    {"ClassLine", ClassLine("Carte", kLabels), false},
    {"Header", HeaderLine("Segreto", kCreationTag), false},
};

INSTANTIATE_TEST_SUITE_P(Cases, IsRecordLineTable, ::testing::ValuesIn(kLineKinds),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace arcavo
