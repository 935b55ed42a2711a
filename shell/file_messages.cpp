/*
 * Turns the storage layer's statuses and findings into Italian messages, shown through f.Say.
 * Write failures go through WriteFailedText, which picks the words by kind of failure and leaves
 * the lock file's troubles to BusyText and LockFileText. The notices about old backups and about
 * other users' access are kept from repeating by flags in f.shared, one of which the two backup
 * notices have in common.
 */
#include "shell/file_messages.h"

#include <QFile>

#include <cerrno>
#include <vector>

#include "shell/file_names.h"
#include "shell/titles.h"
#include "shell/window.h"
#include "storage/datafile.h"
#include "storage/locate.h"
#include "storage/system_reasons.h"

QString SystemReason(int error) { return QString::fromStdString(arcavo::SystemReason(error)); }

QString FolderReason(int error) { return QString::fromStdString(arcavo::FolderReason(error)); }

QString Shown(const std::string& path) { return FromFileName(path); }

// The caller supplies the consequence, since only it knows what was left undone. Both strings go
// in through one arg call, so a percent sign in the reason is not taken for a marker.
void FileMessages::SayReadFailed(const arcavo::Status& status, const QString& consequence) {
    const QString problem = QString::fromStdString(arcavo::ReadReason(status));
    f.Say(QString("Il file dati non si pu\u00f2 leggere: %1.\r\n%2").arg(problem, consequence), title::kError,
          Icon::Error);
}

void FileMessages::SayWriteFailed(const arcavo::Status& status) {
    f.Say(WriteFailedText(status), title::kError, Icon::Error);
}

namespace {

// The storage layer's clause for a failure, about the data file, opening a sentence.
QString Opening(const arcavo::Status& status) {
    // A clause starting "il file dati" opens the sentence as "Il file dati". The test for an empty
    // clause must come first, as there is no first letter to change then.
    QString clause = QString::fromStdString(arcavo::FailureClause(status, "il file dati"));
    if (!clause.isEmpty()) clause[0] = clause[0].toUpper();
    return clause;
}

const QString kNothingWritten = "Nulla \u00e8 stato scritto: il file dati \u00e8 rimasto com'era.";

}  // namespace

// There is no default label, so a compiler that checks switches over enums can point out a kind of
// failure added later. The texts that call Opening supply their own punctuation after it, because
// the clause ends without any.
QString FileMessages::WriteFailedText(const arcavo::Status& status) const {
    switch (status.failure) {
    case arcavo::Failure::Stale:
        return Opening(status) +
               " (un'altra operazione o un altro programma).\r\nNulla \u00e8 stato scritto: scegli di nuovo il "
               "record e riprova.";
    case arcavo::Failure::Missing: return Opening(status) + ".\r\nNulla \u00e8 stato scritto.";
    case arcavo::Failure::NotAFile:
        return "Al posto del file dati c'\u00e8 una FIFO, un dispositivo o un altro file speciale, che non "
               "\u00e8 stato toccato.\r\nNulla \u00e8 stato scritto.";
    case arcavo::Failure::Exists:
        return "Un file con lo stesso nome \u00e8 gi\u00e0 presente e non \u00e8 stato toccato.\r\n"
               "Nulla \u00e8 stato scritto.";
    case arcavo::Failure::Busy: return BusyText();
    case arcavo::Failure::LockFile: return LockFileText(status);
    case arcavo::Failure::OtherStore:
        return QString(
                   "Il file dati che ora si trova al posto di\r\n%1\r\nnon \u00e8 pi\u00f9 l'archivio a cui hai "
                   "avuto accesso: \u00e8 stato sostituito da un altro file, o la sua password \u00e8 stata "
                   "cambiata.\r\nNulla \u00e8 stato scritto, n\u00e9 l\u00ec n\u00e9 altrove. Controlla "
                   "che il file (o il collegamento che vi porta) sia quello giusto, poi blocca e accedi di "
                   "nuovo.")
            .arg(Shown(f.shared.DataPath));
    // Names that are hard links share one content, and a rewrite under one name would part them;
    // the write is refused and the user is told to leave a single name.
    case arcavo::Failure::Linked:
        return Opening(status) +
               ": riscriverlo darebbe il contenuto nuovo a questo nome soltanto e lascerebbe agli altri quello "
               "vecchio.\r\n" +
               kNothingWritten +
               " Lascia al file un nome solo (gli altri possono diventare collegamenti simbolici) "
               "e riprova.";
    // The arg call applies to the middle string only, before the parts are joined, so nothing in
    // the opening clause can be taken for its marker.
    case arcavo::Failure::Owner:
        return Opening(status) +
               QString(", o ha permessi che il programma non pu\u00f2 ridare al file riscritto (%1).\r\n")
                   .arg(SystemReason(status.error)) +
               kNothingWritten;
    case arcavo::Failure::Attributes:
        return Opening(status) + ". Riprova come un utente che pu\u00f2 impostarli, oppure toglili dal file.\r\n" +
               kNothingWritten;
    // These kinds leave the switch for the general text below, where the clause stands in brackets
    // in mid-sentence and so is not capitalised.
    case arcavo::Failure::None:
    case arcavo::Failure::Open:
    case arcavo::Failure::Read:
    case arcavo::Failure::Write:
    case arcavo::Failure::Sync:
    case arcavo::Failure::Rename: break;
    }
    return QString(
               "Impossibile scrivere il file dati (%1).\r\n"
               "Il contenuto precedente \u00e8 rimasto intatto.")
        .arg(QString::fromStdString(arcavo::FailureClause(status)));
}

