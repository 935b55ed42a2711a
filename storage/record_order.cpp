#include "storage/record_order.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "storage/cp1252.h"

namespace arcavo {

namespace {

// Each byte's place in the order once letter case is aside: for the search
// of a typed name, which ignores case.
struct FoldedRanks {
    std::array<unsigned char, 256> folded{};
    FoldedRanks() {
        std::array<char32_t, 256> chars{};
        for (int byte = 0; byte < 256; ++byte) chars[byte] = FoldedCharacter(static_cast<unsigned char>(byte));
        std::vector<char32_t> distinct(chars.begin(), chars.end());
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        for (std::size_t byte = 0; byte < chars.size(); ++byte)
            folded[byte] = static_cast<unsigned char>(std::lower_bound(distinct.begin(), distinct.end(), chars[byte]) -
                                                      distinct.begin());
    }
};

// Accents, in the order in which they follow the plain letter.
enum Accent : unsigned char {
    kNone,
    kAcute,
    kGrave,
    kCircumflex,
    kCaron,
    kRing,
    kDiaeresis,
    kTilde,
    kCedilla,
    kStroke,
    kHook,
};

// Letter case and form, in the order in which they follow the small letter:
// an ordinal, superscript, ligature or no-break form comes after the plain
// small one, capitals after both.
enum Form : unsigned char { kSmall, kSmallVariant, kCapital, kCapitalVariant };

// What a character is made of: the letters (a ligature has two), or the
// character itself when it is no letter, with its accent and its form.
struct Makeup {
    enum Kind : unsigned char { kControl, kSpace, kSymbol, kDigit, kLetter } kind;
    char32_t base;
    char32_t second = 0;  // the second letter of a ligature
    Accent accent = kNone;
    Form form = kSmall;
};

// The Windows-1252 letters with accents, and the few letters of other kinds.
Makeup MakeupOf(char32_t c) {
    if (IsControlCharacter(c)) return {Makeup::kControl, c};
    if (c == U' ') return {Makeup::kSpace, U' '};
    if (c == 0xA0) return {Makeup::kSpace, U' ', 0, kNone, kSmallVariant};
    if (c >= U'0' && c <= U'9') return {Makeup::kDigit, c};
    if (c == 0xB9) return {Makeup::kDigit, U'1', 0, kNone, kSmallVariant};
    if (c == 0xB2 || c == 0xB3) return {Makeup::kDigit, U'0' + (c - 0xB0), 0, kNone, kSmallVariant};
    if (c >= U'a' && c <= U'z') return {Makeup::kLetter, c};
    if (c >= U'A' && c <= U'Z') return {Makeup::kLetter, c + 0x20, 0, kNone, kCapital};
    // Latin-1's letters: the small ones are the capitals plus 0x20.
    if (c >= 0xC0 && c <= 0xFE && c != 0xD7 && c != 0xF7 && c != 0xDF) {
        const Form form = c < 0xE0 ? kCapital : kSmall;
        const Form ligature = c < 0xE0 ? kCapitalVariant : kSmallVariant;
        // Indexed by the small letter less 0xE0.
        static constexpr struct {
            char32_t base;
            Accent accent;
        } kLatin1[31] = {
            {U'a', kGrave},      {U'a', kAcute},     {U'a', kCircumflex}, {U'a', kTilde},     {U'a', kDiaeresis},
            {U'a', kRing},       {U'a', kNone},      {U'c', kCedilla},    {U'e', kGrave},     {U'e', kAcute},
            {U'e', kCircumflex}, {U'e', kDiaeresis}, {U'i', kGrave},      {U'i', kAcute},     {U'i', kCircumflex},
            {U'i', kDiaeresis},  {U'd', kStroke},    {U'n', kTilde},      {U'o', kGrave},     {U'o', kAcute},
            {U'o', kCircumflex}, {U'o', kTilde},     {U'o', kDiaeresis},  {0, kNone},         {U'o', kStroke},
            {U'u', kGrave},      {U'u', kAcute},     {U'u', kCircumflex}, {U'u', kDiaeresis}, {U'y', kAcute},
            {0xFE, kNone},
        };
        const auto& letter = kLatin1[(c | 0x20) - 0xE0];
        if ((c | 0x20) == 0xE6) return {Makeup::kLetter, U'a', U'e', kNone, ligature};  // æ
        return {Makeup::kLetter, letter.base, 0, letter.accent, form};
    }
    switch (c) {
    case 0xDF: return {Makeup::kLetter, U's', U's', kNone, kSmallVariant};     // ß
    case 0xFF: return {Makeup::kLetter, U'y', 0, kDiaeresis, kSmall};          // ÿ
    case 0x178: return {Makeup::kLetter, U'y', 0, kDiaeresis, kCapital};       // Ÿ
    case 0x161: return {Makeup::kLetter, U's', 0, kCaron, kSmall};             // š
    case 0x160: return {Makeup::kLetter, U's', 0, kCaron, kCapital};           // Š
    case 0x17E: return {Makeup::kLetter, U'z', 0, kCaron, kSmall};             // ž
    case 0x17D: return {Makeup::kLetter, U'z', 0, kCaron, kCapital};           // Ž
    case 0x153: return {Makeup::kLetter, U'o', U'e', kNone, kSmallVariant};    // œ
    case 0x152: return {Makeup::kLetter, U'o', U'e', kNone, kCapitalVariant};  // Œ
    case 0x192: return {Makeup::kLetter, U'f', 0, kHook, kSmall};              // ƒ
    case 0xAA: return {Makeup::kLetter, U'a', 0, kNone, kSmallVariant};        // ª
    case 0xBA: return {Makeup::kLetter, U'o', 0, kNone, kSmallVariant};        // º
    case 0xB5: return {Makeup::kLetter, 0x3BC};  // µ, the Greek mu: after the Latin letters and þ
    default: return {Makeup::kSymbol, c};
    }
}

// One step of the order: the letter (or character) first, its accent next,
// its case last. A byte gives one element, a ligature two.
struct Element {
    unsigned char primary = 0;  // 0: past the end of the name
    unsigned char secondary = 0;
    unsigned char tertiary = 0;
};

// The table of the order over the 256 bytes: each byte's one or two
// elements. Primary weights: controls, spaces, the other symbols, digits,
// letters; never 0, which ends a name, so a name comes before its longer
// forms.
struct ByteOrder {
    std::array<Element, 256> first{};
    std::array<Element, 256> second{};  // primary 0: the byte gives one element
    // The primary weights alone, for the sort's keys.
    std::array<unsigned char, 256> primary{};
    std::array<unsigned char, 256> secondPrimary{};
    // The first primary weight, with kLigature set for a byte of two elements:
    // one look-up a byte where nearly every name has no ligature.
    static constexpr unsigned kLigature = 0x100;
    std::array<std::uint16_t, 256> packed{};
    ByteOrder() {
        std::array<Makeup, 256> makeup{};
        std::vector<std::pair<int, char32_t>> keys;
        for (int byte = 0; byte < 256; ++byte) {
            makeup[byte] = MakeupOf(Cp1252ToUnicode(static_cast<unsigned char>(byte)));
            keys.emplace_back(makeup[byte].kind, makeup[byte].base);
            if (makeup[byte].second) keys.emplace_back(makeup[byte].kind, makeup[byte].second);
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        const auto weight = [&](Makeup::Kind kind, char32_t base) {
            return static_cast<unsigned char>(
                1 + (std::lower_bound(keys.begin(), keys.end(), std::pair<int, char32_t>(kind, base)) - keys.begin()));
        };
        for (int byte = 0; byte < 256; ++byte) {
            const Makeup& m = makeup[byte];
            first[byte] = {weight(m.kind, m.base), m.accent, m.form};
            if (m.second) second[byte] = {weight(m.kind, m.second), m.accent, m.form};
        }
        for (int byte = 0; byte < 256; ++byte) {
            primary[byte] = first[byte].primary;
            secondPrimary[byte] = second[byte].primary;
            packed[byte] = static_cast<std::uint16_t>(primary[byte] | (secondPrimary[byte] ? kLigature : 0));
        }
    }
};

const ByteOrder& Order() {
    static const ByteOrder order;
    return order;
}

// Walks the elements of a name.
class Elements {
public:
    explicit Elements(std::string_view name) : name_(name) {}
    // The next element; primary 0 once past the end.
    Element next() {
        if (pending_.primary) return std::exchange(pending_, Element{});
        if (at_ == name_.size()) return {};
        const auto byte = static_cast<unsigned char>(name_[at_++]);
        pending_ = Order().second[byte];
        return Order().first[byte];
    }

private:
    std::string_view name_;
    std::size_t at_ = 0;
    Element pending_;
};

std::size_t ElementCount(std::string_view name) {
    const auto& second = Order().second;
    std::size_t count = name.size();
    for (const char c : name) count += second[static_cast<unsigned char>(c)].primary != 0;
    return count;
}

// Compares two names whose letters are the same, element by element: by
// accents, then by case.
bool TieLessByElements(std::string_view a, std::string_view b) {
    for (const auto level : {&Element::secondary, &Element::tertiary}) {
        Elements ea(a), eb(b);
        for (Element x = ea.next(), y = eb.next(); x.primary || y.primary; x = ea.next(), y = eb.next())
            if (x.*level != y.*level) return x.*level < y.*level;
    }
    return false;
}

// The same, a byte at a time while no ligature is met: with the same
// letters and no ligature, two names have the same length.
bool TieLess(std::string_view a, std::string_view b) {
    if (a == b) return false;
    const auto& order = Order();
    if (a.size() != b.size()) return TieLessByElements(a, b);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (order.secondPrimary[x] | order.secondPrimary[y]) return TieLessByElements(a, b);
        if (order.first[x].secondary != order.first[y].secondary)
            return order.first[x].secondary < order.first[y].secondary;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (order.first[x].tertiary != order.first[y].tertiary)
            return order.first[x].tertiary < order.first[y].tertiary;
    }
    return false;
}

// The letters of two names, element by element: -1, 0 or 1.
int CompareLettersByElements(std::string_view a, std::string_view b) {
    Elements ea(a), eb(b);
    for (Element x = ea.next(), y = eb.next(); x.primary || y.primary; x = ea.next(), y = eb.next())
        if (x.primary != y.primary) return x.primary < y.primary ? -1 : 1;
    return 0;
}

// The same, a byte at a time while no ligature is met.
inline int CompareLetters(std::string_view a, std::string_view b) {
    const auto& packed = Order().packed;
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned x = packed[static_cast<unsigned char>(a[i])];
        const unsigned y = packed[static_cast<unsigned char>(b[i])];
        if ((x | y) & ByteOrder::kLigature) return CompareLettersByElements(a, b);
        if (x != y) return x < y ? -1 : 1;
    }
    // One is the other's start: the shorter has fewer elements.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool WholeLess(std::string_view a, std::string_view b) {
    const int letters = CompareLetters(a, b);
    return letters != 0 ? letters < 0 : TieLess(a, b);
}

// Names are ordered a chunk of kChunk primary weights at a time.
constexpr std::size_t kChunk = 4;
using ChunkKey = std::uint32_t;

// The primary weights of a name's elements from element `from` on, packed so
// that comparing two numbers compares the chunks; 0 stands for past its end.
ChunkKey ChunkKeyByElements(std::string_view name, std::size_t from) {
    const auto& order = Order();
    ChunkKey key = 0;
    std::size_t taken = 0;
    std::size_t i = 0;
    // Past the first `from` elements; a ligature may straddle the edge.
    for (std::size_t element = 0; element < from && i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        element += order.secondPrimary[byte] ? 2 : 1;
        if (element > from) {
            key = order.secondPrimary[byte];
            taken = 1;
        }
    }
    for (; i < name.size() && taken < kChunk; ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        key = key << 8 | order.primary[byte];
        ++taken;
        if (order.secondPrimary[byte] && taken < kChunk) {
            key = key << 8 | order.secondPrimary[byte];
            ++taken;
        }
    }
    for (; taken < kChunk; ++taken) key <<= 8;
    return key;
}

// The same for a name without a ligature, a byte an element.
ChunkKey PlainChunkKey(std::string_view name, std::size_t from) {
    const auto& primary = Order().primary;
    ChunkKey key = 0;
    for (std::size_t i = from; i < from + kChunk; ++i)
        key = key << 8 | (i < name.size() ? primary[static_cast<unsigned char>(name[i])] : 0u);
    return key;
}

bool HasLigature(std::string_view name) {
    const auto& packed = Order().packed;
    unsigned seen = 0;
    for (const char c : name) seen |= packed[static_cast<unsigned char>(c)];
    return seen & ByteOrder::kLigature;
}

// Sorts the rows of a list, each an entry number, in place: an in-place
// radix sort (American flag) on the keys of a chunk of each name, a byte of
// the key a pass, the rows that share a whole key then by the next chunk;
// short ranges, and names equal but for their accents and case, by
// comparison. Nothing beside the rows but a key each and two buffers of a
// fixed size, no second copy of the list: the sort adds 4 bytes a name.
// Equal names keep the order of their entries, the order in which they were
// added (the file's).
template <typename NameOf>
class RowSorter {
public:
    RowSorter(NameOf nameOf, std::vector<std::uint32_t>& rows) : nameOf_(nameOf), rows_(rows), keys_(rows.size()) {}

