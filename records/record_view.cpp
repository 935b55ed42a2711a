#include "records/record_view.h"

#include <QComboBox>

#include "classes/catalogue.h"
#include "records/layouts.h"
#include "records/name_list_model.h"
#include "records/pictures.h"
#include "shell/controls.h"
#include "shell/design.h"
#include "shell/file_messages.h"
#include "shell/qt_text.h"
#include "shell/session.h"
#include "shell/window.h"
#include "storage/builtin_classes.h"
#include "storage/cipher.h"
#include "storage/dataformat.h"
#include "storage/record_order.h"
#include "storage/recordlines.h"

void RecordView::Cbox2_Click(int index) {
    if (!session.Connected() || index < 0 || index >= f.Cbox2->count()) return;
    catalogue.Qload();
    recordInView_ = false;
    catalogue.ChooseRecord(index);

    // A name the program could not have stored finds nothing.
    const StorableText name = CheckStorable(f.Cbox2->itemText(index));
    if (name.ok())
        LookUp(name.bytes, index);
    else
        searchLineNo_ = -1;

    // CardShow made the PIN label visible with whatever it held; it must not
    // stay in view after a card choice, found or not, whole line or short.
    if (catalogue.ClassNo() == design::kCardClass) layouts.ShowPin(false);
}

void RecordView::LookUp(const std::string& plainName, int index) {
    const std::string enciphered = arcavo::Cifra(plainName);
    arcavo::RecordMatch match;
    // The line itself when the list knows where it lies, in a file no one
    // changed since; the search otherwise, which finds the same line.
    const auto place = ListedPlace(plainName, index);
    if (!place ||
        !arcavo::ReadRecordAt(f.shared.DataPath, *catalogue.ListedStamp(), *place, catalogue.ClassNo(), enciphered,
                              match)
             .ok() ||
        !match.line) {
        const arcavo::Status read = arcavo::FindRecord(f.shared.DataPath, catalogue.ClassNo(), enciphered, match);
        if (!read.ok()) fileMessages.SayReadFailed(read, "Il record non pu\u00f2 essere mostrato.");
    }
    // -1 when not even the first line could be read.
    searchLineNo_ = match.lastLineRead;
    if (!match.line) return;
    recLine_ = *match.line;
    recLineNo_ = static_cast<long long>(match.lineNo);
    recordInView_ = true;
    Opencode(recLine_);
}

// The look-up finds the first line of the name in the file: of the entries
// that bear the name, the one listed first; they stand side by side in the
// sorted list, though names added since may stand among them. Any of them
// without a place of its own, and the file's order is not known.
std::optional<arcavo::LinePlace> RecordView::ListedPlace(const std::string& plainName, int index) const {
    const auto* model = qobject_cast<const NameListModel*>(f.Cbox2->model());
    if (!model || !catalogue.ListedStamp() || catalogue.ListedClassNo() != catalogue.ClassNo()) return std::nullopt;
    const arcavo::RecordNames& names = model->names();
    const auto row = static_cast<std::size_t>(index);
    if (row >= names.size() || names.at(row) != plainName) return std::nullopt;
    std::optional<arcavo::LinePlace> first;
    bool known = true;
    const auto take = [&](std::size_t i) {
        const auto place = arcavo::UnpackPlace(names.place(i));
        known = known && place;
        if (place && (!first || place->offset < first->offset)) first = place;
    };
    take(row);
    // Names that the order cannot tell apart are side by side; equal ones are among them.
    for (std::size_t i = row; i > 0 && !arcavo::RecordNameLess(names.at(i - 1), plainName); --i)
        if (names.at(i - 1) == plainName) take(i - 1);
    for (std::size_t i = row + 1; i < names.size() && !arcavo::RecordNameLess(plainName, names.at(i)); ++i)
        if (names.at(i) == plainName) take(i);
    return known ? first : std::nullopt;
}

void RecordView::Opencode(const std::string& Rcod) {
    const auto fields = arcavo::SplitFields(Rcod);
    for (std::size_t n = 0; n < fields.size(); ++n) {
        if (catalogue.ClassNo() == design::kCardClass)
            ShowCardField(static_cast<int>(n), fields[n]);
        else
            ShowGridField(static_cast<int>(n), fields[n]);
    }
    if (catalogue.ClassNo() == design::kPhotoClass) pictures.PhotoStep();
}

// Field 0 of a card names its picture instead of being shown; a field that
// cannot be fully deciphered shows the part that could.
void RecordView::ShowCardField(int n, std::string_view field) {
    if (n == design::kPictureField) {
        pictures.CardPicture();
        return;
    }
    const QString plain = FromCp1252(arcavo::Decifra(field));
    f.CLabel[n]->setVisible(true);
    switch (n) {
    case design::kPhoneField: f.CLabel[n]->setText(design::kPhonePrefix + plain); break;
    case design::kPinField:
        // The PIN waits, hidden, for a click on "Pin".
        f.CLabel[n]->setText(plain);
        layouts.ShowPin(false);
        break;
    case design::kFreeTagField: f.CLabel[n]->setText(design::kFreeTag); break;
    default: f.CLabel[n]->setText(plain); break;
    }
}

// Field 0 carries the class character in front of the name.
void RecordView::ShowGridField(int n, std::string_view field) {
    if (n == 0 && !field.empty()) field.remove_prefix(1);
    f.ALabel[n]->setText(FromCp1252(arcavo::Decifra(field)));
}
