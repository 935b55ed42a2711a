#include "classes/catalogue.h"

#include <QComboBox>

#include <algorithm>
#include <utility>

#include "records/record_names.h"
#include "shell/cp1252.h"
#include "shell/design.h"
#include "shell/form1.h"
#include "storage/builtin_classes.h"
#include "storage/classlines.h"
#include "storage/dataformat.h"
#include "storage/recordlines.h"

void Catalogue::Syncro() {
    if (!f.startup.SyncroFirstStep()) return;

    auto& templates = f.st.Templates;
    templates.fill({});
    for (int classNo = 0; classNo < arcavo::kBuiltinClasses; ++classNo)
        templates[classNo] = arcavo::BuiltinTemplate(classNo);
    // The built-in classes do not come from the file: they are listed even
    // when it cannot be read, and the login loads the rest once it can.
    arcavo::ClassLines classLines;
    f.st.CatalogueRead = arcavo::ScanClassLines(f.st.DataPath, classLines).ok();
    std::copy(classLines.templates.begin(), classLines.templates.end(), templates.begin() + arcavo::kBuiltinClasses);

    for (auto& slot : templates) {
        if (slot.empty()) break;
        const auto rs = slot.find(arcavo::RS);
        f.Cbox1->addItem(FromCp1252(std::string_view(slot).substr(0, rs)));
        slot = rs == std::string::npos ? std::string() : slot.substr(rs + 1);
    }
    // Filling the list makes its first entry current; no class is chosen yet.
    f.Cbox1->setEditText("");
}

void Catalogue::Cbox1_Click(int index) {
    f.st.ClassNo = index;
    f.layouts.ResetView();
    Qload();
    listload();
}

void Catalogue::Qload() {
    auto& names = f.st.FieldNames;
    names.fill({});
    const std::string_view labels =
        f.st.ClassNo >= 0 && f.st.ClassNo < arcavo::kMaxClasses ? f.st.Templates[f.st.ClassNo] : std::string_view();
    std::size_t start = 0;
    for (std::size_t n = 0; n < names.size() && start < labels.size(); ++n) {
        const auto rs = labels.find(arcavo::RS, start);
        names[n] = FromCp1252(labels.substr(start, rs == std::string_view::npos ? rs : rs - start));
        start = rs == std::string_view::npos ? labels.size() : rs + 1;
    }
    if (f.st.ClassNo == design::kCardClass)
        f.layouts.CardShow();
    else
        f.layouts.Labelshow();
}

void Catalogue::listload() {
    f.Cbox2->clear();
    RecordNames names;
    const arcavo::Status read = arcavo::ListRecordNames(f.st.DataPath, f.st.ClassNo, names);
    if (!read.ok())
        f.fileMessages.SayReadFailed(read,
                                     "L'elenco dei record resta vuoto: scegli di nuovo la classe quando il file "
                                     "sar\u00e0 di nuovo al suo posto.");
    SortRecordNames(names);
    FillRecordNames(f.Cbox2, std::move(names));
    f.Cbox2->setEditText("");
}

bool Catalogue::SameClassInFile(const arcavo::ClassLines& classes, int classNo) const {
    if (classNo < arcavo::kBuiltinClasses) return true;  // built in: no line to move
    const auto index = static_cast<std::size_t>(classNo - arcavo::kBuiltinClasses);
    const auto name = ToCp1252(f.Cbox1->itemText(classNo));
    return classNo < f.Cbox1->count() && index < classes.templates.size() && name &&
           classes.templates[index] == *name + arcavo::RS + f.st.Templates[classNo];
}

bool Catalogue::MatchesFile(const arcavo::ClassLines& classes) const {
    const int userClasses = f.Cbox1->count() - arcavo::kBuiltinClasses;
    if (userClasses < 0 || classes.templates.size() != static_cast<std::size_t>(userClasses)) return false;
    for (int classNo = arcavo::kBuiltinClasses; classNo < f.Cbox1->count(); ++classNo)
        if (!SameClassInFile(classes, classNo)) return false;
    return true;
}
