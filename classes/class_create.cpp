#include "classes/class_create.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "classes/catalogue.h"
#include "records/field_edit.h"
#include "records/layouts.h"
#include "records/record_entry.h"
#include "shell/controls.h"
#include "shell/file_messages.h"
#include "shell/qt_text.h"
#include "shell/session.h"
#include "shell/titles.h"
#include "shell/window.h"
#include "storage/cipher.h"
#include "storage/classlines.h"
#include "storage/dataformat.h"

namespace {

const char* const kPromptList =
    "Nome Classe|Nome Doc. 0|Campo 1|Campo 2|Campo 3|Campo 4|Campo 5|Campo 6|Campo 7|Campo 8|FINE";
constexpr int kTypedTexts = 1 + arcavo::kTypedLabels;  // the name and the labels of fields 0 to 8
constexpr int kWarningLength = 12;                     // longer names and labels no longer fit their labels
const QString kTitle = title::kNewClass;
const QString kInvalidTitle = title::kInvalidText;
const QColor kWhite(255, 255, 255);
const QColor kYellow(255, 255, 0);

// The texts of a class as bytes: the name, then the labels of fields 0 to 8.
using Parts = std::array<std::string, kTypedTexts>;

std::string TemplateOf(const Parts& parts) {
    std::array<std::string, arcavo::kTypedLabels> labels;
    std::copy(parts.begin() + 1, parts.end(), labels.begin());
    return arcavo::ClassTemplate(parts[0], labels);
}

// Which part holds byte `index` of the template; nothing for a separator or "Free".
std::optional<int> PartAt(const Parts& parts, std::size_t index) {
    std::size_t start = 0;
    for (int k = 0; k < kTypedTexts; ++k) {
        if (index < start) return std::nullopt;
        if (index < start + parts[k].size()) return k;
        start += parts[k].size() + 1;
    }
    return std::nullopt;
}

}  // namespace

QString ClassCreate::BusyReason() const {
    if (recordEntry.EntryClassNo() >= 0 || stepButton.EntryOffered())
        return "È in corso l'inserimento di un record.\r\n"
               "Salvalo, o annullalo togliendo la spunta a «Dato», e riprova.";
    if (fieldEdit.EditLineNo() >= 0 || (stepButton.InUse() && stepButton.Mode() == AbutMode::Modify))
        return "È in corso la modifica di un campo.\r\nConcludila con «Modifica» e riprova.";
    return {};
}

void ClassCreate::Acla_Click() {
    if (!session.Connected()) return;
    if (stepButton.EntryOffered()) return;
    if (const QString reason = BusyReason(); !reason.isEmpty()) {
        f.Say(reason, kTitle, Icon::Warning);
        return;
    }
    if (f.Cbox1->count() >= arcavo::kMaxClasses) {
        SayTooManyClasses();
        return;
    }
    if (!f.Cbox1->currentText().isEmpty()) {
        f.Say("Prima di aggiungere una Classe\r\n    premi OK per azzerare", kTitle, Icon::Information);
        layouts.ResetView();
        f.Cbox1->setEditText("");
    }
    stepButton.OfferClass(true);
    CLoad();
}

void ClassCreate::SayRecordsWithoutClass(int classNo) {
    f.Say(QString("Il file dati contiene gi\u00e0 dei record della classe numero %1, la cui riga di classe non "
                  "\u00e8 al suo posto: la nuova classe li prenderebbe per suoi.\r\n"
                  "Nessuna classe \u00e8 stata aggiunta.")
              .arg(classNo),
          kTitle, Icon::Warning);
}

void ClassCreate::SayTooManyClasses() {
    f.Say(
        "L'archivio ha già sette classi personali, il massimo possibile.\r\n"
        "Per aggiungerne un'altra cancellane prima una.",
        kTitle, Icon::Warning);
}

// The check box is the switch of the creation: checking it opens the
// creation, unchecking it (by the user, by RESET or by the save) cancels it.
void ClassCreate::Check2_Click() {
    if (f.Check2->isChecked())
        Open();
    else
        Cancel();
}

void ClassCreate::Open() {
    // The step button is shared: taking it from a field modification would
    // lose the modification.
    if (const QString reason = BusyReason(); !reason.isEmpty()) {
        f.Say(reason, kTitle, Icon::Warning);
        const QSignalBlocker quiet(f.Check2);
        f.Check2->setChecked(false);
        return;
    }
    stepButton.Set(AbutMode::New);
    stepButton.Show(true);
    f.AddClass->setVisible(true);
    CLoad();
}

void ClassCreate::Cancel() {
    stepButton.Show(false);
    stepButton.Set(AbutMode::New);
    f.AddClass->setVisible(false);  // keeps its text
    stepButton.OfferClass(false);
    f.Cbox1->setEditText("");
    classData_.fill({});
    layouts.Labelhide();
    f.QLabel->setText("");
    stepNo_ = 0;
}

void ClassCreate::CLoad() {
    prompts_.fill({});
    const QStringList pieces = QString(kPromptList).split('|');
    for (qsizetype i = 0; i < pieces.size() && i < qsizetype(prompts_.size()); ++i) prompts_[i] = pieces[i];
}

void ClassCreate::AddClass_Change() {
    if (f.AddClass->text().size() > kWarningLength) SetBackground(f.AddClass, kYellow);
}

void ClassCreate::Start() {
    stepNo_ = 0;
    stepButton.Set(AbutMode::Next);
    for (int n = 0; n <= 8; ++n) f.BLabel[n]->setVisible(true);
    f.AddClass->setFocus();
    f.QLabel->setText(prompts_[stepNo_]);
}

