/*
 * Serves a packed list of names to Qt's views, turning a name from Windows-1252 into a QString
 * only when its row is asked for. Changes to the rows go between the begin and end calls that keep
 * views and their indexes in step. Each name can also carry its place in the file, which no role
 * returns, so changing places sends no signal. Searches by text compare the stored bytes, and the
 * rest go to the general search of the base class.
 */
#include "records/name_list_model.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "shell/qt_text.h"
#include "storage/record_order.h"

namespace {

bool SameBytes(std::string_view a, std::string_view b, bool caseBlind) {
    // Equal lengths are needed first, as the loop below uses one index for both texts. Without
    // case, two bytes match when the table gives them the same rank.
    if (a.size() != b.size()) return false;
    if (!caseBlind) return a == b;
    const auto& folded = arcavo::FoldedByteRanks();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (folded[static_cast<unsigned char>(a[i])] != folded[static_cast<unsigned char>(b[i])]) return false;
    return true;
}

}  // namespace

NameListModel::NameListModel(QObject* parent) : QAbstractListModel(parent) {}

void NameListModel::setNames(arcavo::RecordNames&& names) {
    beginResetModel();
    names_ = std::move(names);
    endResetModel();
}

int NameListModel::rowCount(const QModelIndex& parent) const {
    // A list has no levels: a valid parent is one of the names, and a name has no children.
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

bool NameListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    const std::optional<std::string> bytes = ToCp1252(value.toString());
    if (!bytes) return false;  // every name comes from the file or was checked for it
    // Views are told only after the rename has succeeded. The row stays where it is, even if the
    // new name would sort elsewhere.
    if (!names_.rename(static_cast<std::size_t>(index.row()), *bytes)) return false;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

void NameListModel::setPlace(int row, arcavo::PackedPlace place) {
    if (row >= 0 && row < rowCount()) names_.setPlace(static_cast<std::size_t>(row), place);
}

bool NameListModel::insertName(int row, std::string_view name, arcavo::PackedPlace place) {
    // Room is checked before the insertion is announced, since views count on the row once
    // beginInsertRows has run. A row equal to rowCount() appends.
    if (row < 0 || row > rowCount() || !names_.canAdd(name.size())) return false;
    beginInsertRows({}, row, row);
    names_.insert(static_cast<std::size_t>(row), name, place);
    endInsertRows();
    return true;
}

void NameListModel::movePlaces(std::uint64_t offset, std::int64_t bytes, std::int64_t lines) {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const auto place = arcavo::UnpackPlace(names_.place(i));
        if (!place || place->offset <= offset) continue;
        names_.setPlace(
            i, arcavo::PackPlace(static_cast<std::uint64_t>(static_cast<std::int64_t>(place->offset) + bytes),
                                 static_cast<std::uint64_t>(static_cast<std::int64_t>(place->lineNo) + lines)));
    }
}

bool NameListModel::insertRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || row > rowCount() || count < 1) return false;
    beginInsertRows(parent, row, row + count - 1);
    // An entry inserted by its text has no line of the listed file.
    bool fits = true;
    for (int n = 0; n < count && fits; ++n)
        fits = names_.insert(static_cast<std::size_t>(row) + static_cast<std::size_t>(n), {});
    endInsertRows();
    return fits;
}

bool NameListModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount()) return false;
    beginRemoveRows(parent, row, row + count - 1);
    names_.erase(static_cast<std::size_t>(row), static_cast<std::size_t>(count));
    endRemoveRows();
    return true;
}

QModelIndexList NameListModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                     Qt::MatchFlags flags) const {
    const Qt::MatchFlags type = flags & Qt::MatchTypeMask;
    const bool byText = type == Qt::MatchExactly || type == Qt::MatchFixedString || type == Qt::MatchStartsWith;
    // MatchExactly heeds case by itself; the other two types ignore it unless MatchCaseSensitive
    // is set.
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
    // With five rows and a start at 3, wrapping visits 3, 4, 0, 1, 2, and without it only 3 and 4.
    // An empty list gives a span of 0, so the remainder by rows below is not reached. Negative
    // hits ask for all matches.
    const int span = flags & Qt::MatchWrap ? rows : rows - from;
    for (int n = 0; n < span && (hits < 0 || found.size() < hits); ++n) {
        const int row = (from + n) % rows;
        std::string_view name = names_.at(static_cast<std::size_t>(row));
        // A name shorter than the wanted text stays short here and fails the length test in
        // SameBytes.
        if (type == Qt::MatchStartsWith) name = name.substr(0, wanted->size());
        if (SameBytes(name, *wanted, caseBlind)) found << index(row);
    }
    return found;
}
