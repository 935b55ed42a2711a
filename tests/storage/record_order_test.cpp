#include "storage/record_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "storage/cp1252.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

using arcavo::testing::PrintTo;  // the table cases below, by name

// Names written in UTF-8 here, as the file holds them in Windows-1252.
std::string Cp(const std::string& utf8) { return *Utf8ToCp1252(utf8); }

std::vector<std::string> Shown(const std::vector<std::string>& names) {
    std::vector<std::string> shown;
    for (const auto& name : names) shown.push_back(Cp1252ToUtf8(name));
    return shown;
}

TEST(RecordOrder, ItalianNamesInAlphabeticalOrder) {
    const std::vector<std::string> expected = {"alfa",  "Beta",    "carta 1",    "Carta 10", "Carta 2",
                                               "Città", "Citta B", "Cittadella", "delta",    "Eco",
                                               "élan",  "Émile",   "zeta"};
    // The order a file may hold them in: accented names last, as if appended.
    std::vector<std::string> names;
    for (const char* name : {"zeta", "Carta 2", "Citta B", "Beta", "Cittadella", "carta 1", "Eco", "delta", "Carta 10",
                             "alfa", "Émile", "Città", "élan"})
        names.push_back(Cp(name));
    SortRecordNames(names);
    EXPECT_EQ(Shown(names), expected);
}

struct Pair {
    const char* why;
    const char* first;  // UTF-8
    const char* second;
};
class ComesFirst : public ::testing::TestWithParam<Pair> {};

TEST_P(ComesFirst, InBothDirections) {
    const std::string a = Cp(GetParam().first);
    const std::string b = Cp(GetParam().second);
    EXPECT_TRUE(RecordNameLess(a, b)) << GetParam().why;
    EXPECT_FALSE(RecordNameLess(b, a)) << GetParam().why;
    std::vector<std::string> names = {b, a};
    SortRecordNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{a, b})) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(
    RecordOrder, ComesFirst,
    ::testing::Values(Pair{"accented letters among the plain ones", "élan", "zeta"},
                      Pair{"letters before accents, over the whole name", "Città", "Citta B"},
                      Pair{"accents before case", "Citta", "città"}, Pair{"small letter first", "città", "Città"},
                      Pair{"the plain letter first", "Eco", "Éco"}, Pair{"acute before grave", "perché", "perchè"},
                      Pair{"case counts where the accents are equal", "abc", "Abc"},
                      Pair{"the first letter of differing case decides", "Abc", "ABC"},
                      Pair{"a name before its longer forms", "Carta", "carta 1"},
                      Pair{"a space before the digits", "carta 1", "carta1"},
                      Pair{"digits before letters", "9 vite", "a"}, Pair{"symbols before digits", "-", "0"},
                      Pair{"the euro sign is a symbol", "€uro", "1"},
                      Pair{"a no-break space is a space", "a b", "a\u00a0b"},
                      Pair{"a no-break space before the letters", "a\u00a0b", "ab"}, Pair{"æ is a and e", "ae", "æ"},
                      Pair{"æ is a and e, before f", "æ", "af"}, Pair{"Æ after æ", "æon", "Æon"},
                      Pair{"ß is two s", "ss", "ß"}, Pair{"ß before t", "ß", "st"}, Pair{"œ is o and e", "oe", "œuvre"},
                      Pair{"œ before of", "Œuvre", "of"}, Pair{"š is an s", "šarm", "sb"}, Pair{"ÿ is a y", "ÿ", "z"},
                      Pair{"þ after z", "zz", "þ"}, Pair{"ª is an a", "ª", "b"},
                      Pair{"superscripts are digits", "²", "3"}, Pair{"ø is an o", "øre", "p"},
                      Pair{"controls before spaces", "\t", " "}));

// Every byte has a place of its own: no two differing names compare equal,
// and the order of single bytes is a strict total order.
TEST(RecordOrder, EveryByteHasAPlaceOfItsOwn) {
    std::vector<std::string> bytes;
    for (int b = 0; b < 256; ++b) bytes.emplace_back(1, static_cast<char>(b));
    for (const auto& a : bytes)
        for (const auto& b : bytes)
            if (a != b) {
                EXPECT_NE(RecordNameLess(a, b), RecordNameLess(b, a)) << int(a[0] & 0xff) << " " << int(b[0] & 0xff);
            }
    std::sort(bytes.begin(), bytes.end(),
              [](const std::string& a, const std::string& b) { return RecordNameLess(a, b); });
    for (std::size_t i = 1; i < bytes.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) EXPECT_TRUE(RecordNameLess(bytes[j], bytes[i]));
}

