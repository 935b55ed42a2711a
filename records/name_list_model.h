// The record list's entries as the drop-down list reads them: one buffer of
// Windows-1252 names and where each ends, a text made only for the entries
// the list asks for (those it shows, and those a search looks at).
#pragma once

#include <QAbstractListModel>

#include "storage/recordlines.h"

class NameListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit NameListModel(QObject* parent = nullptr);

    // Replaces every entry at once.
    void setNames(arcavo::RecordNames&& names);
    const arcavo::RecordNames& names() const { return names_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The combo box inserts an entry as an empty row and then gives its text.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    // Searches by text (typing a name's first letters, finding a typed name)
    // compare the stored bytes; no text is made for the entries passed over.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;

    // Where entry `row`'s line lies in the file the list was read from.
    void setPlace(int row, arcavo::PackedPlace place);
    // One entry put in at `row` with its name and place, moving the later
    // rows once; false, with nothing added, when the buffer is full.
    bool insertName(int row, std::string_view name, arcavo::PackedPlace place = arcavo::kNoPlace);
    // Every place from the line after `offset` on moved by `bytes` bytes and
    // `lines` line numbers.
    void movePlaces(std::uint64_t offset, std::int64_t bytes, std::int64_t lines);

private:
    arcavo::RecordNames names_;
};
