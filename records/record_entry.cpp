#include "records/record_entry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "classes/catalogue.h"
#include "records/field_edit.h"
#include "records/layouts.h"
#include "records/record_names.h"
#include "shell/controls.h"
#include "shell/design.h"
#include "shell/file_messages.h"
#include "shell/qt_text.h"
#include "shell/session.h"
#include "shell/titles.h"
#include "shell/window.h"
#include "storage/cipher.h"
#include "storage/classlines.h"
#include "storage/datafile.h"
#include "storage/dataformat.h"

namespace {

const QColor kYellow(255, 255, 0);

// The box holds about 54 characters in its narrow place and 70 in its wide
// one; from there on it turns yellow to say that the text runs out of view.
constexpr int kWideFromWidth = 2480;
constexpr int kNarrowWarning = 54;
constexpr int kWideWarning = 70;

constexpr int kLastField = arcavo::kFieldCount - 1;

}  // namespace

void RecordEntry::Arec_Click() {
    if (!session.Connected()) return;
    if (stepButton.ClassOffered()) return;
    if (!f.Cbox2->currentText().isEmpty()) return;
    if (!f.Cbox1->currentText().isEmpty()) {
        stepButton.OfferEntry(true);
        return;
    }
    f.Say("Prima scegli la Classe\r\ndi documenti desiderata", title::kNewRecord, Icon::Warning);
}

// Checking "Dato" opens the entry; with the button in use, any click on it
// (the user's, or RESET unchecking it) cancels what holds the button.
// Unchecking never opens: RESET unchecks the box from within the cancel.
void RecordEntry::Check1_Click() {
    if (stepButton.InUse())
        Cancel();
    else if (f.Check1->isChecked())
        Open();
}

void RecordEntry::Open() {
    stepButton.Set(AbutMode::New);
    stepButton.Show(true);
    layouts.ShowAddbox(true);
}

void RecordEntry::Cancel() {
    stepButton.Show(false);
    stepButton.Set(AbutMode::New);
    layouts.ShowAddbox(false);
    f.Addbox->clear();
    stepButton.OfferEntry(false);
    catalogue.ForgetFieldNames();
    f.QLabel->setText("");
    stepNo_ = 0;
    entryClassNo_ = -1;
    // A field modification that held the button ends here too, unsaved.
    fieldEdit.Forget();
    layouts.ResetView();
}

void RecordEntry::Addbox_Change() {
    const int threshold = TwipWidth(f.Addbox) < kWideFromWidth ? kNarrowWarning : kWideWarning;
    if (f.Addbox->text().size() >= threshold) SetBackground(f.Addbox, kYellow);
}

void RecordEntry::Start() {
    // The record is filed under the class whose labels are prompted, whatever
    // the catalogue does until the save.
    entryClassNo_ = catalogue.ClassNo();
    stepNo_ = 0;
    stepButton.Set(AbutMode::Next);
    f.Addbox->setFocus();
    f.QLabel->setText(catalogue.FieldNames()[stepNo_]);
}

void RecordEntry::Step() {
    int& step = stepNo_;
    if (step < 0 || step > kLastField) return;
    const QString text = f.Addbox->text();
    const StorableText value = CheckStorable(text);
    if (!value.ok()) {
        f.Say(value.problem, title::kInvalidText, Icon::Warning);
        f.Addbox->setFocus();
        return;
    }
    std::string kept = value.bytes;
    if (entryClassNo_ == design::kCardClass)
        kept = ShowOnCard(text, value.bytes);
    else
        ShowInGrid(text);
    newData_[step] = arcavo::Cifra(kept);
    f.Addbox->clear();
    ++step;
    if (step <= kLastField) f.Addbox->setFocus();
    f.QLabel->setText(catalogue.FieldNames()[step]);
    if (step > kLastField) stepButton.Set(AbutMode::Save);
}

std::string RecordEntry::ShowOnCard(const QString& text, const std::string& bytes) {
    const int step = stepNo_;
    if (step != design::kPictureField) f.CLabel[step]->setText(text);  // the name is not drawn on the card
    if (step == kLastField) layouts.ShowAddbox(false);
    if (step != design::kPhoneField && step != design::kPinField) return bytes;
    // The tag fields that follow them hold fixed texts; they are not asked for.
    newData_[step] = arcavo::Cifra(bytes);
    const char* tag = step == design::kPhoneField ? design::kPinTag : design::kFreeTag;
    f.CLabel[step + 1]->setText(tag);
    f.Addbox->setText(tag);
    if (step == design::kPinField) layouts.PlaceAddbox(true);
    ++stepNo_;
    return tag;
}

void RecordEntry::ShowInGrid(const QString& text) {
    const int step = stepNo_;
    f.ALabel[step]->setText(text);
    if (step == kLastField - 1) layouts.PlaceAddbox(true);
    if (step == kLastField) layouts.ShowAddbox(false);
}

// Always true: the button takes its white back whatever the save did.
bool RecordEntry::Save() {
    if (entryClassNo_ < 0) return true;  // no entry was started: nothing to file
    if (!ClassStillInFile()) return true;
    const std::string line = arcavo::RecordLine(entryClassNo_, newData_);
    // Checked again once no other program can be writing: the record goes in
    // only under the class it was entered for.
    arcavo::WrittenChange change;
    const arcavo::Status status = arcavo::AppendLine(
        f.shared.DataPath, line, [this] { return ClassesUnchanged(); }, session.StoreHeader(), &change);
    if (!status.ok()) {
        // The values stay and the button still reads "SALVA": the user can
        // try again, or cancel with "Dato".
        SayAppendFailed(status);
        return true;
    }
    const int row = InsertRecordName(f.Cbox2, FromCp1252(arcavo::Decifra(newData_[0])));
    catalogue.NoteAppended(entryClassNo_, row, change);
    layouts.ResetView();  // unchecks "Dato", whose click ends the entry
    f.Check1->setChecked(false);
    newData_.fill({});
    stepNo_ = 0;
    entryClassNo_ = -1;
    return true;
}

// A user class is known by its place among the class lines. If another
// program deleted one below it since the catalogue was loaded, the number
// would file the record under another class; only the few class lines at
// the top of the file are read to tell.
bool RecordEntry::ClassesUnchanged() const {
    if (entryClassNo_ < arcavo::kBuiltinClasses) return true;
    arcavo::ClassLines classes;
    return arcavo::ScanClassLines(f.shared.DataPath, classes).ok() && catalogue.SameClassInFile(classes, entryClassNo_);
}

bool RecordEntry::ClassStillInFile() {
    if (ClassesUnchanged()) return true;
    f.Say(
        "Le classi del file dati non sono pi\u00f9 quelle mostrate: forse le ha cambiate un altro programma.\r\n"
        "Il record non \u00e8 stato salvato. Annulla con \"Dato\", riavvia il programma e riprova.",
        title::kNewRecord, Icon::Warning);
    return false;
}

void RecordEntry::SayAppendFailed(const arcavo::Status& status) {
    if (status.failure == arcavo::Failure::Stale && !ClassStillInFile()) return;  // which says why
    using arcavo::Failure;
    if (status.failure == Failure::Stale || status.failure == Failure::Busy || status.failure == Failure::LockFile ||
        status.failure == Failure::OtherStore || status.failure == Failure::NotAFile) {
        fileMessages.SayWriteFailed(status);
        return;
    }
    fileMessages.SayAppendFailed(status);
}