// The whole-list sort, chunk by chunk on many names that share their
// starts, ligatures across the chunks' edges, every byte after a letter,
// agrees with comparing names one pair at a time, and keeps equal names in
// file order.
TEST(RecordOrder, WholeListSortIsTheComparison) {
    const std::vector<std::string> starts = {"Conto co", "CONTO CO",         "conto corrente ", "Conto Corrente",
                                             "carta di", "Carta Di Credito", "Èlite",           "èlite club",
                                             "abcdefg",  "ABCDEFG",          "abcdefgh",        ""};
    const std::vector<std::string> ends = {"",  "a",  "A", "à",  "zz", "1",      "10", "2", " banca", "æ",
                                           "Æ", "ae", "ß", "ss", "œ",  "\u00a0", "€",  "é", "É"};
    std::vector<std::string> names;
    unsigned seed = 11;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::string name = Cp(starts[(seed >> 8) % starts.size()] + ends[(seed >> 16) % ends.size()]);
        if ((seed >> 24) % 3 == 0) name += Cp(ends[(seed >> 4) % ends.size()]);
        // A mark of the place in the file, after a byte of every kind.
        name += static_cast<char>(i % 256);
        names.push_back(name);
        names.push_back(name.substr(0, name.size() - 1));  // repeated names
    }
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return RecordNameLess(names[a], names[b]); });
    std::vector<std::string> expected;
    for (const std::size_t i : order) expected.push_back(names[i]);
    RecordNames packed;
    for (const auto& name : names) packed.add(name);
    SortRecordNames(packed);
    ASSERT_EQ(packed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(packed.at(i), expected[i]) << "at " << i;
}

// A list sorted whole holds, row by row, what sorting the names one pair at
// a time gives, equal names in file order: each name's place tells which
// line it came from.
struct SortCase {
    const char* why;
    std::vector<std::string> (*names)();
};
class WholeListSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(WholeListSort, KeepsEqualNamesInFileOrder) {
    const std::vector<std::string> names = GetParam().names();
    RecordNames packed;
    for (std::size_t i = 0; i < names.size(); ++i) ASSERT_TRUE(packed.add(names[i], PackPlace(i, i)));
    SortRecordNames(packed);
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return RecordNameLess(names[a], names[b]); });
    ASSERT_EQ(packed.size(), names.size());
    for (std::size_t row = 0; row < order.size(); ++row) {
        ASSERT_EQ(packed.at(row), names[order[row]]) << GetParam().why << ", row " << row;
        ASSERT_EQ(packed.place(row), PackPlace(order[row], order[row])) << GetParam().why << ", row " << row;
    }
}

// `count` names drawn from `pool`, so that the radix passes move equal
// names across each other: more than fit the cache, to be split in place
// before the parts are sorted in their buffers.
std::vector<std::string> Drawn(const std::vector<std::string>& pool, std::size_t count) {
    std::vector<std::string> names;
    unsigned seed = 7;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        names.push_back(pool[(seed >> 8) % pool.size()]);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    RecordOrder, WholeListSort,
    ::testing::Values(
        SortCase{"one name, many times", [] { return std::vector<std::string>(20000, "a"); }},
        SortCase{"equal names among others",
                 [] {
                     return Drawn({"Rossi", "rossi", "ROSSI", "Rossa", "Bianchi", "b", "", "Rossi Mario", "R"}, 20000);
                 }},
        SortCase{"ligature names, equal to their letters but for the ligature",
                 [] {
                     return Drawn({Cp("æ"), "ae", "AE", Cp("Æ"), Cp("æon"), "aeon", Cp("ß"), "ss", Cp("straße"),
                                   "strasse", Cp("œuvre"), "oeuvre", Cp("Œuvre"), Cp("aæ"), Cp("aaæ"), Cp("aaaæ"),
                                   Cp("aaaæb"), "aaaaeb", Cp("ææææ")},
                                  20000);
                 }},
        SortCase{"long shared starts, told apart chunks away",
                 [] {
                     const std::string start(700, 'x');
                     std::vector<std::string> pool;
                     for (const char* end : {"", "a", "A", "b", "ab", "a b", "1"}) {
                         pool.push_back(start + end);
                         pool.push_back(start.substr(0, 301) + end);
                         pool.push_back(start.substr(0, 301) + Cp("æ") + end);
                     }
                     return Drawn(pool, 3000);
                 }},
        SortCase{"every length from 0 to 300 of one letter, backwards", [] {
                     std::vector<std::string> names;
                     for (int length = 300; length >= 0; --length) names.push_back(std::string(length, 'z'));
                     for (int length = 300; length >= 0; --length) names.push_back(std::string(length, 'z'));
                     return names;
                 }}));

}  // namespace
}  // namespace arcavo
