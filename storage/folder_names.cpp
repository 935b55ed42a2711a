/*
 * Matches file names without regard to letter case. FoldedName decodes UTF-8 through DecodeOne,
 * lowers each code point and maps each undecodable byte to a value of its own;
 * SameNameIgnoringCase compares two such results. FindName tries the exact name first and lists
 * the folder only when the caller's test refuses it.
 */
#include "storage/folder_names.h"

#include <algorithm>
#include <vector>

#include "storage/filesystem.h"

namespace arcavo {

namespace {

// Code points above Unicode's range stand for bytes that are no UTF-8.
constexpr char32_t kStrayByte = 0x110000;

char32_t Lower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;  // À..Þ, not ×
    switch (c) {
    case 0x160: return 0x161;  // Š
    case 0x152: return 0x153;  // Œ
    case 0x17D: return 0x17E;  // Ž
    case 0x178: return 0xFF;   // Ÿ
    default: return c;
    }
}

// The length of the UTF-8 sequence at `i` and its code point; 0 when the
// bytes there are no well-formed, shortest sequence.
std::size_t DecodeOne(std::string_view s, std::size_t i, char32_t& out) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    char32_t c;
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // Leads C0 and C1 could only begin overlong forms, so they count as stray bytes.
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by length, to refuse overlong forms: E0 80 AF gives 0x2F, below the 0x800 that three
    // bytes must reach.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    out = c;
    return length;
}

}  // namespace

std::u32string FoldedName(std::string_view utf8) {
    std::u32string folded;
    folded.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c;
        const std::size_t length = DecodeOne(utf8, i, c);
        if (length == 0) {
            // A lone byte E9 becomes 0x1100E9, so it never equals a well-formed é, U+00E9.
            // Decoding resumes at the very next byte.
            folded.push_back(kStrayByte + static_cast<unsigned char>(utf8[i]));
            ++i;
        } else {
            folded.push_back(Lower(c));
            i += length;
        }
    }
    return folded;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) { return FoldedName(a) == FoldedName(b); }

std::optional<std::string> FindName(const std::string& folder, std::string_view name, const AcceptFile& accept) {
    const std::string exact(name);
    if (accept(folder + "/" + exact)) return exact;
    std::vector<std::string> items;
    if (Fs().listFolder(folder, items) != 0) return std::nullopt;
    // Without the sort, the choice between PIC.JPG and Pic.jpg would hang on the order in which
    // the folder is listed.
    std::sort(items.begin(), items.end());
    const std::u32string wanted = FoldedName(name);
    for (const std::string& item : items) {
        // The exact spelling was refused above, so it is not tried again.
        if (item != exact && FoldedName(item) == wanted && accept(folder + "/" + item)) return item;
    }
    return std::nullopt;
}

}  // namespace arcavo
