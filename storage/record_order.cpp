#include "storage/record_order.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "storage/cp1252.h"

namespace arcavo {

namespace {

// Each byte's place in the list's order, once letter case aside and once as
// written: comparing names through these tables is comparing them as text.
struct ByteRanks {
    std::array<unsigned char, 256> folded{};
    std::array<unsigned char, 256> plain{};
    ByteRanks() {
        std::array<char32_t, 256> foldedChar{};
        std::array<char32_t, 256> plainChar{};
        for (int byte = 0; byte < 256; ++byte) {
            plainChar[byte] = Cp1252ToUnicode(static_cast<unsigned char>(byte));
            foldedChar[byte] = FoldedCharacter(static_cast<unsigned char>(byte));
        }
        Rank(foldedChar, folded);
        Rank(plainChar, plain);
    }
    // Dense ranks: equal characters share a rank, and there are fewer than
    // 256 distinct ones once folded.
    static void Rank(const std::array<char32_t, 256>& chars, std::array<unsigned char, 256>& ranks) {
        std::vector<char32_t> distinct(chars.begin(), chars.end());
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        for (std::size_t byte = 0; byte < chars.size(); ++byte)
            ranks[byte] = static_cast<unsigned char>(
                std::lower_bound(distinct.begin(), distinct.end(), chars[byte]) - distinct.begin());
    }
};

const ByteRanks& Ranks() {
    static const ByteRanks ranks;
    return ranks;
}

// Compares two names of equal length by their ranks as written.
bool PlainLess(const std::string& a, const std::string& b) {
    const auto& plain = Ranks().plain;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto ra = plain[static_cast<unsigned char>(a[i])];
        const auto rb = plain[static_cast<unsigned char>(b[i])];
        if (ra != rb) return ra < rb;
    }
    return false;
}

}  // namespace

char32_t FoldedCharacter(unsigned char byte) {
    const char32_t c = Cp1252ToUnicode(byte);
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    switch (c) {
    case 0xB5: return 0x3BC;    // micro sign folds to Greek mu
    case 0x160: return 0x161;   // Š
    case 0x152: return 0x153;   // Œ
    case 0x17D: return 0x17E;   // Ž
    case 0x178: return 0xFF;    // Ÿ
    default: return c;
    }
}

void SortRecordNames(std::vector<std::string>& names) {
    // Each name's folded ranks, side by side in one buffer, so that most
    // comparisons are one memcmp; names equal but for letter case are few.
    const auto& folded = Ranks().folded;
    struct Entry {
        std::size_t offset;
        std::size_t length;
        std::size_t index;
    };
    std::string keys;
    std::vector<Entry> entries;
    entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        entries.push_back({keys.size(), names[i].size(), i});
        for (const char c : names[i]) keys.push_back(static_cast<char>(folded[static_cast<unsigned char>(c)]));
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const int order = std::memcmp(keys.data() + a.offset, keys.data() + b.offset, std::min(a.length, b.length));
        if (order != 0) return order < 0;
        if (a.length != b.length) return a.length < b.length;
        if (PlainLess(names[a.index], names[b.index])) return true;
        if (PlainLess(names[b.index], names[a.index])) return false;
        return a.index < b.index;
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const Entry& entry : entries) sorted.push_back(std::move(names[entry.index]));
    names = std::move(sorted);
}

}  // namespace arcavo