    void sort() {
        // Marked while the sort lasts: a name with a ligature has more
        // elements than bytes. An entry number never reaches the top bit
        // (every entry takes 8 bytes of a buffer of at most 4 GiB).
        // The marks go however the sort ends: should memory run out, the
        // rows still hold every entry once, in some order.
        struct Unmark {
            std::vector<std::uint32_t>& rows;
            ~Unmark() {
                for (std::uint32_t& row : rows) row &= ~kLigature;
            }
        } unmark{rows_};
        for (std::uint32_t& row : rows_)
            if (HasLigature(nameOf_(row))) row |= kLigature;
        tasks_.push_back({0, rows_.size(), 0, kFreshChunk});
        while (!tasks_.empty()) {
            const Task task = tasks_.back();
            tasks_.pop_back();
            run(task);
        }
    }

private:
    static constexpr std::uint32_t kLigature = std::uint32_t{1} << 31;
    // Ranges this short are sorted by comparison.
    static constexpr std::size_t kShort = 32;
    // Ranges this short are sorted apart from the rest, in two buffers of
    // 64 KiB.
    static constexpr std::size_t kInCache = 8192;
    // The shift of a task whose keys are still to be made; -8: the range
    // shares its whole keys.
    static constexpr int kFreshChunk = 32;
    static constexpr int kFirstByte = 24;

