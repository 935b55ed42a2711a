#include "classes/class_delete.h"

#include <QCheckBox>
#include <QComboBox>

#include <algorithm>
#include <string>
#include <string_view>

#include "shell/form1.h"
#include "shell/qt_text.h"
#include "shell/titles.h"
#include "storage/classlines.h"
#include "storage/dataformat.h"

namespace {
const QString kTitle = title::kDeleteClass;
}  // namespace

void ClassDelete::Dcla_Click() {
    if (!f.session.Connected()) return;
    if (f.Cbox1->currentText().isEmpty()) return;
    if (const QString reason = Refusal(); !reason.isEmpty()) {
        f.Say(reason, kTitle, Icon::Warning);
        return;
    }
    if (f.st.ClassNo < arcavo::kBuiltinClasses) {
        f.Say("Questa classe non può essere cancellata", "", Icon::None);
        return;
    }
    // Opening the file before the confirmation spares the user a question whose
    // Ok could only end in a read failure; the first line is enough to know.
    if (const arcavo::Status read = arcavo::ForEachLine(f.st.DataPath, [](std::string_view) { return false; });
        !read.ok()) {
        f.fileMessages.SayReadFailed(read, "Nessuna classe \u00e8 stata cancellata.");
        return;
    }
    if (f.Say("Se la Classe non è vuota\r\ni suoi records saranno annullati", kTitle, Icon::Warning, Buttons::OkCancel,
              Answer::Cancel) != Answer::Ok)
        return;
    DeleteChosenClass();
}

QString ClassDelete::Refusal() const {
    if (QString reason = f.classCreate.BusyReason(); !reason.isEmpty()) return reason;
    if (f.Check2->isChecked())
        return "È in corso la creazione di una classe.\r\n"
               "Salvala, o annullala togliendo la spunta a «Classe», e riprova.";
    if (!ChosenFromList())
        return "Il nome scritto nella lista delle classi non è quello della classe scelta.\r\n"
               "Scegli dalla lista la classe da cancellare.";
    return {};
}

// The user can type into the class list; only a class chosen from it, and
// still named there, may be deleted.
bool ClassDelete::ChosenFromList() const {
    const int chosen = f.st.ClassNo;
    return chosen >= 0 && chosen < f.Cbox1->count() && f.Cbox1->currentText() == f.Cbox1->itemText(chosen);
}

void ClassDelete::DeleteChosenClass() {
    // Only the class lines are read here; the rewrite copies the record
    // lines through, line by line.
    arcavo::ClassLines classes;
    arcavo::FileStamp stamp;
    const arcavo::Status read = arcavo::ScanClassLines(f.st.DataPath, classes, &stamp);
    if (!read.ok() || !f.catalogue.MatchesFile(classes)) {
        f.Say(read.ok() ? "Il file dati non contiene più le classi mostrate: forse lo ha cambiato un altro "
                          "programma.\r\nNessuna classe è stata cancellata. Riavvia il programma e riprova."
                        : "Impossibile leggere il file dati.\r\nNessuna classe è stata cancellata.",
              kTitle, Icon::Error);
        return;
    }
    // The class line and the record lines of the deleted class go, record
    // lines of the classes above it move one class down; every other line
    // stays byte for byte.
    arcavo::ClassLines after;
    const auto producer = [&](arcavo::LineSink& sink, const arcavo::OldLines& oldLines) {
        return arcavo::CopyDroppingClass(oldLines, classes, f.st.ClassNo, sink, after);
    };
    const arcavo::Status written = arcavo::RewriteFromOld(f.st.DataPath, producer, &stamp, f.st.StoreHeader);
    if (!written.ok()) {
        f.fileMessages.SayWriteFailed(written);
        return;
    }
    f.fileMessages.NoteOldBackup(written);
    RemoveFromCatalogue(after);
    // Nothing of the deleted class stays in view.
    f.Cbox2->clear();
    f.st.ListedClassNo = -1;  // the number may now be another class's
    f.st.FieldNames.fill({});
    f.layouts.ResetView();
}

// The classes above the deleted one move down one place in the list and in
// the templates, as a fresh load of the rewritten file would give them.
void ClassDelete::RemoveFromCatalogue(const arcavo::ClassLines& after) {
    const int deleted = f.st.ClassNo;
    auto& templates = f.st.Templates;
    f.Cbox1->removeItem(deleted);
    std::move(templates.begin() + deleted + 1, templates.end(), templates.begin() + deleted);
    templates.back().clear();
    // A class line past the seventh, passed over until now, has become the seventh.
    const auto shown = static_cast<std::size_t>(f.Cbox1->count() - arcavo::kBuiltinClasses);
    if (after.templates.size() > shown) {
        const std::string& text = after.templates[shown];
        const auto rs = text.find(arcavo::RS);
        f.Cbox1->addItem(FromCp1252(std::string_view(text).substr(0, rs)));
        templates[static_cast<std::size_t>(f.Cbox1->count() - 1)] = text.substr(rs + 1);
    }
    f.Cbox1->setEditText("");
}
