/*
 * Checks the conversion between Windows-1252 bytes and UTF-8 in both directions: whatever byte
 * goes out must come back, and UTF-8 that is malformed or has no byte in the code page gives no
 * result at all.
 */
#include "storage/cp1252.h"
#include "tests/support/gtest_printing.h"

#include <gtest/gtest.h>

#include <string>

namespace arcavo {
namespace {

using arcavo::testing::PrintTo;  // the table cases below, by name

TEST(Cp1252, EveryByteSurvivesUtf8) {
    std::string all;
    // Includes byte 0 and the five bytes the code page leaves unassigned, such as 0x81.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_EQ(Utf8ToCp1252(utf8), all);
    // A wrong but reversible mapping would pass the round trip, so three characters are fixed
    // here.
    EXPECT_EQ(Cp1252ToUtf8("\x80\xe8\xdf"), "\u20ac\u00e8\u00df");
}

struct Refused {
    const char* why;
    std::string utf8;
};
class Utf8Refused : public ::testing::TestWithParam<Refused> {};

TEST_P(Utf8Refused, GivesNothing) { EXPECT_FALSE(Utf8ToCp1252(GetParam().utf8).has_value()) << GetParam().why; }

INSTANTIATE_TEST_SUITE_P(Cp1252, Utf8Refused,
                         ::testing::Values(Refused{"no byte in the code page", "\xc5\x82"},
                                           Refused{"cut short", "a\xc3"}, Refused{"a continuation byte alone", "\x80"},
                                           Refused{"over-long form of a slash", "\xc0\xaf"},
                                           Refused{"outside the basic plane", "\xf0\x9f\x98\x80"},
                                           Refused{"lead byte without continuation", "\xe2\x82x"}));

}  // namespace
}  // namespace arcavo
