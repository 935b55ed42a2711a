#include "records/record_names.h"

#include <QComboBox>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#include "records/name_list_model.h"
#include "shell/cp1252.h"
#include "storage/cipher.h"
#include "storage/dataformat.h"

namespace {

// Each byte's place in the list's order, once letter case aside and once as
// written: comparing names through these tables is comparing them as text.
struct ByteRanks {
    std::array<unsigned char, 256> folded{};
    std::array<unsigned char, 256> plain{};
    ByteRanks() {
        std::array<char16_t, 256> foldedChar{};
        std::array<char16_t, 256> plainChar{};
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            const QChar shown = FromCp1252(std::string_view(&c, 1)).at(0);
            plainChar[byte] = shown.unicode();
            foldedChar[byte] = shown.toCaseFolded().unicode();
        }
        Rank(foldedChar, folded);
        Rank(plainChar, plain);
    }
    // Dense ranks: equal characters share a rank, and there are fewer than
    // 256 distinct ones once folded.
    static void Rank(const std::array<char16_t, 256>& chars, std::array<unsigned char, 256>& ranks) {
        std::vector<char16_t> distinct(chars.begin(), chars.end());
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
bool PlainLess(std::string_view a, std::string_view b) {
    const auto& plain = Ranks().plain;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto ra = plain[static_cast<unsigned char>(a[i])];
        const auto rb = plain[static_cast<unsigned char>(b[i])];
        if (ra != rb) return ra < rb;
    }
    return false;
}

// The whole order on two names that share their first kPrefix folded ranks.
constexpr std::size_t kPrefix = 8;
bool LessBeyondPrefix(std::string_view a, std::string_view b) {
    const auto& folded = Ranks().folded;
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = std::min(kPrefix, common); i < common; ++i) {
        const auto ra = folded[static_cast<unsigned char>(a[i])];
        const auto rb = folded[static_cast<unsigned char>(b[i])];
        if (ra != rb) return ra < rb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return PlainLess(a, b);
}

// A name's first folded ranks, one more than the rank so that 0 stands for
// past its end, packed so that comparing two numbers compares the starts.
std::uint64_t PrefixKey(std::string_view name) {
    const auto& folded = Ranks().folded;
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < kPrefix; ++i) {
        const unsigned rank = i < name.size() ? folded[static_cast<unsigned char>(name[i])] + 1u : 0u;
        key = key << 8 | rank;
    }
    return key;
}

struct SortEntry {
    std::uint64_t prefix;
    std::uint32_t index;
};

// Stable least-significant-digit radix sort on the prefixes, a byte a pass;
// a pass where every entry has the same byte is left out.
void RadixSort(std::vector<SortEntry>& entries) {
    std::vector<SortEntry> spare(entries.size());
    for (int shift = 0; shift < 64; shift += 8) {
        std::array<std::size_t, 257> place{};
        for (const SortEntry& entry : entries) ++place[((entry.prefix >> shift) & 0xff) + 1];
        if (std::any_of(place.begin() + 1, place.end(), [&](std::size_t n) { return n == entries.size(); })) continue;
        for (std::size_t b = 1; b < place.size(); ++b) place[b] += place[b - 1];
        for (const SortEntry& entry : entries) spare[place[(entry.prefix >> shift) & 0xff]++] = entry;
        entries.swap(spare);
    }
}

}  // namespace

const std::array<unsigned char, 256>& FoldedByteRanks() { return Ranks().folded; }

bool RecordNames::add(std::string_view name) {
    if (bytes.size() + name.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    bytes.append(name);
    ends.push_back(static_cast<std::uint32_t>(bytes.size()));
    return true;
}

arcavo::Status ReadRecordNames(const std::string& path, int classNo, RecordNames& names) {
    bool header = true;
    bool fits = true;
    const char classChar = arcavo::ClassChar(classNo);
    arcavo::Status status = arcavo::ForEachLine(path, [&](std::string_view line) {
        if (std::exchange(header, false)) return true;
        if (line.empty() || line.front() != classChar || !arcavo::IsRecordLine(line)) return true;
        const std::string_view field = arcavo::RecordNameField(line);
        const std::size_t at = names.bytes.size();
        if (!(fits = names.add(field))) return false;
        // Deciphered where it lies in the buffer; only what can be read counts.
        const std::size_t read = arcavo::DecifraInPlace(std::span<char>(names.bytes.data() + at, field.size()));
        names.bytes.resize(at + read);
        names.ends.back() = static_cast<std::uint32_t>(names.bytes.size());
        return true;
    });
    if (status.ok() && !fits) status = {arcavo::Failure::Read, EFBIG};
    return status;
}

bool RecordNameLess(const QString& a, const QString& b) {
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

void SortRecordNames(QStringList& names) { std::stable_sort(names.begin(), names.end(), RecordNameLess); }

void SortRecordNames(RecordNames& names) {
    // Most names differ within their first eight letters: those are ordered
    // by a radix sort on small keys that lie side by side; only names that
    // share them are compared further, within their run.
    std::vector<SortEntry> entries(names.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = {PrefixKey(names.at(i)), static_cast<std::uint32_t>(i)};
    RadixSort(entries);
    for (auto run = entries.begin(); run != entries.end();) {
        const auto end = std::find_if(run, entries.end(), [&](const SortEntry& e) { return e.prefix != run->prefix; });
        if (end - run > 1)
            std::stable_sort(run, end, [&](const SortEntry& a, const SortEntry& b) {
                return LessBeyondPrefix(names.at(a.index), names.at(b.index));
            });
        run = end;
    }
    RecordNames sorted;
    sorted.bytes.reserve(names.bytes.size());
    sorted.ends.reserve(names.size());
    for (const SortEntry& entry : entries) sorted.add(names.at(entry.index));
    names = std::move(sorted);
}

void FillRecordNames(QComboBox* list, RecordNames&& sortedNames) {
    auto* model = qobject_cast<NameListModel*>(list->model());
    if (!model) {
        model = new NameListModel(list);
        list->setModel(model);
    }
    model->setNames(std::move(sortedNames));
}

void InsertRecordName(QComboBox* list, const QString& name) {
    int low = 0;
    int high = list->count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (RecordNameLess(name, list->itemText(middle))) high = middle;
        else low = middle + 1;
    }
    list->insertItem(low, name);
}
