/*
 * Converts text between the code page and UTF-8 through single Unicode characters, with one
 * 32-entry table for the bytes 0x80..0x9F; any other byte equals its code point. Encoding appends
 * to the caller's string and cannot reject a byte, while decoding is strict: the first bad
 * sequence or character without a byte discards the whole result.
 */
#include "storage/cp1252.h"

#include <array>

namespace arcavo {

namespace {
// Unicode of the bytes 0x80..0x9F.
constexpr std::array<char16_t, 32> kHighControls = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes three bytes at most, enough for the 16-bit characters the table gives: 0x20AC becomes E2
// 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}
}  // namespace

char16_t Cp1252ToUnicode(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : char16_t(byte);
}

std::optional<unsigned char> UnicodeToCp1252(char32_t unicode) {
    // 0x80..0x9F must go through the table: 0x81 is found there as itself, but 0x80 is not, since
    // that byte means 0x20AC.
    if (unicode < 0x80 || (unicode >= 0xA0 && unicode <= 0xFF)) return static_cast<unsigned char>(unicode);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == unicode) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

// Expects a Unicode character, not a byte: byte 0x80 is no control once converted.
bool IsControlCharacter(char32_t unicode) { return unicode < 0x20 || (unicode >= 0x7F && unicode <= 0x9F); }

void AppendCp1252AsUtf8(std::string& out, std::string_view bytes) {
    for (const char byte : bytes) AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(byte)));
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    AppendCp1252AsUtf8(out, bytes);
    return out;
}

std::optional<std::string> Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte's top bits give the length; a continuation byte or 0xF8 and above gives 0.
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > utf8.size()) return std::nullopt;
        // The mask keeps the lead's payload bits. For E2 82 AC it is 0x0F, leaving 2; the loop
        // then makes 0x82 and 0x20AC.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        // Over-long forms name no character of their own.
        constexpr std::array<char32_t, 5> kLeast = {0, 0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the 0x80 that two bytes must reach.
        if (c < kLeast[length]) return std::nullopt;
        // Surrogates and four-byte characters end here, as neither has a byte.
        const auto byte = UnicodeToCp1252(c);
        if (!byte) return std::nullopt;
        out.push_back(static_cast<char>(*byte));
        i += length;
    }
    return out;
}

}  // namespace arcavo
