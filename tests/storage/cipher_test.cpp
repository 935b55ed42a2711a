#include "storage/cipher.h"
#include "tests/support/gtest_printing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace arcavo {
namespace {

using arcavo::testing::PrintTo;  // the table cases below, by name

struct ShiftRow {
    std::size_t length;
    std::vector<int> shifts;
};
void PrintTo(const ShiftRow& row, std::ostream* os) { *os << "length " << row.length; }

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

const std::vector<ShiftRow> kShiftRows = {
    {1, {7}},
    {2, {7, 2}},
    {3, {8, 2, 7}},
    {4, {8, 3, 7, 2}},
    {5, {9, 3, 8, 2, 7}},
    {6, {9, 4, 8, 3, 7, 2}},
    {7, {10, 4, 9, 3, 8, 2, 7}},
    {8, {10, 5, 9, 4, 8, 3, 7, 2}},
};

INSTANTIATE_TEST_SUITE_P(Lengths1To8, ShiftTable, ::testing::ValuesIn(kShiftRows));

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
    for (std::size_t length = 1; length <= 300; ++length) {
        for (int round = 0; round < 3; ++round) {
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

// The cipher one byte at a time, straight from the shift rule.
std::string ReferenceCifra(const std::string& plain) {
    std::string out = plain;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>((static_cast<unsigned char>(out[i]) + Shift(out.size(), i + 1)) % 256);
    return out;
}

std::string ReferenceDecifra(const std::string& enciphered) {
    std::string out;
    for (std::size_t i = 0; i < enciphered.size(); ++i) {
        const int c = static_cast<unsigned char>(enciphered[i]) - Shift(enciphered.size(), i + 1);
        if (c < 0) break;
        out += static_cast<char>(c);
    }
    return out;
}

void ExpectLikeTheReference(const std::string& text) {
    const std::size_t n = text.size();
    const std::string deciphered = ReferenceDecifra(text);
    EXPECT_EQ(Cifra(text), ReferenceCifra(text)) << "length " << n;
    EXPECT_EQ(Decifra(text), deciphered) << "length " << n;
    EXPECT_EQ(Decipherable(text), deciphered.size() == n) << "length " << n;

    std::string inPlace = text;
    CifraInPlace(inPlace);
    EXPECT_EQ(inPlace, ReferenceCifra(text)) << "length " << n;

    // Deciphered up to where it stops; from there on the bytes are as they were.
    inPlace = text;
    const std::size_t done = DecifraInPlace(inPlace);
    EXPECT_EQ(done, deciphered.size()) << "length " << n;
    EXPECT_EQ(inPlace, deciphered + text.substr(deciphered.size())) << "length " << n;
}

// Any bytes at all, wrapping ones included, over lengths on both sides of
// every word boundary and of the longest precomputed shift row.
TEST(Cipher, AnyBytesBehaveLikeTheByteByByteRule) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t length = 0; length <= 300; ++length) {
        for (int round = 0; round < 8; ++round) {
            std::string text(length, '\0');
            for (auto& c : text) c = static_cast<char>(byte(random));
            ExpectLikeTheReference(text);
        }
        std::string high(length, '\xff');
        ExpectLikeTheReference(high);
        ExpectLikeTheReference(Cifra(high));
    }
}

// Every byte exactly at its shift, then one byte one below it in turn: the
// first byte that goes below 0 is found wherever it lies.
TEST(Cipher, DecipheringStopsAtAByteJustBelowItsShiftAnywhere) {
    for (const std::size_t length : {1, 7, 8, 9, 15, 16, 17, 24, 31, 33, 64, 100, 255, 256, 257, 300}) {
        std::string atShift(length, '\0');
        for (std::size_t i = 0; i < length; ++i) atShift[i] = static_cast<char>(Shift(length, i + 1));
        ExpectLikeTheReference(atShift);
        EXPECT_EQ(Decifra(atShift), std::string(length, '\0'));
        for (std::size_t bad = 0; bad < length; ++bad) {
            std::string text = atShift;
            text[bad] = static_cast<char>(text[bad] - 1);
            ASSERT_EQ(ReferenceDecifra(text).size(), bad);
            ExpectLikeTheReference(text);
            // A second low byte further on changes nothing.
            if (bad + 3 < length) {
                text[bad + 3] = '\0';
                ExpectLikeTheReference(text);
            }
        }
    }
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

const std::vector<UncipherableCase> kUncipherable = {
    {"Plain", "Password", std::nullopt},
    {"Code255Alone", "\xff", 0},
    {"Code255AtEvenPosition", "ab\xff!", 2},
    {"Code255Last", "abcdef\xff", 6},
    {"FirstOfTwoBadBytes", "a\xff\xff", 1},
    // "ab?" has shifts 8, 2, 7: the last position takes 7.
    {"Code249AtShift7", "ab\xf9", 2},
    {"Code248AtShift7", "ab\xf8", std::nullopt},
    {"Code249AtShift2", "a\xf9", std::nullopt},
    {"Code253AtShift2", "a\xfd", std::nullopt},
    {"Code254AtShift2", "a\xfe", 1},
    // A 51-character text is shifted by 32 at its first position.
    {"Long224First", std::string(1, '\xe0') + std::string(50, 'a'), 0},
    {"Long223First", std::string(1, '\xdf') + std::string(50, 'a'), std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, FirstUncipherableTable, ::testing::ValuesIn(kUncipherable),
                         [](const auto& test) { return std::string(test.param.name); });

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

const std::vector<DecipherCase> kDecipher = {
    {"Whole", "idj", "abc", true},
    {"LowestDecipherable", "\x08\x02\x07", std::string("\0\0\0", 3), true},
    {"FirstByteTooLow", "\x06", "", false},
    {"SecondByteTooLow", "i\x01j", "a", false},
    {"LastByteTooLow", "id\x06", "ab", false},
    // "i" alone is shifted by 7, not by the 8 it had in "idj".
    {"PieceOfLongerText", "i", "b", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, DecifraTable, ::testing::ValuesIn(kDecipher),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace arcavo
