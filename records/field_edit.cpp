#include "records/field_edit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <string_view>
#include <utility>

#include "classes/catalogue.h"
#include "records/layouts.h"
#include "records/record_view.h"
#include "shell/controls.h"
#include "shell/design.h"
#include "shell/file_messages.h"
#include "shell/qt_text.h"
#include "shell/session.h"
#include "shell/step_button.h"
#include "shell/titles.h"
#include "shell/window.h"
#include "storage/builtin_classes.h"
#include "storage/cipher.h"
#include "storage/dataformat.h"
#include "storage/recordlines.h"

namespace {

const QString kTitle = title::kFieldEdit;

QString Plain(const std::string& field) { return FromCp1252(arcavo::Decifra(field)); }

}  // namespace

void FieldEdit::ALabel_Click(int i) {
    if (!Clickable(i)) return;
    Begin(f.ALabel[i], i);
}

void FieldEdit::CLabel_Click(int i) {
    if (!Clickable(i)) return;
    if (i == design::kPinTagField || i == design::kFreeTagField) {
        layouts.Labelwork(i);
        return;
    }
    Begin(f.CLabel[i], i);
}

// The name (field 0) finds the record in the file and is never changed here;
// an open text box belongs to an entry or to another modification.
bool FieldEdit::Clickable(int i) const { return i >= 1 && i < arcavo::kFieldCount && !layouts.AddboxShown(); }

void FieldEdit::Begin(ClickLabel* label, int field) {
    if (const QString reason = Refusal(); !reason.isEmpty()) {
        f.Say(reason, kTitle, Icon::Information);
        return;
    }
    layouts.PlaceAddbox(field == design::kFreeTextField);
    if (f.Say("Confermi di modificare\r\n  il campo selezionato ?", kTitle, Icon::Warning, Buttons::YesNo,
              Answer::No) != Answer::Yes)
        return;
    if (!TakeRecordLine(field)) return;
    Open(label, field);
}

QString FieldEdit::Refusal() const {
    // Without a record in view the labels show a class's empty grid or the
    // values of an entry, and no line of the file belongs to them.
    if (!recordView.RecordInView())
        return "Nessun record in vista.\r\nScegli prima un record nella lista, poi il campo da modificare.";
    // The button carries the state of an entry or a class creation; taking
    // it for a modification would lose what they hold.
    if (stepButton.InUse())
        return "È in corso l'inserimento di un record o di una classe.\r\n"
               "Concludilo, o annullalo, prima di modificare un campo.";
    return {};
}

bool FieldEdit::TakeRecordLine(int field) {
    // The record is sought by its line as the look-up read it: lines that
    // another program added or removed around it leave it the same record.
    arcavo::RecordMatch match;
    const arcavo::Status read = arcavo::FindRecordLine(f.shared.DataPath, recordView.RecLine(), match);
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
    if (!arcavo::Decipherable(fields[field])) {
        f.Say(
            "Il campo \u00e8 danneggiato nel file dati e se ne vede solo una parte: modificarlo farebbe "
            "perdere il resto.\r\nNulla \u00e8 stato modificato.",
            kTitle, Icon::Warning);
        return false;
    }
    editData_ = std::move(fields);
    editLineNo_ = recordView.RecLineNo();
    editLine_ = std::move(*line);
    return true;
}

void FieldEdit::Open(ClickLabel* label, int field) {
    field_ = field;
    // The stored value, not the caption: field 5 of a card is shown after
    // "Ph.", which must not become part of the value.
    f.Addbox->setText(Plain(editData_[field_]));
    layouts.ShowAddbox(true);
    f.Addbox->setFocus();
    stepButton.Set(AbutMode::Modify);
    stepButton.Show(true);
    label->setText("");
}

void FieldEdit::Save() {
    if (editLineNo_ < 0) {
        End();
        return;
    }
    const QString text = f.Addbox->text();
    const auto field = NewField(text);
    if (!field) return;  // the box stays open for a corrected text
    arcavo::Fields fields = editData_;
    fields[field_] = *field;
    const std::string newLine = arcavo::JoinFields(fields);
    // The line is replaced only if it still reads as it did at the beginning,
    // wherever the view has gone and whatever other lines another program
    // has added or removed since.
    arcavo::WrittenChange change;
    const arcavo::Status status =
        arcavo::RewriteRecordLine(f.shared.DataPath, editLine_, newLine, session.StoreHeader(), &change);
    const bool inView = EditedRecordInView();
    if (status.ok()) {
        fileMessages.NoteOldBackup(status);
        // The name is never modified here: only the places of the lines after it move.
        catalogue.NoteMoved(change, 0);
        if (inView) {
            recordView.Replaced(newLine);
            ShowValue(text);
        }
    } else {
        fileMessages.SayWriteFailed(status);
        if (inView) ShowValue(Plain(editData_[field_]));
    }
    End();
}

// Saving an unchanged text gives back the very bytes that were read, even
// for a field that does not decipher whole.
std::optional<std::string> FieldEdit::NewField(const QString& text) {
    const std::string& stored = editData_[field_];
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
    return recordView.RecordInView() && recordView.RecLineNo() == editLineNo_ && recordView.RecLine() == editLine_;
}

void FieldEdit::ShowValue(const QString& plain) {
    const int n = field_;
    if (catalogue.ClassNo() == design::kCardClass)
        f.CLabel[n]->setText(n == design::kPhoneField ? design::kPhonePrefix + plain : plain);
    else
        f.ALabel[n]->setText(plain);
}

void FieldEdit::End() {
    stepButton.Show(false);
    stepButton.Set(AbutMode::New);
    layouts.ShowAddbox(false);
    f.Addbox->clear();
    stepButton.OfferEntry(false);
    Forget();
}

void FieldEdit::Forget() {
    editData_.fill({});
    editLineNo_ = -1;
    editLine_.clear();
}