    // Rows [begin, end) agree on their first `from` elements, and on the
    // bytes of their keys above `shift`.
    struct Task {
        std::size_t begin;
        std::size_t end;
        std::size_t from;
        int shift;
    };

    std::uint32_t entry(std::size_t i) const { return rows_[i] & ~kLigature; }
    std::string_view name(std::size_t i) const { return nameOf_(entry(i)); }
    unsigned digit(std::size_t i, int shift) const { return keys_[i] >> shift & 0xff; }

    void run(Task task) {
        if (task.shift == kFreshChunk) {
            for (std::size_t i = task.begin; i < task.end; ++i) {
                const std::string_view n = name(i);
                keys_[i] = rows_[i] & kLigature ? ChunkKeyByElements(n, task.from) : PlainChunkKey(n, task.from);
            }
            task.shift = kFirstByte;
        }
        if (task.end - task.begin <= kShort) return sortShort(task.begin, task.end);
        if (task.shift >= 0 && task.end - task.begin <= kInCache) return sortInCache(task);
        // The first byte that tells the rows apart splits them.
        for (; task.shift >= 0; task.shift -= 8)
            if (split(task)) return;
        sharedKey(task);
    }

    // Puts each row among those of the same key byte, in place, and takes on
    // each group of more than one row; false, with nothing moved, when all
    // the rows have the same byte.
    bool split(const Task& task) {
        std::array<std::size_t, 256> next{};
        for (std::size_t i = task.begin; i < task.end; ++i) ++next[digit(i, task.shift)];
        if (next[digit(task.begin, task.shift)] == task.end - task.begin) return false;
        std::array<std::size_t, 256> ends{};
        std::size_t at = task.begin;
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const std::size_t count = next[byte];
            next[byte] = at;
            ends[byte] = at += count;
        }
        for (std::size_t byte = 0; byte < 256; ++byte)
            while (next[byte] < ends[byte]) {
                const std::size_t i = next[byte];
                const unsigned home = digit(i, task.shift);
                if (home == byte) {
                    ++next[byte];
                    continue;
                }
                const std::size_t j = next[home]++;
                std::swap(rows_[i], rows_[j]);
                std::swap(keys_[i], keys_[j]);
            }
        std::size_t begin = task.begin;
        for (std::size_t byte = 0; byte < 256; begin = ends[byte++]) {
            const std::size_t end = ends[byte];
            if (end - begin <= kShort)
                sortShort(begin, end);
            else
                tasks_.push_back({begin, end, task.from, task.shift - 8});
        }
        return true;
    }

