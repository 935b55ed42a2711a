#include "records/record_entry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "records/record_names.h"
#include "shell/design.h"
#include "shell/form1.h"
#include "shell/qt_text.h"
#include "shell/titles.h"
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

bool Shown(const QWidget* control) { return !control->isHidden(); }

}  // namespace

void RecordEntry::Arec_Click() {
    if (!f.session.Connected()) return;
    if (Shown(f.Check2)) return;
    if (!f.Cbox2->currentText().isEmpty()) return;
    if (!f.Cbox1->currentText().isEmpty()) {
        f.Check1->setVisible(true);
        return;
    }
    f.Say("Prima scegli la Classe\r\ndi documenti desiderata", title::kNewRecord, Icon::Warning);
}

// Checking "Dato" opens the entry; with the button in use, any click on it
// (the user's, or RESET unchecking it) cancels what holds the button.
// Unchecking never opens: RESET unchecks the box from within the cancel.
void RecordEntry::Check1_Click() {
    if (Shown(f.Abut))
        Cancel();
    else if (f.Check1->isChecked())
        Open();
}

void RecordEntry::Open() {
    f.stepButton.Set(AbutMode::New);
    f.Abut->setVisible(true);
    f.Addbox->setVisible(true);
}

void RecordEntry::Cancel() {
    f.Abut->setVisible(false);
    f.stepButton.Set(AbutMode::New);
    f.Addbox->setVisible(false);
    f.Addbox->clear();
    f.Check1->setVisible(false);
    f.st.FieldNames.fill({});
    f.QLabel->setText("");
    f.st.StepNo = 0;
    f.st.EntryClassNo = -1;
    // A field modification that held the button ends here too, unsaved.
    f.fieldEdit.Forget();
    f.layouts.ResetView();
}

void RecordEntry::Addbox_Change() {
    const int threshold = TwipWidth(f.Addbox) < kWideFromWidth ? kNarrowWarning : kWideWarning;
    if (f.Addbox->text().size() >= threshold) SetBackground(f.Addbox, kYellow);
}

void RecordEntry::PlaceAddbox(bool wide) {
    MoveTo(f.Addbox, wide ? design::kAddboxWideLeft : design::kAddbox.place.left, TwipTop(f.Addbox));
    SetTwipWidth(f.Addbox, wide ? design::kAddboxWideWidth : design::kAddbox.place.width);
}

void RecordEntry::Start() {
    // The record is filed under the class whose labels are prompted, whatever
    // the catalogue does until the save.
    f.st.EntryClassNo = f.st.ClassNo;
    f.st.StepNo = 0;
    f.stepButton.Set(AbutMode::Next);
    f.Addbox->setFocus();
    f.QLabel->setText(f.st.FieldNames[f.st.StepNo]);
}

void RecordEntry::Step() {
    int& step = f.st.StepNo;
    if (step < 0 || step > kLastField) return;
    const QString text = f.Addbox->text();
    const StorableText value = CheckStorable(text);
    if (!value.ok()) {
        f.Say(value.problem, title::kInvalidText, Icon::Warning);
        f.Addbox->setFocus();
        return;
    }
    std::string kept = value.bytes;
    if (f.st.EntryClassNo == design::kCardClass)
        kept = ShowOnCard(text, value.bytes);
    else
        ShowInGrid(text);
    f.st.NewData[step] = arcavo::Cifra(kept);
    f.Addbox->clear();
    ++step;
    if (step <= kLastField) f.Addbox->setFocus();
    f.QLabel->setText(f.st.FieldNames[step]);
    if (step > kLastField) f.stepButton.Set(AbutMode::Save);
}

std::string RecordEntry::ShowOnCard(const QString& text, const std::string& bytes) {
    const int step = f.st.StepNo;
    if (step != design::kPictureField) f.CLabel[step]->setText(text);  // the name is not drawn on the card
    if (step == kLastField) f.Addbox->setVisible(false);
    if (step != design::kPhoneField && step != design::kPinField) return bytes;
    // The tag fields that follow them hold fixed texts; they are not asked for.
    f.st.NewData[step] = arcavo::Cifra(bytes);
    const char* tag = step == design::kPhoneField ? design::kPinTag : design::kFreeTag;
    f.CLabel[step + 1]->setText(tag);
    f.Addbox->setText(tag);
    if (step == design::kPinField) PlaceAddbox(true);
    ++f.st.StepNo;
    return tag;
}

void RecordEntry::ShowInGrid(const QString& text) {
    const int step = f.st.StepNo;
    f.ALabel[step]->setText(text);
    if (step == kLastField - 1) PlaceAddbox(true);
    if (step == kLastField) f.Addbox->setVisible(false);
}

void RecordEntry::Save() {
    if (f.st.EntryClassNo < 0) return;  // no entry was started: nothing to file
    if (!ClassStillInFile()) return;
    const std::string line = arcavo::RecordLine(f.st.EntryClassNo, f.st.NewData);
    // Checked again once no other program can be writing: the record goes in
    // only under the class it was entered for.
    arcavo::WrittenChange change;
    const arcavo::Status status = arcavo::AppendLine(
        f.st.DataPath, line, [this] { return ClassesUnchanged(); }, f.st.StoreHeader, &change);
    if (!status.ok()) {
        // The values stay and the button still reads "SALVA": the user can
        // try again, or cancel with "Dato".
        SayAppendFailed(status);
        return;
    }
    const int row = InsertRecordName(f.Cbox2, FromCp1252(arcavo::Decifra(f.st.NewData[0])));
    f.catalogue.NoteAppended(f.st.EntryClassNo, row, change);
    f.layouts.ResetView();  // unchecks "Dato", whose click ends the entry
    f.Check1->setChecked(false);
    f.st.NewData.fill({});
    f.st.StepNo = 0;
    f.st.EntryClassNo = -1;
}

// A user class is known by its place among the class lines. If another
// program deleted one below it since the catalogue was loaded, the number
// would file the record under another class; only the few class lines at
// the top of the file are read to tell.
bool RecordEntry::ClassesUnchanged() const {
    if (f.st.EntryClassNo < arcavo::kBuiltinClasses) return true;
    arcavo::ClassLines classes;
    return arcavo::ScanClassLines(f.st.DataPath, classes).ok() &&
           f.catalogue.SameClassInFile(classes, f.st.EntryClassNo);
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
        f.fileMessages.SayWriteFailed(status);
        return;
    }
    f.fileMessages.SayAppendFailed(status);
}
