#include "records/record_view.h"

#include <QComboBox>

#include "shell/design.h"
#include "shell/form1.h"
#include "shell/qt_text.h"
#include "storage/builtin_classes.h"
#include "storage/cipher.h"
#include "storage/dataformat.h"
#include "storage/recordlines.h"

void RecordView::Cbox2_Click(int index) {
    if (!f.session.Connected() || index < 0 || index >= f.Cbox2->count()) return;
    f.catalogue.Qload();
    f.st.RecordInView = false;
    f.st.RecNo = index;

    // A name the program could not have stored finds nothing.
    const StorableText name = CheckStorable(f.Cbox2->itemText(index));
    if (name.ok())
        LookUp(name.bytes);
    else
        f.st.SearchLineNo = -1;

    // CardShow made the PIN label visible with whatever it held; it must not
    // stay in view after a card choice, found or not, whole line or short.
    if (f.st.ClassNo == design::kCardClass) f.CLabel[design::kPinField]->setVisible(false);
}

void RecordView::LookUp(const std::string& plainName) {
    arcavo::RecordMatch match;
    const arcavo::Status read = arcavo::FindRecord(f.st.DataPath, f.st.ClassNo, arcavo::Cifra(plainName), match);
    if (!read.ok()) f.fileMessages.SayReadFailed(read, "Il record non pu\u00f2 essere mostrato.");
    // -1 when not even the first line could be read.
    f.st.SearchLineNo = match.lastLineRead;
    if (!match.line) return;
    f.st.RecLine = *match.line;
    f.st.RecLineNo = static_cast<long long>(match.lineNo);
    f.st.RecordInView = true;
    Opencode(f.st.RecLine);
}

void RecordView::Opencode(const std::string& Rcod) {
    const auto fields = arcavo::SplitFields(Rcod);
    for (std::size_t n = 0; n < fields.size(); ++n) {
        if (f.st.ClassNo == design::kCardClass)
            ShowCardField(static_cast<int>(n), fields[n]);
        else
            ShowGridField(static_cast<int>(n), fields[n]);
    }
    if (f.st.ClassNo == design::kPhotoClass) f.pictures.PhotoStep();
}

// Field 0 of a card names its picture instead of being shown; a field that
// cannot be fully deciphered shows the part that could.
void RecordView::ShowCardField(int n, std::string_view field) {
    if (n == design::kPictureField) {
        f.pictures.CardPicture();
        return;
    }
    const QString plain = FromCp1252(arcavo::Decifra(field));
    f.CLabel[n]->setVisible(true);
    switch (n) {
    case design::kPhoneField: f.CLabel[n]->setText(design::kPhonePrefix + plain); break;
    case design::kPinField:
        // The PIN waits, hidden, for a click on "Pin".
        f.CLabel[n]->setText(plain);
        f.CLabel[n]->setVisible(false);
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