    // A range that fits a core's own cache: a stable radix sort from the
    // keys' lowest byte, copied out to two small buffers and back, which
    // reads and writes in order where the passes in place would jump about.
    void sortInCache(const Task& task) {
        const std::size_t count = task.end - task.begin;
        if (spare_.size() < count) spare_.resize(std::min(rows_.size(), kInCache));
        if (other_.size() < count) other_.resize(spare_.size());
        for (std::size_t i = 0; i < count; ++i) spare_[i] = {keys_[task.begin + i], rows_[task.begin + i]};
        for (int shift = 0; shift <= task.shift; shift += 8) {
            std::array<std::size_t, 257> place{};
            for (std::size_t i = 0; i < count; ++i) ++place[(spare_[i].first >> shift & 0xff) + 1];
            if (std::find(place.begin() + 1, place.end(), count) != place.end()) continue;
            for (std::size_t byte = 1; byte < place.size(); ++byte) place[byte] += place[byte - 1];
            for (std::size_t i = 0; i < count; ++i) other_[place[spare_[i].first >> shift & 0xff]++] = spare_[i];
            std::swap(spare_, other_);
        }
        for (std::size_t i = 0; i < count; ++i) std::tie(keys_[task.begin + i], rows_[task.begin + i]) = spare_[i];
        for (std::size_t begin = task.begin; begin < task.end;) {
            std::size_t end = begin + 1;
            while (end < task.end && keys_[end] == keys_[begin]) ++end;
            if (end - begin > 1) sharedKey({begin, end, task.from, -8});
            begin = end;
        }
    }

