#include "classes/catalogue.h"

#include <QComboBox>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "records/layouts.h"
#include "records/name_list_model.h"
#include "records/record_names.h"
#include "shell/controls.h"
#include "shell/design.h"
#include "shell/file_messages.h"
#include "shell/qt_text.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "storage/builtin_classes.h"
#include "storage/classlines.h"
#include "storage/dataformat.h"
#include "storage/recordlines.h"

void Catalogue::Syncro() {
    if (!startup.SyncroFirstStep()) return;

    auto& templates = templates_;
    templates.fill({});
    for (int classNo = 0; classNo < arcavo::kBuiltinClasses; ++classNo)
        templates[classNo] = arcavo::BuiltinTemplate(classNo);
    // The built-in classes do not come from the file: they are listed even
    // when it cannot be read, and the login loads the rest once it can.
    arcavo::ClassLines classLines;
    read_ = arcavo::ScanClassLines(f.shared.DataPath, classLines).ok();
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
    classNo_ = index;
    layouts.ResetView();
    Qload();
    listload();
}

void Catalogue::Qload() {
    auto& names = fieldNames_;
    names.fill({});
    const std::string_view labels =
        classNo_ >= 0 && classNo_ < arcavo::kMaxClasses ? templates_[classNo_] : std::string_view();
    std::size_t start = 0;
    for (std::size_t n = 0; n < names.size() && start < labels.size(); ++n) {
        const auto rs = labels.find(arcavo::RS, start);
        names[n] = FromCp1252(labels.substr(start, rs == std::string_view::npos ? rs : rs - start));
        start = rs == std::string_view::npos ? labels.size() : rs + 1;
    }
    if (classNo_ == design::kCardClass)
        layouts.CardShow();
    else
        layouts.Labelshow(fieldNames_);
}

void Catalogue::listload() {
    f.Cbox2->clear();
    listedClassNo_ = classNo_;
    // Taken before the read, so that a change made during it is a change at
    // the next opening of the list.
    listedStamp_ = arcavo::StampOf(f.shared.DataPath);
    RecordNames names;
    const arcavo::Status read = arcavo::ListRecordNames(f.shared.DataPath, classNo_, names, &listedLines_);
    if (!read.ok()) {
        listedStamp_.reset();
        fileMessages.SayReadFailed(read,
                                   "L'elenco dei record resta vuoto: scegli di nuovo la classe quando il file "
                                   "sar\u00e0 di nuovo al suo posto.");
    }
    SortRecordNames(names);
    FillRecordNames(f.Cbox2, std::move(names));
    f.Cbox2->setEditText("");
}

// Another program (a sync client bringing another machine's changes, among
// others) may have added or removed records since the list was filled: as
// it drops down the list shows the file as it is then. A file whose stamp
// is the one the list was read from is not read again.
void Catalogue::RefreshList() {
    if (!session.Connected() || listedClassNo_ < 0 || listedClassNo_ != classNo_) return;
    const auto now = arcavo::StampOf(f.shared.DataPath);
    if (!now || now == listedStamp_) return;
    // Under a number that the file now gives another class, the list would
    // show that class's records.
    arcavo::ClassLines classes;
    if (!arcavo::ScanClassLines(f.shared.DataPath, classes).ok() || !SameClassInFile(classes, classNo_)) return;
    // A file that cannot be read now leaves the list as it was; choosing a
    // record says what is wrong with the file.
    RecordNames names;
    std::uint64_t lines = 0;
    if (!arcavo::ListRecordNames(f.shared.DataPath, classNo_, names, &lines).ok()) return;
    SortRecordNames(names);

    QComboBox* list = f.Cbox2;
    const QString typed = list->currentText();
    const int current = list->currentIndex();
    const QString currentName = list->itemText(current);
    const bool chosen = recNo_ >= 0 && recNo_ < list->count();
    const QString chosenName = chosen ? list->itemText(recNo_) : QString();
    FillRecordNames(list, std::move(names));
    listedStamp_ = now;
    listedLines_ = lines;
    // The entries that the window holds by their place are sought again by
    // their names: any entry of the same name stands for the same look-up.
    const auto placeOf = [list](const QString& name) {
        return list->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    };
    list->setCurrentIndex(current >= 0 ? placeOf(currentName) : -1);
    list->setEditText(typed);
    recNo_ = chosen ? placeOf(chosenName) : -1;
}