void ClassCreate::Step() {
    int& step = stepNo_;
    if (step < 0 || step >= kTypedTexts) return;
    const QString text = f.AddClass->text();
    if (!StorableAtStep(text)) return;
    if (step == 0)
        f.Cbox1->setEditText(text);
    else
        f.BLabel[step - 1]->setText(text);
    classData_[step] = text;
    f.AddClass->clear();
    ++step;
    if (step < kTypedTexts) f.AddClass->setFocus();
    f.QLabel->setText(prompts_[step]);
    if (step >= kTypedTexts) stepButton.Set(AbutMode::Save);
    SetBackground(f.AddClass, kWhite);
    SetBackground(f.Addbox, kWhite);
}

// The whole template is enciphered as one text, and the shift of each byte
// grows with the length of the whole: a text that passes alone can make an
// earlier one fail. So the template as typed so far is checked at every
// step, the texts still to come counted as empty; the last step checks the
// complete template.
bool ClassCreate::StorableAtStep(const QString& text) {
    const StorableText checked = CheckStorable(text);
    if (!checked.ok()) {
        f.Say(checked.problem, kInvalidTitle, Icon::Warning);
        return false;
    }
    Parts parts;
    for (int k = 0; k < stepNo_; ++k) parts[k] = ToCp1252(classData_[k]).value_or(std::string());
    parts[stepNo_] = checked.bytes;
    const std::string plain = TemplateOf(parts);
    const auto index = arcavo::FirstUncipherable(plain);
    if (!index) return true;
    const auto part = PartAt(parts, *index);
    const QString advice = "Accorcia questo testo, oppure annulla e ricomincia con testi più brevi.";
    if (part)
        f.Say(QString("Il carattere «%1» di «%2» non può essere cifrato in una classe così lunga.\r\n%3")
                  .arg(FromCp1252(std::string_view(plain).substr(*index, 1)), prompts_[*part], advice),
              kInvalidTitle, Icon::Warning);
    else
        f.Say("La classe è troppo lunga per essere cifrata.\r\n" + advice, kInvalidTitle, Icon::Warning);
    return false;
}

std::optional<std::string> ClassCreate::NewClassLine() {
    Parts parts;
    for (int k = 0; k < kTypedTexts; ++k) {
        const StorableText checked = CheckStorable(classData_[k]);
        parts[k] = checked.bytes;
        if (!checked.ok()) {
            f.Say(checked.problem, kInvalidTitle, Icon::Warning);
            return std::nullopt;
        }
    }
    const std::string plain = TemplateOf(parts);
    std::string line = arcavo::Cifra(plain);
    // Every step checked its part; this guards the line itself.
    if (arcavo::FirstUncipherable(plain) || arcavo::ClassLineTemplate(line) != plain) {
        f.Say(
            "La classe è troppo lunga per essere cifrata: nulla è stato scritto.\r\n"
            "Annulla e ricomincia con testi più brevi.",
            kInvalidTitle, Icon::Warning);
        return std::nullopt;
    }
    return line;
}

bool ClassCreate::Save() {
    if (const QString reason = BusyReason(); !reason.isEmpty()) {
        f.Say(reason, kTitle, Icon::Warning);
        return true;
    }
    const auto newLine = NewClassLine();
    if (!newLine) return true;
    // Only the class lines are read here; the record lines are copied
    // through by the rewrite, which also refuses records that would become
    // the new class's.
    arcavo::ClassLines classes;
    arcavo::FileStamp stamp;
    const arcavo::Status read = arcavo::ScanClassLines(f.shared.DataPath, classes, &stamp);
    if (!read.ok()) {
        // The creation stays at "SALVA": a later click tries again.
        fileMessages.SayReadFailed(read,
                                   "La classe non \u00e8 stata scritta: riprova con \u00abSALVA\u00bb quando il file "
                                   "sar\u00e0 di nuovo al suo posto.");
        return false;
    }
    if (classes.firstRecordLine == 0) {  // not even a header line
        f.Say("Il file dati è vuoto: manca la riga della password.\r\nNulla è stato scritto.", title::kError,
              Icon::Error);
        return true;
    }
    if (classes.templates.size() >= arcavo::kMaxUserClasses) {
        SayTooManyClasses();
        return true;
    }
    if (!Classbuild(classes, *newLine, stamp)) return true;
    f.Check2->setChecked(false);
    classData_.fill({});
    SetBackground(f.AddClass, kWhite);
    SetBackground(f.Addbox, kWhite);
    return true;
}

bool ClassCreate::Classbuild(const arcavo::ClassLines& classes, const std::string& newClassLine,
                             const arcavo::FileStamp& read) {
    // The class lines end where the format shows the first record line, so
    // that a damaged line cannot move the new class among the records.
    bool recordsOfNewClass = false;
    arcavo::WrittenChange change;
    const arcavo::Status status = arcavo::RewriteAddingClass(f.shared.DataPath, classes, newClassLine,
                                                             recordsOfNewClass, &read, session.StoreHeader(), &change);
    if (recordsOfNewClass) {
        SayRecordsWithoutClass(arcavo::kBuiltinClasses + static_cast<int>(classes.templates.size()));
        return false;
    }
    if (!status.ok()) {
        fileMessages.SayWriteFailed(status);
        return false;
    }
    fileMessages.NoteOldBackup(status);
    stepNo_ = 0;
    f.Cbox1->clear();
    catalogue.Syncro();
    // The class line went in before the first record line, with its CR LF.
    catalogue.NoteTopRewritten(change, static_cast<std::int64_t>(newClassLine.size()) + 2, 1);
    return true;
}