// The flag is set before the box opens, so another save finishing meanwhile does not bring up a
// second one.
void FileMessages::NoteOldBackup(const arcavo::Status& status) {
    if (!status.keptOldBackup || f.shared.ToldOfOldBackup) return;
    f.shared.ToldOfOldBackup = true;
    f.Say(QString("Accanto al file dati c'\u00e8 un file di backup di una volta (%1).\r\n"
                  "Non \u00e8 stato toccato: aprilo o toglilo tu quando vuoi.")
              .arg(Shown(arcavo::BackupPath(f.shared.DataPath))),
          "", Icon::Information);
}

// Italian verbs and pronouns change with the number, so each form is a whole text; a change to one
// needs the same change in the other.
QString FileMessages::LeftoverAdvice(bool several) {
    return several ? "Contengono uno stato precedente dell'archivio: si aprono con la password di allora e "
                     "possono contenere record cancellati in seguito. Il programma non li usa e non li tocca.\r\n"
                     "Se vuoi tenerli, spostali in un luogo sicuro fuori da questa cartella; altrimenti "
                     "cancellali."
                   : "Contiene uno stato precedente dell'archivio: si apre con la password di allora e pu\u00f2 "
                     "contenere record cancellati in seguito. Il programma non lo usa e non lo tocca.\r\n"
                     "Se vuoi tenerlo, spostalo in un luogo sicuro fuori da questa cartella; altrimenti "
                     "cancellalo.";
}

// Told before the password is asked for, beside the start-up's other news of
// its files; nothing is deleted from here, since the program cannot show
// what such a copy holds that the data file may lack.
void FileMessages::TellOfLeftoverBackups() {
    if (f.shared.DataPath.empty()) return;
    const std::vector<std::string> leftovers = arcavo::LeftoverBackups(f.shared.DataPath);
    if (leftovers.empty()) return;
    // Also silences NoteOldBackup, so the user does not hear of backups again at the first save.
    f.shared.ToldOfOldBackup = true;
    QString paths;
    // Each path brings its own line break in front, so the list starts on the line below the
    // colon.
    for (const auto& path : leftovers) paths += "\r\n" + Shown(path);
    // Chooses both the opening and the advice, which must agree in number: one leftover gives the
    // singular, two or more the plural.
    const bool several = leftovers.size() > 1;
    f.Say((several ? QString("Accanto al file dati ci sono dei backup che un salvataggio interrotto (una modifica "
                             "o un cambio password) non ha fatto in tempo a cancellare:")
                   : QString("Accanto al file dati c'\u00e8 un backup che un salvataggio interrotto (una modifica "
                             "o un cambio password) non ha fatto in tempo a cancellare:")) +
              paths + "\r\n" + LeftoverAdvice(several) + "\r\nLe modifiche e il cambio password funzionano lo stesso.",
          title::kBackup, Icon::Information);
}

// Only the system error is put into words; the kind of failure in the status does not change the
// text.
void FileMessages::SayAppendFailed(const arcavo::Status& status) {
    f.Say("Errore " + SystemReason(status.error) + "\r\nIl record non \u00e8 stato salvato.", title::kError,
          Icon::Error, Buttons::Ok);
}

