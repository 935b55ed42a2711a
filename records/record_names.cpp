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
    // In the list's own entries the name goes in with its bytes in one step:
    // the combo box would put an empty entry in, then rename it, moving every
    // later entry twice.
    auto* model = qobject_cast<NameListModel*>(list->model());
    if (const std::optional<std::string> bytes = ToCp1252(name); model && bytes) {
        const RecordNames& names = model->names();
        std::size_t low = 0;
        std::size_t high = names.size();
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            if (arcavo::RecordNameLess(*bytes, names.at(middle)))
                high = middle;
            else
                low = middle + 1;
        }
        if (model->insertName(static_cast<int>(low), *bytes)) return static_cast<int>(low);
    }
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
