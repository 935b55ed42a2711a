#include "records/name_list_model.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "shell/qt_text.h"

namespace {

bool SameBytes(std::string_view a, std::string_view b, bool caseBlind) {
    if (a.size() != b.size()) return false;
    if (!caseBlind) return a == b;
    const auto& folded = FoldedByteRanks();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (folded[static_cast<unsigned char>(a[i])] != folded[static_cast<unsigned char>(b[i])]) return false;
    return true;
}

}  // namespace

NameListModel::NameListModel(QObject* parent) : QAbstractListModel(parent) {}

void NameListModel::setNames(RecordNames&& names) {
    beginResetModel();
    names_ = std::move(names);
    endResetModel();
}

int NameListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant NameListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return FromCp1252(names_.at(static_cast<std::size_t>(index.row())));
}

Qt::ItemFlags NameListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return QAbstractListModel::flags(index);
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

void NameListModel::shiftEnds(std::size_t row, std::ptrdiff_t delta) {
    for (auto end = names_.ends.begin() + static_cast<std::ptrdiff_t>(row); end != names_.ends.end(); ++end)
        *end = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(*end) + delta);
}

bool NameListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    const std::optional<std::string> bytes = ToCp1252(value.toString());
    if (!bytes) return false;  // every name comes from the file or was checked for it
    const auto row = static_cast<std::size_t>(index.row());
    const std::size_t start = names_.start(row);
    const std::size_t length = names_.ends[row] - start;
    if (names_.bytes.size() - length + bytes->size() > std::numeric_limits<std::uint32_t>::max()) return false;
    names_.bytes.replace(start, length, *bytes);
    shiftEnds(row, static_cast<std::ptrdiff_t>(bytes->size()) - static_cast<std::ptrdiff_t>(length));
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

bool NameListModel::insertRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || row > rowCount() || count < 1) return false;
    beginInsertRows(parent, row, row + count - 1);
    const auto at = static_cast<std::size_t>(row);
    names_.ends.insert(names_.ends.begin() + row, static_cast<std::size_t>(count),
                       static_cast<std::uint32_t>(names_.start(at)));
    endInsertRows();
    return true;
}

bool NameListModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount()) return false;
    beginRemoveRows(parent, row, row + count - 1);
    if (count == rowCount()) {
        names_ = RecordNames{};  // gives the memory back
    } else {
        const auto first = static_cast<std::size_t>(row);
        const auto last = first + static_cast<std::size_t>(count) - 1;
        const std::size_t start = names_.start(first);
        const std::size_t length = names_.ends[last] - start;
        names_.bytes.erase(start, length);
        names_.ends.erase(names_.ends.begin() + row, names_.ends.begin() + row + count);
        shiftEnds(first, -static_cast<std::ptrdiff_t>(length));
    }
    endRemoveRows();
    return true;
}

QModelIndexList NameListModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                     Qt::MatchFlags flags) const {
    const Qt::MatchFlags type = flags & Qt::MatchTypeMask;
    const bool byText = type == Qt::MatchExactly || type == Qt::MatchFixedString || type == Qt::MatchStartsWith;
    const bool caseBlind = type != Qt::MatchExactly && !(flags & Qt::MatchCaseSensitive);
    const std::optional<std::string> wanted =
        value.userType() == QMetaType::QString ? ToCp1252(value.toString()) : std::nullopt;
    // A character outside the code page can still equal a name's letter once
    // case is folded (the Kelvin sign is a k): the general search decides.
    if (!byText || (role != Qt::DisplayRole && role != Qt::EditRole) || start.parent().isValid() ||
        (!wanted && caseBlind))
        return QAbstractListModel::match(start, role, value, hits, flags);
    QModelIndexList found;
    if (!wanted) return found;  // no name holds that character
    const int rows = rowCount();
    const int from = std::clamp(start.row(), 0, rows);
    const int span = flags & Qt::MatchWrap ? rows : rows - from;
    for (int n = 0; n < span && (hits < 0 || found.size() < hits); ++n) {
        const int row = (from + n) % rows;
        std::string_view name = names_.at(static_cast<std::size_t>(row));
        if (type == Qt::MatchStartsWith) name = name.substr(0, wanted->size());
        if (SameBytes(name, *wanted, caseBlind)) found << index(row);
    }
    return found;
}
