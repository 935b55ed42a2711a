#include "records/record_names.h"

#include <QComboBox>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "records/name_list_model.h"
#include "shell/qt_text.h"

bool RecordNameLess(const QString& a, const QString& b) {
    const std::optional<std::string> ba = ToCp1252(a);
    const std::optional<std::string> bb = ToCp1252(b);
    // Every name in the list came from the file or was checked for it.
    if (!ba || !bb) return a < b;
    return arcavo::RecordNameLess(*ba, *bb);
}

void SortRecordNames(QStringList& names) { std::stable_sort(names.begin(), names.end(), RecordNameLess); }

void FillRecordNames(QComboBox* list, RecordNames&& sortedNames) {
    auto* model = qobject_cast<NameListModel*>(list->model());
    if (!model) {
        model = new NameListModel(list);
        list->setModel(model);
    }
    model->setNames(std::move(sortedNames));
}

int InsertRecordName(QComboBox* list, const QString& name) {
    int low = 0;
    int high = list->count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (RecordNameLess(name, list->itemText(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    list->insertItem(low, name);
    return low;
}
