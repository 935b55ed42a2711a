#include "shell/file_messages.h"

#include <QFile>

#include <cerrno>
#include <vector>

#include "shell/file_names.h"
#include "shell/form1.h"
#include "storage/datafile.h"
#include "storage/locate.h"
#include "storage/system_reasons.h"

QString SystemReason(int error) { return QString::fromStdString(arcavo::SystemReason(error)); }

QString FolderReason(int error) { return QString::fromStdString(arcavo::FolderReason(error)); }

QString Shown(const std::string& path) { return FromFileName(path); }

void FileMessages::SayReadFailed(const arcavo::Status& status, const QString& consequence) {
    const QString problem = QString::fromStdString(arcavo::ReadReason(status));
    f.Say(QString("Il file dati non si pu\u00f2 leggere: %1.\r\n%2").arg(problem, consequence), "Errore !",
          Icon::Error);
}

void FileMessages::SayWriteFailed(const arcavo::Status& status) {
    f.Say(WriteFailedText(status), "Errore !", Icon::Error);
}

QString FileMessages::WriteFailedText(const arcavo::Status& status) const {
    QString text;
    switch (status.failure) {
    case arcavo::Failure::Stale:
        text =
            "Il file dati \u00e8 cambiato dopo essere stato letto (un'altra operazione o un altro "
            "programma).\r\nNulla \u00e8 stato scritto: scegli di nuovo il record e riprova.";
        break;
    case arcavo::Failure::Missing:
        text = "Il file dati non si trova pi\u00f9 al suo posto.\r\nNulla \u00e8 stato scritto.";
        break;
    case arcavo::Failure::NotAFile:
        text =
            "Al posto del file dati c'\u00e8 una FIFO, un dispositivo o un altro file speciale, che non "
            "\u00e8 stato toccato.\r\nNulla \u00e8 stato scritto.";
        break;
    case arcavo::Failure::Exists:
        text =
            "Un file con lo stesso nome \u00e8 gi\u00e0 presente e non \u00e8 stato toccato.\r\n"
            "Nulla \u00e8 stato scritto.";
        break;
    case arcavo::Failure::Busy: text = BusyText(); break;
    case arcavo::Failure::LockFile: text = LockFileText(status); break;
    case arcavo::Failure::OtherStore:
        text = QString(
                   "Il file dati che ora si trova al posto di\r\n%1\r\nnon \u00e8 pi\u00f9 l'archivio a cui hai "
                   "avuto accesso: \u00e8 stato sostituito da un altro file, o la sua password \u00e8 stata "
                   "cambiata.\r\nNulla \u00e8 stato scritto, n\u00e9 l\u00ec n\u00e9 altrove. Controlla "
                   "che il file (o il collegamento che vi porta) sia quello giusto, poi blocca e accedi di "
                   "nuovo.")
                   .arg(Shown(f.st.DataPath));
        break;
    case arcavo::Failure::Linked:
        text =
            "Il file dati ha pi\u00f9 di un nome (collegamenti fisici): riscriverlo darebbe il contenuto nuovo "
            "a questo nome soltanto e lascerebbe agli altri quello vecchio.\r\nNulla \u00e8 stato scritto: "
            "il file dati \u00e8 rimasto com'era. Lascia al file un nome solo (gli altri possono diventare "
            "collegamenti simbolici) e riprova.";
        break;
    case arcavo::Failure::Owner:
        text = QString(
                   "Il file dati appartiene a un altro utente o gruppo, o ha permessi che il programma non "
                   "pu\u00f2 ridare al file riscritto (%1).\r\nNulla \u00e8 stato scritto: il file dati "
                   "\u00e8 rimasto com'era.")
                   .arg(SystemReason(status.error));
        break;
    case arcavo::Failure::Attributes:
        text = "Il file dati " + AttributesClause(status) +
               "\r\nNulla \u00e8 stato scritto: il file dati \u00e8 rimasto com'era.";
        break;
    default:
        text = QString(
                   "Impossibile scrivere il file dati (%1).\r\n"
                   "Il contenuto precedente \u00e8 rimasto intatto.")
                   .arg(SystemReason(status.error));
        break;
    }
    return text;
}

