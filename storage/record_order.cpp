#include "storage/record_order.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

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
            ranks[byte] = static_cast<unsigned char>(std::lower_bound(distinct.begin(), distinct.end(), chars[byte]) -
                                                     distinct.begin());
    }
};

const ByteRanks& Ranks() {
    static const ByteRanks ranks;
    return ranks;
}

// Compares two names of equal length by their ranks as written.
bool PlainLess(std::string_view a, std::string_view b) {
    const auto& plain = Ranks().plain;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto ra = plain[static_cast<unsigned char>(a[i])];
        const auto rb = plain[static_cast<unsigned char>(b[i])];
        if (ra != rb) return ra < rb;
    }
    return false;
}

// Names are ordered a chunk of kChunk folded ranks at a time.
constexpr std::size_t kChunk = 8;

// The whole order on two names whose first `from` folded ranks are equal.
bool LessFrom(std::string_view a, std::string_view b, std::size_t from) {
    const auto& folded = Ranks().folded;
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = std::min(from, common); i < common; ++i) {
        const auto ra = folded[static_cast<unsigned char>(a[i])];
        const auto rb = folded[static_cast<unsigned char>(b[i])];
        if (ra != rb) return ra < rb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return PlainLess(a, b);
}

// The folded ranks of a name from `from` on, one more than the rank so that
// 0 stands for past its end, packed so that comparing two numbers compares
// the chunks.
std::uint64_t ChunkKey(std::string_view name, std::size_t from) {
    const auto& folded = Ranks().folded;
    std::uint64_t key = 0;
    for (std::size_t i = from; i < from + kChunk; ++i) {
        const unsigned rank = i < name.size() ? folded[static_cast<unsigned char>(name[i])] + 1u : 0u;
        key = key << 8 | rank;
    }
    return key;
}

struct SortEntry {
    std::uint64_t key;
    std::uint32_t index;
};
using Entries = std::vector<SortEntry>::iterator;

// Stable least-significant-digit radix sort on the keys' bytes below
// `bits`, a byte a pass; a pass where every entry has the same byte is left
// out.
void RadixSort(Entries begin, Entries end, int bits, std::vector<SortEntry>& spare) {
    const auto count = static_cast<std::ptrdiff_t>(end - begin);
    spare.resize(std::max(spare.size(), static_cast<std::size_t>(count)));
    bool inSpare = false;
    for (int shift = 0; shift < bits; shift += 8) {
        const auto from = inSpare ? spare.begin() : begin;
        const auto to = inSpare ? begin : spare.begin();
        std::array<std::size_t, 257> place{};
        for (auto e = from; e != from + count; ++e) ++place[((e->key >> shift) & 0xff) + 1];
        if (std::any_of(place.begin() + 1, place.end(), [&](std::size_t n) { return n == std::size_t(count); }))
            continue;
        for (std::size_t b = 1; b < place.size(); ++b) place[b] += place[b - 1];
        for (auto e = from; e != from + count; ++e)
            to[static_cast<std::ptrdiff_t>(place[(e->key >> shift) & 0xff]++)] = *e;
        inSpare = !inSpare;
    }
    if (inSpare) std::copy(spare.begin(), spare.begin() + count, begin);
}

// Entries that fit a core's own cache with their spare copy.
constexpr std::ptrdiff_t kInCache = 8192;

// The same order on all 64 bits. A long list is first split by the keys'
// top byte (a name's first letter), so that each part is sorted on the
// other bytes while it stays in the cache.
void SortKeys(Entries begin, Entries end, std::vector<SortEntry>& spare) {
    const auto count = end - begin;
    if (count <= kInCache) return RadixSort(begin, end, 64, spare);
    spare.resize(std::max(spare.size(), static_cast<std::size_t>(count)));
    std::array<std::size_t, 257> place{};
    for (auto e = begin; e != end; ++e) ++place[(e->key >> 56) + 1];
    for (std::size_t b = 1; b < place.size(); ++b) place[b] += place[b - 1];
    const std::array<std::size_t, 257> starts = place;
    for (auto e = begin; e != end; ++e) spare[place[e->key >> 56]++] = *e;
    std::copy(spare.begin(), spare.begin() + count, begin);
    for (std::size_t b = 0; b < 256; ++b)
        if (starts[b + 1] - starts[b] > 1)
            RadixSort(begin + static_cast<std::ptrdiff_t>(starts[b]),
                      begin + static_cast<std::ptrdiff_t>(starts[b + 1]), 56, spare);
}

// Sorts entries whose names agree on their first `from` folded ranks: by
// the next chunk's keys, which lie side by side and fit the cache, then each
// run that shares them by the chunk after, and so on; short runs and names
// equal but for letter case by plain comparison. Stable throughout, so that
// equal names keep their order in the file.
void SortFrom(const RecordNames& names, Entries begin, Entries end, std::size_t from, std::vector<SortEntry>& spare) {
    const auto byName = [&](const SortEntry& a, const SortEntry& b) {
        return LessFrom(names.at(a.index), names.at(b.index), from);
    };
    if (end - begin <= 32) return std::stable_sort(begin, end, byName);
    for (auto e = begin; e != end; ++e) e->key = ChunkKey(names.at(e->index), from);
    SortKeys(begin, end, spare);
    for (auto run = begin; run != end;) {
        const auto runEnd = std::find_if(run, end, [&](const SortEntry& e) { return e.key != run->key; });
        const bool longer =
            std::any_of(run, runEnd, [&](const SortEntry& e) { return names.at(e.index).size() > from + kChunk; });
        if (runEnd - run > 1) {
            if (longer)
                SortFrom(names, run, runEnd, from + kChunk, spare);
            else
                std::stable_sort(run, runEnd, [&](const SortEntry& a, const SortEntry& b) {
                    return PlainLess(names.at(a.index), names.at(b.index));
                });
        }
        run = runEnd;
    }
}

}  // namespace

const std::array<unsigned char, 256>& FoldedByteRanks() { return Ranks().folded; }

char32_t FoldedCharacter(unsigned char byte) {
    const char32_t c = Cp1252ToUnicode(byte);
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    switch (c) {
    case 0xB5: return 0x3BC;   // micro sign folds to Greek mu
    case 0x160: return 0x161;  // Š
    case 0x152: return 0x153;  // Œ
    case 0x17D: return 0x17E;  // Ž
    case 0x178: return 0xFF;   // Ÿ
    default: return c;
    }
}

void SortRecordNames(RecordNames& names) {
    std::vector<SortEntry> entries(names.size());
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].index = static_cast<std::uint32_t>(i);
    std::vector<SortEntry> spare;
    SortFrom(names, entries.begin(), entries.end(), 0, spare);
    RecordNames sorted;
    sorted.bytes.reserve(names.bytes.size());
    sorted.ends.reserve(names.size());
    for (const SortEntry& entry : entries) sorted.add(names.at(entry.index));
    names = std::move(sorted);
    entries = {};
    spare = {};
#ifdef __GLIBC__
    // The read buffer and the sort's keys were as large as the list itself;
    // the allocator would keep their pages for later, so the list would cost
    // about twice what it holds for as long as the program runs.
    malloc_trim(0);
#endif
}

void SortRecordNames(std::vector<std::string>& names) {
    RecordNames packed;
    for (const auto& name : names) packed.add(name);
    SortRecordNames(packed);
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = packed.at(i);
}

}  // namespace arcavo
