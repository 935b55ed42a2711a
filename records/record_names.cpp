#include "records/record_names.h"

#include <QComboBox>

#include <algorithm>

bool RecordNameLess(const QString& a, const QString& b) {
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

void SortRecordNames(QStringList& names) { std::stable_sort(names.begin(), names.end(), RecordNameLess); }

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
