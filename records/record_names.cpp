#include "records/record_names.h"

#include <QComboBox>
#include <QStringListModel>

#include <algorithm>
#include <array>

#include "shell/cp1252.h"

namespace {

// The character of each byte, and its case-folded form: comparing these is
// what comparing the names as text, letter case aside, does.
struct ByteRanks {
    std::array<char16_t, 256> plain{};
    std::array<char16_t, 256> folded{};
    ByteRanks() {
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            const QChar shown = FromCp1252(std::string_view(&c, 1)).at(0);
            plain[byte] = shown.unicode();
            folded[byte] = shown.toCaseFolded().unicode();
        }
    }
};

const ByteRanks& Ranks() {
    static const ByteRanks ranks;
    return ranks;
}

// -1, 0 or 1 as a sorts before, with or after b under the ranks given.
template <typename Rank>
int Compare(std::size_t sizeA, std::size_t sizeB, Rank rank) {
    const std::size_t common = std::min(sizeA, sizeB);
    for (std::size_t i = 0; i < common; ++i) {
        const auto [ra, rb] = rank(i);
        if (ra != rb) return ra < rb ? -1 : 1;
    }
    return sizeA == sizeB ? 0 : (sizeA < sizeB ? -1 : 1);
}

}  // namespace

bool RecordNameLess(const QString& a, const QString& b) {
    const int folded = Compare(a.size(), b.size(), [&](std::size_t i) {
        return std::pair(a.at(i).toCaseFolded().unicode(), b.at(i).toCaseFolded().unicode());
    });
    return folded != 0 ? folded < 0 : a < b;
}

bool RecordNameBytesLess(std::string_view a, std::string_view b) {
    const auto& ranks = Ranks();
    const auto byte = [](std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const int folded = Compare(a.size(), b.size(), [&](std::size_t i) {
        return std::pair(ranks.folded[byte(a, i)], ranks.folded[byte(b, i)]);
    });
    if (folded != 0) return folded < 0;
    return Compare(a.size(), b.size(), [&](std::size_t i) {
               return std::pair(ranks.plain[byte(a, i)], ranks.plain[byte(b, i)]);
           }) < 0;
}

void SortRecordNames(QStringList& names) { std::stable_sort(names.begin(), names.end(), RecordNameLess); }

void SortRecordNames(std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return RecordNameBytesLess(a, b); });
}

void FillRecordNames(QComboBox* list, const std::vector<std::string>& sortedNames) {
    QStringList shown;
    shown.reserve(static_cast<qsizetype>(sortedNames.size()));
    for (const auto& name : sortedNames) shown.push_back(FromCp1252(name));
    // A plain string list takes the whole list at once; the combo box's own
    // item model would make one item at a time.
    auto* model = qobject_cast<QStringListModel*>(list->model());
    if (!model) {
        model = new QStringListModel(list);
        list->setModel(model);
    }
    model->setStringList(shown);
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
