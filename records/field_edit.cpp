#include "records/field_edit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <string_view>
#include <utility>

#include "shell/design.h"
#include "shell/form1.h"
#include "shell/qt_text.h"
#include "shell/titles.h"
#include "storage/builtin_classes.h"
#include "storage/cipher.h"
#include "storage/dataformat.h"
#include "storage/recordlines.h"

namespace {

const QString kTitle = title::kFieldEdit;

bool Shown(const QWidget* control) { return !control->isHidden(); }

QString Plain(const std::string& field) { return FromCp1252(arcavo::Decifra(field)); }

}  // namespace

void FieldEdit::ALabel_Click(int i) {
    if (!Clickable(i)) return;
    f.st.FieldNo = i;
    Begin(f.ALabel[i]);
}

void FieldEdit::CLabel_Click(int i) {
    if (!Clickable(i)) return;
    f.st.FieldNo = i;
    if (i == design::kPinTagField || i == design::kFreeTagField) {
        f.layouts.Labelwork();
        return;
    }
    Begin(f.CLabel[i]);
}

// The name (field 0) finds the record in the file and is never changed here;
// an open text box belongs to an entry or to another modification.
bool FieldEdit::Clickable(int i) const { return i >= 1 && i < arcavo::kFieldCount && !Shown(f.Addbox); }

void FieldEdit::Begin(ClickLabel* label) {
    if (const QString reason = Refusal(); !reason.isEmpty()) {
        f.Say(reason, kTitle, Icon::Information);
        return;
    }
    f.recordEntry.PlaceAddbox(f.st.FieldNo == design::kFreeTextField);
    if (f.Say("Confermi di modificare\r\n  il campo selezionato ?", kTitle, Icon::Warning, Buttons::YesNo,
              Answer::No) != Answer::Yes)
        return;
    if (!TakeRecordLine()) return;
    Open(label);
}

QString FieldEdit::Refusal() const {
    // Without a record in view the labels show a class's empty grid or the
    // values of an entry, and no line of the file belongs to them.
    if (!f.st.RecordInView)
        return "Nessun record in vista.\r\nScegli prima un record nella lista, poi il campo da modificare.";
    // The button carries the state of an entry or a class creation; taking
    // it for a modification would lose what they hold.
    if (Shown(f.Abut))
        return "È in corso l'inserimento di un record o di una classe.\r\n"
               "Concludilo, o annullalo, prima di modificare un campo.";
    return {};
}

bool FieldEdit::TakeRecordLine() {
    // The record is sought by its line as the look-up read it: lines that
    // another program added or removed around it leave it the same record.
    arcavo::RecordMatch match;
    const arcavo::Status read = arcavo::FindRecordLine(f.st.DataPath, f.st.RecLine, match);
    if (!read.ok()) {
        f.Say("Impossibile leggere il file dati.\r\nNulla è stato modificato: riprova.", title::kError, Icon::Error);
        return false;
    }
    std::optional<std::string>& line = match.line;
    if (!line) {
        f.Say(
            "Il file dati è cambiato dopo essere stato letto, alla scelta del record.\r\n"
            "Nulla è stato modificato: scegli di nuovo il record e riprova.",
            kTitle, Icon::Warning);
        return false;
    }
    arcavo::Fields fields;
    const auto pieces = arcavo::SplitFields(*line);
    for (std::size_t k = 0; k < pieces.size() && k < fields.size(); ++k) fields[k] = pieces[k];
    // The rebuilt line holds ten fields: a line with more would lose the rest.
    if (!arcavo::JoinFields(fields).starts_with(*line)) {
        f.Say(
            "Il record ha pi\u00f9 di dieci campi: modificarlo farebbe perdere quelli in pi\u00f9.\r\n"
            "Nulla \u00e8 stato modificato.",
            kTitle, Icon::Warning);
        return false;
    }
    // A damaged field shows only what deciphers; a new text would replace
    // bytes the user never saw.
    if (!arcavo::Decipherable(fields[f.st.FieldNo])) {
        f.Say(
            "Il campo \u00e8 danneggiato nel file dati e se ne vede solo una parte: modificarlo farebbe "
            "perdere il resto.\r\nNulla \u00e8 stato modificato.",
            kTitle, Icon::Warning);
        return false;
    }
    f.st.EditData = std::move(fields);
    f.st.EditLineNo = f.st.RecLineNo;
    f.st.EditLine = std::move(*line);
    return true;
}

void FieldEdit::Open(ClickLabel* label) {
    // The stored value, not the caption: field 5 of a card is shown after
    // "Ph.", which must not become part of the value.
    f.Addbox->setText(Plain(f.st.EditData[f.st.FieldNo]));
    f.Addbox->setVisible(true);
    f.Addbox->setFocus();
    f.stepButton.Set(AbutMode::Modify);
    f.Abut->setVisible(true);
    label->setText("");
}

void FieldEdit::Save() {
    if (f.st.EditLineNo < 0) {
        End();
        return;
    }
    const QString text = f.Addbox->text();
    const auto field = NewField(text);
    if (!field) return;  // the box stays open for a corrected text
    arcavo::Fields fields = f.st.EditData;
    fields[f.st.FieldNo] = *field;
    const std::string newLine = arcavo::JoinFields(fields);
    // The line is replaced only if it still reads as it did at the beginning,
    // wherever the view has gone and whatever other lines another program
    // has added or removed since.
    arcavo::WrittenChange change;
    const arcavo::Status status =
        arcavo::RewriteRecordLine(f.st.DataPath, f.st.EditLine, newLine, f.st.StoreHeader, &change);
    const bool inView = EditedRecordInView();
    if (status.ok()) {
        f.fileMessages.NoteOldBackup(status);
        // The name is never modified here: only the places of the lines after it move.
        f.catalogue.NoteMoved(change, 0);
        if (inView) {
            f.st.RecLine = newLine;
            ShowValue(text);
        }
    } else {
        f.fileMessages.SayWriteFailed(status);
        if (inView) ShowValue(Plain(f.st.EditData[f.st.FieldNo]));
    }
    End();
}

// Saving an unchanged text gives back the very bytes that were read, even
// for a field that does not decipher whole.
std::optional<std::string> FieldEdit::NewField(const QString& text) {
    const std::string& stored = f.st.EditData[f.st.FieldNo];
    if (text == Plain(stored)) return stored;
    const StorableText checked = CheckStorable(text);
    if (!checked.ok()) {
        f.Say(checked.problem, title::kInvalidText, Icon::Warning);
        f.Addbox->setFocus();
        return std::nullopt;
    }
    return arcavo::Cifra(checked.bytes);
}

bool FieldEdit::EditedRecordInView() const {
    return f.st.RecordInView && f.st.RecLineNo == f.st.EditLineNo && f.st.RecLine == f.st.EditLine;
}

void FieldEdit::ShowValue(const QString& plain) {
    const int n = f.st.FieldNo;
    if (f.st.ClassNo == design::kCardClass)
        f.CLabel[n]->setText(n == design::kPhoneField ? design::kPhonePrefix + plain : plain);
    else
        f.ALabel[n]->setText(plain);
}

void FieldEdit::End() {
    f.Abut->setVisible(false);
    f.stepButton.Set(AbutMode::New);
    f.Addbox->setVisible(false);
    f.Addbox->clear();
    f.Check1->setVisible(false);
    Forget();
}

void FieldEdit::Forget() {
    f.st.EditData.fill({});
    f.st.EditLineNo = -1;
    f.st.EditLine.clear();
}