void FileMessages::NoteOldBackup(const arcavo::Status& status) {
    if (!status.keptOldBackup || f.st.ToldOfOldBackup) return;
    f.st.ToldOfOldBackup = true;
    f.Say(QString("Accanto al file dati c'\u00e8 un file di backup di una volta (%1).\r\n"
                  "Non \u00e8 stato toccato: aprilo o toglilo tu quando vuoi.")
              .arg(Shown(arcavo::BackupPath(f.st.DataPath))),
          "", Icon::Information);
}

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
    if (f.st.DataPath.empty()) return;
    const std::vector<std::string> leftovers = arcavo::LeftoverBackups(f.st.DataPath);
    if (leftovers.empty()) return;
    f.st.ToldOfOldBackup = true;
    QString paths;
    for (const auto& path : leftovers) paths += "\r\n" + Shown(path);
    const bool several = leftovers.size() > 1;
    f.Say((several ? QString("Accanto al file dati ci sono dei backup che un salvataggio interrotto (una modifica "
                             "o un cambio password) non ha fatto in tempo a cancellare:")
                   : QString("Accanto al file dati c'\u00e8 un backup che un salvataggio interrotto (una modifica "
                             "o un cambio password) non ha fatto in tempo a cancellare:")) +
              paths + "\r\n" + LeftoverAdvice(several) + "\r\nLe modifiche e il cambio password funzionano lo stesso.",
          "Backup", Icon::Information);
}

void FileMessages::SayAppendFailed(const arcavo::Status& status) {
    f.Say("Errore " + SystemReason(status.error) + "\r\nIl record non \u00e8 stato salvato.", "Errore !", Icon::Error,
          Buttons::Ok);
}

QString FileMessages::BusyText() const {
    return QString(
               "Un altro programma sta scrivendo il file dati e non ha finito in tempo: tiene bloccato il file "
               "di blocco\r\n%1\r\no il file dati stesso.\r\nNulla \u00e8 stato scritto: il file dati "
               "\u00e8 rimasto com'era. Riprova tra poco.\r\nSe succede ogni volta, un altro programma, "
               "forse di un altro utente o un'altra finestra di questo, tiene aperto l'archivio: chiudilo e "
               "riprova.")
        .arg(Shown(arcavo::LockPath(f.st.DataPath)));
}

QString FileMessages::LockFileText(const arcavo::Status& status) const {
    const QString lockFile = Shown(arcavo::LockPath(f.st.DataPath));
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

QString FileMessages::AttributesClause(const arcavo::Status& status) {
    return QString(
               "ha un elenco di accesso (ACL) o altri attributi estesi che il programma non pu\u00f2 ridare al file "
               "riscritto (%1). Riprova come un utente che pu\u00f2 impostarli, oppure toglili dal file.")
        .arg(SystemReason(status.error));
}

void FileMessages::WarnOfExposure() {
    if (f.st.ToldOfExposure || f.st.DataPath.empty()) return;
    const arcavo::Exposure exposure = arcavo::ExposureOf(f.st.DataPath);
    if (!exposure.any()) return;
    f.st.ToldOfExposure = true;
    QString text = "Altri utenti di questo computer possono modificare o sostituire il file dati:";
    if (!exposure.file.empty())
        text += QString("\r\n- il file\r\n%1\r\n  pu\u00f2 essere scritto da altri; per rimediare: chmod 600 \"%1\"")
                    .arg(Shown(exposure.file));
    if (!exposure.folder.empty() && exposure.addOnly)
        text += QString(
                    "\r\n- nella cartella\r\n%1\r\n  altri possono creare file (non rinominare n\u00e9 "
                    "cancellare i tuoi), anche con i nomi che il programma usa accanto al file dati prima che li "
                    "usi; per rimediare: sposta il file dati in una cartella tua")
                    .arg(Shown(exposure.folder));
    else if (!exposure.folder.empty())
        text += QString(
                    "\r\n- nella cartella\r\n%1\r\n  altri possono creare, rinominare e cancellare file; "
                    "per rimediare: chmod go-w \"%1\"")
                    .arg(Shown(exposure.folder));
    text += "\r\nIl programma continua a funzionare.";
    f.Say(text, "Attenzione", Icon::Warning);
}
