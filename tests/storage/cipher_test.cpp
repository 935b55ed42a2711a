#include "storage/cipher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace arcavo {
namespace {

struct ShiftRow {
    std::size_t length;
    std::vector<int> shifts;
};

class ShiftTable : public ::testing::TestWithParam<ShiftRow> {};

TEST_P(ShiftTable, ShiftsEveryPositionByItsTableValue) {
    const ShiftRow& row = GetParam();
    ASSERT_EQ(row.shifts.size(), row.length);
    const std::string plain(row.length, 'A');
    const std::string enciphered = Cifra(plain);
    ASSERT_EQ(enciphered.size(), row.length);
    for (std::size_t i = 0; i < row.length; ++i) {
        EXPECT_EQ(Shift(row.length, i + 1), row.shifts[i]) << "position " << i + 1;
        EXPECT_EQ(static_cast<unsigned char>(enciphered[i]), 'A' + row.shifts[i]) << "position " << i + 1;
    }
    EXPECT_EQ(Decifra(enciphered), plain);
}

INSTANTIATE_TEST_SUITE_P(Lengths1To8, ShiftTable,
                         ::testing::Values(ShiftRow{1, {7}}, ShiftRow{2, {7, 2}}, ShiftRow{3, {8, 2, 7}},
                                           ShiftRow{4, {8, 3, 7, 2}}, ShiftRow{5, {9, 3, 8, 2, 7}},
                                           ShiftRow{6, {9, 4, 8, 3, 7, 2}}, ShiftRow{7, {10, 4, 9, 3, 8, 2, 7}},
                                           ShiftRow{8, {10, 5, 9, 4, 8, 3, 7, 2}}));

TEST(Cipher, WorkedExamples) {
    EXPECT_EQ(Cifra("abc"), "idj");
    EXPECT_EQ(Decifra("idj"), "abc");
    EXPECT_EQ(Cifra("a"), "h");
    EXPECT_EQ(Cifra("ab"), "hd");
    EXPECT_EQ(Decifra("hd"), "ab");
}

TEST(Cipher, EmptyTextStaysEmpty) {
    EXPECT_EQ(Cifra(""), "");
    EXPECT_EQ(Decifra(""), "");
    EXPECT_TRUE(Decipherable(""));
    EXPECT_EQ(FirstUncipherable(""), std::nullopt);
}

// Texts of codes 32 and above, each code low enough for its shift.
std::vector<std::string> PrintableTexts() {
    std::mt19937 random(20020);
    std::vector<std::string> texts;
    for (std::size_t length = 1; length <= 90; ++length) {
        for (int round = 0; round < 4; ++round) {
            std::string text(length, ' ');
            for (std::size_t i = 0; i < length; ++i) {
                std::uniform_int_distribution<int> code(32, 255 - Shift(length, i + 1));
                text[i] = static_cast<char>(code(random));
            }
            texts.push_back(text);
        }
    }
    // The highest codes that every position can still take.
    for (std::size_t length = 1; length <= 60; ++length) {
        std::string text(length, ' ');
        for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(255 - Shift(length, i + 1));
        texts.push_back(text);
    }
    return texts;
}

TEST(Cipher, PrintableTextsSurviveTheRoundTrip) {
    for (const auto& text : PrintableTexts()) {
        ASSERT_EQ(FirstUncipherable(text), std::nullopt);
        const std::string enciphered = Cifra(text);
        ASSERT_EQ(enciphered.size(), text.size());
        EXPECT_TRUE(Decipherable(enciphered));
        EXPECT_EQ(Decifra(enciphered), text);
    }
}

TEST(Cipher, PrintableTextNeverEnciphersToLineEndsOrSeparator) {
    for (const auto& text : PrintableTexts()) {
        const std::string enciphered = Cifra(text);
        for (const char forbidden : {'\n', '\r', '\x1e'})
            EXPECT_EQ(enciphered.find(forbidden), std::string::npos) << "text of length " << text.size();
    }
    // The lowest printable code at every position, where the separator is closest.
    for (std::size_t length = 1; length <= 40; ++length)
        for (const char c : Cifra(std::string(length, ' '))) EXPECT_GE(static_cast<unsigned char>(c), 34);
}

struct UncipherableCase {
    const char* name;
    std::string plain;
    std::optional<std::size_t> first;
};

class FirstUncipherableTable : public ::testing::TestWithParam<UncipherableCase> {};

TEST_P(FirstUncipherableTable, FindsTheFirstByteThatWouldPass255) {
    EXPECT_EQ(FirstUncipherable(GetParam().plain), GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstUncipherableTable,
    ::testing::Values(UncipherableCase{"Plain", "Password", std::nullopt},
                      UncipherableCase{"Code255Alone", "\xff", 0},
                      UncipherableCase{"Code255AtEvenPosition", "ab\xff" "d", 2},
                      UncipherableCase{"Code255Last", "abcdef\xff", 6},
                      UncipherableCase{"FirstOfTwoBadBytes", "a\xff\xff", 1},
                      // "ab?" has shifts 8, 2, 7: the last position takes 7.
                      UncipherableCase{"Code249AtShift7", "ab\xf9", 2},
                      UncipherableCase{"Code248AtShift7", "ab\xf8", std::nullopt},
                      UncipherableCase{"Code249AtShift2", "a\xf9", std::nullopt},
                      UncipherableCase{"Code253AtShift2", "a\xfd", std::nullopt},
                      UncipherableCase{"Code254AtShift2", "a\xfe", 1},
                      // A 51-character text is shifted by 32 at its first position.
                      UncipherableCase{"Long224First", std::string(1, '\xe0') + std::string(50, 'a'), 0},
                      UncipherableCase{"Long223First", std::string(1, '\xdf') + std::string(50, 'a'), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct DecipherCase {
    const char* name;
    std::string enciphered;
    std::string plain;  // what Decifra gives: everything before the first byte that would go below 0
    bool decipherable;
};

class DecifraTable : public ::testing::TestWithParam<DecipherCase> {};

TEST_P(DecifraTable, StopsBeforeAByteThatWouldGoBelowZero) {
    EXPECT_EQ(Decifra(GetParam().enciphered), GetParam().plain);
    EXPECT_EQ(Decipherable(GetParam().enciphered), GetParam().decipherable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecifraTable,
    ::testing::Values(DecipherCase{"Whole", "idj", "abc", true},
                      DecipherCase{"LowestDecipherable", "\x08\x02\x07", std::string("\0\0\0", 3), true},
                      DecipherCase{"FirstByteTooLow", "\x06", "", false},
                      DecipherCase{"SecondByteTooLow", "i\x01j", "a", false},
                      DecipherCase{"LastByteTooLow", "id\x06", "ab", false},
                      // "i" alone is shifted by 7, not by the 8 it had in "idj".
                      DecipherCase{"PieceOfLongerText", "i", "b", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace arcavo
