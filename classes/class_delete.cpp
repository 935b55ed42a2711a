#include "classes/class_delete.h"

#include <QCheckBox>
#include <QComboBox>

#include <algorithm>
#include <string>
#include <string_view>

#include "classes/catalogue.h"
#include "classes/class_create.h"
#include "records/layouts.h"
#include "shell/controls.h"
#include "shell/file_messages.h"
#include "shell/qt_text.h"
#include "shell/session.h"
#include "shell/titles.h"
#include "shell/window.h"
#include "storage/classlines.h"
#include "storage/dataformat.h"

namespace {
const QString kTitle = title::kDeleteClass;
}  // namespace

void ClassDelete::Dcla_Click() {
    if (!session.Connected()) return;
    if (f.Cbox1->currentText().isEmpty()) return;
    if (const QString reason = Refusal(); !reason.isEmpty()) {
        f.Say(reason, kTitle, Icon::Warning);
        return;
    }
    if (catalogue.ClassNo() < arcavo::kBuiltinClasses) {
        f.Say("Questa classe non può essere cancellata", "", Icon::None);
        return;
    }
    // Opening the file before the confirmation spares the user a question whose
    // Ok could only end in a read failure; the first line is enough to know.
    if (const arcavo::Status read = arcavo::ForEachLine(f.shared.DataPath, [](std::string_view) { return false; });
        !read.ok()) {
        fileMessages.SayReadFailed(read, "Nessuna classe \u00e8 stata cancellata.");
        return;
    }
    if (f.Say("Se la Classe non è vuota\r\ni suoi records saranno annullati", kTitle, Icon::Warning, Buttons::OkCancel,
              Answer::Cancel) != Answer::Ok)
        return;
    DeleteChosenClass();
}

QString ClassDelete::Refusal() const {
    if (QString reason = classCreate.BusyReason(); !reason.isEmpty()) return reason;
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
    const int chosen = catalogue.ClassNo();
    return chosen >= 0 && chosen < f.Cbox1->count() && f.Cbox1->currentText() == f.Cbox1->itemText(chosen);
}

void ClassDelete::DeleteChosenClass() {
    // Only the class lines are read here; the rewrite copies the record
    // lines through, line by line.
    arcavo::ClassLines classes;
    arcavo::FileStamp stamp;
    const arcavo::Status read = arcavo::ScanClassLines(f.shared.DataPath, classes, &stamp);
    if (!read.ok() || !catalogue.MatchesFile(classes)) {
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
        return arcavo::CopyDroppingClass(oldLines, classes, catalogue.ClassNo(), sink, after);
    };
    const arcavo::Status written = arcavo::RewriteFromOld(f.shared.DataPath, producer, &stamp, session.StoreHeader());
    if (!written.ok()) {
        fileMessages.SayWriteFailed(written);
        return;
    }
    fileMessages.NoteOldBackup(written);
    catalogue.RemoveClass(catalogue.ClassNo(), after);
    // Nothing of the deleted class stays in view.
    f.Cbox2->clear();
    catalogue.ForgetFieldNames();
    layouts.ResetView();
}
