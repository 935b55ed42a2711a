#include "records/record_names.h"

#include <QComboBox>
#include <QStringListModel>

#include <algorithm>

#include "shell/cp1252.h"
#include "storage/record_order.h"

bool RecordNameLess(const QString& a, const QString& b) {
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

void SortRecordNames(QStringList& names) { std::stable_sort(names.begin(), names.end(), RecordNameLess); }

void SortRecordNames(std::vector<std::string>& names) { arcavo::SortRecordNames(names); }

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