bool Catalogue::ListIsBefore(int classNo, const arcavo::WrittenChange& change) const {
    return listedStamp_ && change.before && change.after && *change.before == *listedStamp_ &&
           listedClassNo_ == classNo && classNo_ == classNo;
}

void Catalogue::NoteAppended(int classNo, int row, const arcavo::WrittenChange& change) {
    auto* model = qobject_cast<NameListModel*>(f.Cbox2->model());
    if (!model || !ListIsBefore(classNo, change)) return;
    // The new line is the file's last: its number is the count of the lines before.
    model->setPlace(row, arcavo::PackPlace(change.offset, listedLines_));
    ++listedLines_;
    listedStamp_ = change.after;
}

void Catalogue::NoteRemoved(int classNo, int row, const arcavo::WrittenChange& change) {
    auto* model = qobject_cast<NameListModel*>(f.Cbox2->model());
    if (!model || row < 0 || row >= model->rowCount()) return;
    const arcavo::RecordNames& names = model->names();
    // Of the entries of that name, which stand side by side, the one whose
    // line went: the others keep theirs.
    const auto lineOf = [&](std::size_t i) {
        const auto place = arcavo::UnpackPlace(names.place(i));
        return place && place->offset == change.offset;
    };
    const std::string name(names.at(static_cast<std::size_t>(row)));
    std::optional<std::size_t> gone;
    for (auto i = static_cast<std::size_t>(row); !gone && i < names.size() && names.at(i) == name; ++i)
        if (lineOf(i)) gone = i;
    for (auto i = static_cast<std::size_t>(row); !gone && i > 0 && names.at(i - 1) == name; --i)
        if (lineOf(i - 1)) gone = i - 1;
    const bool keepsUp = gone && ListIsBefore(classNo, change);
    f.Cbox2->removeItem(gone ? static_cast<int>(*gone) : row);
    if (keepsUp) NoteMoved(change, -1);
}

void Catalogue::NoteMoved(const arcavo::WrittenChange& change, std::int64_t lines) {
    auto* model = qobject_cast<NameListModel*>(f.Cbox2->model());
    if (!model || !change.shift || listedClassNo_ < 0 || !ListIsBefore(listedClassNo_, change)) return;
    model->movePlaces(change.offset, *change.shift, lines);
    listedLines_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(listedLines_) + lines);
    listedStamp_ = change.after;
}

void Catalogue::NoteTopRewritten(arcavo::WrittenChange change, std::int64_t grownBy, std::int64_t lines) {
    if (!change.before || !change.after || change.after->size - change.before->size != grownBy) return;
    change.offset = 0;  // the header's: every record line comes after it
    change.shift = grownBy;
    NoteMoved(change, lines);
}

bool Catalogue::SameClassInFile(const arcavo::ClassLines& classes, int classNo) const {
    if (classNo < arcavo::kBuiltinClasses) return true;  // built in: no line to move
    const auto index = static_cast<std::size_t>(classNo - arcavo::kBuiltinClasses);
    const auto name = ToCp1252(f.Cbox1->itemText(classNo));
    return classNo < f.Cbox1->count() && index < classes.templates.size() && name &&
           classes.templates[index] == *name + arcavo::RS + templates_[classNo];
}

bool Catalogue::MatchesFile(const arcavo::ClassLines& classes) const {
    const int userClasses = f.Cbox1->count() - arcavo::kBuiltinClasses;
    if (userClasses < 0 || classes.templates.size() != static_cast<std::size_t>(userClasses)) return false;
    for (int classNo = arcavo::kBuiltinClasses; classNo < f.Cbox1->count(); ++classNo)
        if (!SameClassInFile(classes, classNo)) return false;
    return true;
}

void Catalogue::RemoveClass(int classNo, const arcavo::ClassLines& after) {
    f.Cbox1->removeItem(classNo);
    std::move(templates_.begin() + classNo + 1, templates_.end(), templates_.begin() + classNo);
    templates_.back().clear();
    // A class line past the seventh, passed over until now, has become the seventh.
    const auto shown = static_cast<std::size_t>(f.Cbox1->count() - arcavo::kBuiltinClasses);
    if (after.templates.size() > shown) {
        const std::string& text = after.templates[shown];
        const auto rs = text.find(arcavo::RS);
        f.Cbox1->addItem(FromCp1252(std::string_view(text).substr(0, rs)));
        templates_[static_cast<std::size_t>(f.Cbox1->count() - 1)] = text.substr(rs + 1);
    }
    f.Cbox1->setEditText("");
    listedClassNo_ = -1;  // the number may now be another class's
}