// Needs no status from the caller: it makes one holding just the Busy kind for Opening, then names
// the lock file that belongs to the current data path.
QString FileMessages::BusyText() const {
    return Opening({arcavo::Failure::Busy}) +
           QString(
               ": tiene bloccato il file "
               "di blocco\r\n%1\r\no il file dati stesso.\r\nNulla \u00e8 stato scritto: il file dati "
               "\u00e8 rimasto com'era. Riprova tra poco.\r\nSe succede ogni volta, un altro programma, "
               "forse di un altro utente o un'altra finestra di questo, tiene aperto l'archivio: chiudilo e "
               "riprova.")
               .arg(Shown(arcavo::LockPath(f.shared.DataPath)));
}

QString FileMessages::LockFileText(const arcavo::Status& status) const {
    const QString lockFile = Shown(arcavo::LockPath(f.shared.DataPath));
    // Error 0 means no system call gave a reason: something that is not a plain file stands at the
    // lock file's name, and the user must remove it. Any other value, such as EACCES, goes to the
    // text below with the system's reason.
    if (status.error == 0)
        return QString(
                   "Al posto del file di blocco\r\n%1\r\nc'\u00e8 un collegamento simbolico, una cartella, "
                   "una FIFO o un altro file speciale, che non \u00e8 stato toccato.\r\nNulla \u00e8 stato "
                   "scritto: il file dati \u00e8 rimasto com'era. Togli quel nome (il programma ne crea uno "
                   "nuovo da s\u00e9) e riprova.")
            .arg(lockFile);
    return QString(
               "Il file di blocco\r\n%1\r\nnon si pu\u00f2 aprire n\u00e9 creare (%2).\r\nNulla \u00e8 "
               "stato scritto: il file dati \u00e8 rimasto com'era.")
        .arg(lockFile, SystemReason(status.error));
}

namespace {

// How the user mends what others may write: the mode bits, or on Windows
// the access list (the Command Prompt's icacls). A grant of this user's
// alone keeps what others were granted by name: /reset clears that first.
#ifdef _WIN32
constexpr const char* kMendFile =
    "per rimediare, nel Prompt dei comandi: icacls \"%1\" /reset && icacls \"%1\" /inheritance:r /grant:r "
    "\"%USERNAME%:F\"";
// (OI)(CI) passes the grant on to the files and folders inside. The path marker occurs twice and
// one arg call fills both; %USERNAME% is left for the Command Prompt, since a marker needs a digit
// after the percent sign.
constexpr const char* kMendFolder =
    "per rimediare, nel Prompt dei comandi: icacls \"%1\" /reset && icacls \"%1\" /inheritance:r /grant:r "
    "\"%USERNAME%:(OI)(CI)F\"";
#else
// Mode 600 leaves reading and writing to the owner alone.
constexpr const char* kMendFile = "per rimediare: chmod 600 \"%1\"";
// Takes only the write right from group and others; a folder also needs its search right, which
// 600 would remove from the owner too.
constexpr const char* kMendFolder = "per rimediare: chmod go-w \"%1\"";
#endif

}  // namespace

// The flag goes up only when there is something to tell, so after a check that finds nothing the
// next call looks again. The file and the folder are judged apart, and one message may carry both.
void FileMessages::WarnOfExposure() {
    if (f.shared.ToldOfExposure || f.shared.DataPath.empty()) return;
    const arcavo::Exposure exposure = arcavo::ExposureOf(f.shared.DataPath);
    if (!exposure.any()) return;
    f.shared.ToldOfExposure = true;
    QString text = "Altri utenti di questo computer possono modificare o sostituire il file dati:";
    // The command is joined to the sentence before arg runs, so the one path fills %1 in both.
    if (!exposure.file.empty())
        text += (QString("\r\n- il file\r\n%1\r\n  pu\u00f2 essere scritto da altri; ") + kMendFile)
                    .arg(Shown(exposure.file));
    // Others have here the rights a sticky folder such as /tmp gives: they may add files but not
    // rename or delete the user's. The advice is therefore to move the data file, not to change
    // the folder's rights. This case must be tested before the general folder case, which would
    // also match.
    if (!exposure.folder.empty() && exposure.addOnly)
        text += QString(
                    "\r\n- nella cartella\r\n%1\r\n  altri possono creare file (non rinominare n\u00e9 "
                    "cancellare i tuoi), anche con i nomi che il programma usa accanto al file dati prima che li "
                    "usi; per rimediare: sposta il file dati in una cartella tua")
                    .arg(Shown(exposure.folder));
    else if (!exposure.folder.empty())
        text += (QString("\r\n- nella cartella\r\n%1\r\n  altri possono creare, rinominare e cancellare file; ") +
                 kMendFolder)
                    .arg(Shown(exposure.folder));
    text += "\r\nIl programma continua a funzionare.";
    f.Say(text, title::kWarning, Icon::Warning);
}