    // Rows whose whole keys agree: by the next chunk while any name goes on,
    // by accents and case once all have ended.
    void sharedKey(const Task& task) {
        const bool longer = std::any_of(rows_.begin() + static_cast<std::ptrdiff_t>(task.begin),
                                        rows_.begin() + static_cast<std::ptrdiff_t>(task.end), [&](std::uint32_t row) {
                                            const std::string_view n = nameOf_(row & ~kLigature);
                                            return (row & kLigature ? ElementCount(n) : n.size()) > task.from + kChunk;
                                        });
        if (longer) return tasks_.push_back({task.begin, task.end, task.from + kChunk, kFreshChunk});
        const auto first = rows_.begin() + static_cast<std::ptrdiff_t>(task.begin);
        const auto last = rows_.begin() + static_cast<std::ptrdiff_t>(task.end);
        const auto less = [&](std::uint32_t a, std::uint32_t b) {
            return Less(nameOf_(a & ~kLigature), nameOf_(b & ~kLigature), a, b, TieLess);
        };
        // Rows of one name that no split has moved are in order already.
        if (!std::is_sorted(first, last, less)) std::sort(first, last, less);
    }

    // A short range by comparison: the keys decide most pairs without
    // reading the names again.
    void sortShort(std::size_t begin, std::size_t end) {
        if (end - begin < 2) return;
        std::array<std::pair<ChunkKey, std::uint32_t>, kShort> rows;
        const auto count = static_cast<std::ptrdiff_t>(end - begin);
        for (std::size_t i = begin; i < end; ++i) rows[i - begin] = {keys_[i], rows_[i]};
        std::sort(rows.begin(), rows.begin() + count, [&](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            return Less(nameOf_(a.second & ~kLigature), nameOf_(b.second & ~kLigature), a.second, b.second, WholeLess);
        });
        for (std::size_t i = begin; i < end; ++i) std::tie(keys_[i], rows_[i]) = rows[i - begin];
    }

    // Two differing names never compare equal; equal ones go by their entries.
    template <typename NameLess>
    static bool Less(std::string_view a, std::string_view b, std::uint32_t rowA, std::uint32_t rowB, NameLess less) {
        if (a == b) return (rowA & ~kLigature) < (rowB & ~kLigature);
        return less(a, b);
    }

    NameOf nameOf_;
    std::vector<std::uint32_t>& rows_;
    std::vector<ChunkKey> keys_;
    std::vector<Task> tasks_;
    std::vector<std::pair<ChunkKey, std::uint32_t>> spare_;
    std::vector<std::pair<ChunkKey, std::uint32_t>> other_;
};

}  // namespace

const std::array<unsigned char, 256>& FoldedByteRanks() {
    static const FoldedRanks ranks;
    return ranks.folded;
}

bool RecordNameLess(std::string_view a, std::string_view b) { return WholeLess(a, b); }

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
    const auto nameOf = [&names](std::uint32_t entry) { return names.nameOf(entry); };
    RowSorter<decltype(nameOf)>(nameOf, names.rows_).sort();
#ifdef __GLIBC__
    // The read buffer and the sort's keys were as large as the list's rows;
    // the allocator would keep their pages for later, so the list would cost
    // more than it holds for as long as the program runs.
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
