#include "shell/password_change.h"

#include <QLineEdit>

#include <optional>
#include <string>

#include "shell/cp1252.h"
#include "shell/file_messages.h"
#include "shell/form1.h"
#include "storage/datafile.h"
#include "storage/dataformat.h"

void PasswordChange::Ckey_Click() {
    if (!f.session.Connected()) return;
    if (f.Say("Confermi il cambio password ?", "Cambia Password", Icon::Question, Buttons::OkCancel, Answer::Cancel) !=
        Answer::Ok)
        return;
    f.st.PathStem = f.st.DataPath.substr(0, f.st.DataPath.size() >= 3 ? f.st.DataPath.size() - 3 : 0);
    if (FirstLineHoldsMore()) {
        f.Say(
            "La password non \u00e8 stata cambiata: la prima riga del file dati contiene, oltre alla password, "
            "altri dati (forse il file \u00e8 stato salvato da un altro programma), che il cambio "
            "cancellerebbe.\r\nIl file dati \u00e8 rimasto com'era.",
            "Errore !", Icon::Error);
        return;
    }
    const arcavo::Status moved = arcavo::MoveToBackup(f.st.DataPath, &held_, f.st.StoreHeader);
    if (!moved.ok()) {
        SayMoveFailed(moved);
        return;
    }
    f.session.ShowLog(false);
    f.LogBox->setText("");
    f.st.KeyChange = true;
    f.st.PassMode = false;
}

// The new header replaces the whole first line, which must hold nothing but
// the password, RS and the tag; a file that cannot be read is left to the move.
bool PasswordChange::FirstLineHoldsMore() const {
    const std::optional<std::string> first = arcavo::ReadFirstLine(f.st.DataPath);
    if (!first) return false;
    const auto rs = first->find(arcavo::RS);
    return rs != std::string::npos && first->size() - rs - 1 > arcavo::kChangeTag.size();
}

void PasswordChange::SayMoveFailed(const arcavo::Status& status) {
    const std::string backup = f.st.PathStem + std::string(arcavo::kBackupExtension);
    QString why;
    switch (status.failure) {
    case arcavo::Failure::Exists:
        why = QString(
                  "accanto al file dati c'\u00e8 gi\u00e0 un backup\r\n%1\r\n"
                  "forse di un cambio password non concluso. Non \u00e8 stato toccato: aprilo o toglilo, "
                  "poi riprova.")
                  .arg(Shown(backup));
        break;
    case arcavo::Failure::Missing:
        why = QString("il file dati\r\n%1\r\nnon si trova pi\u00f9 al suo posto.").arg(Shown(f.st.DataPath));
        break;
    case arcavo::Failure::Busy:
        why = "un altro programma sta scrivendo il file dati e non ha finito in tempo. Riprova tra poco.";
        break;
    case arcavo::Failure::Linked:
        why = "il file dati ha pi\u00f9 di un nome (collegamenti fisici), e il cambio lo darebbe a uno solo.";
        break;
    case arcavo::Failure::OtherStore:
        why = QString(
                  "il file dati che ora si trova al posto di\r\n%1\r\nnon \u00e8 pi\u00f9 l'archivio a cui hai "
                  "avuto accesso, e la nuova password non gli \u00e8 stata data. Controlla che il file (o il "
                  "collegamento che vi porta) sia quello giusto, poi blocca e accedi di nuovo.")
                  .arg(Shown(f.st.DataPath));
        break;
    default:
        why =
            QString("il file dati non ha potuto prendere il nome del suo backup (%1).").arg(FolderReason(status.error));
        break;
    }
    f.Say("La password non \u00e8 stata cambiata: " + why + "\r\nIl file dati \u00e8 rimasto com'era.", "Errore !",
          Icon::Error);
}

void PasswordChange::Reheading() {
    const StorableText password = CheckStorable(f.st.PassText);
    if (!password.ok()) {
        // The login box refuses such a password first; never name its characters.
        f.Say("La nuova password non pu\u00f2 essere conservata nell'archivio: nulla \u00e8 stato scritto.",
              "Testo non valido", Icon::Warning);
        return;
    }
    const std::string header = arcavo::HeaderLine(password.bytes, arcavo::kChangeTag);
    const arcavo::Status status = arcavo::RestoreWithNewHeader(f.st.DataPath, header, &held_);
    if (!status.ok()) {
        SayReheadingFailed(status);
        return;
    }
    f.st.StoreHeader = header;
    f.session.ShowLog(true);
    f.st.KeyChange = false;
    f.st.PassMode = true;
    f.st.FirstPass.clear();
}

void PasswordChange::SayReheadingFailed(const arcavo::Status& status) {
    const std::string backup = f.st.PathStem + std::string(arcavo::kBackupExtension);
    QString why;
    if (!arcavo::StampOf(backup))
        why = QString("il backup\r\n%1\r\nnon si trova pi\u00f9.").arg(Shown(backup));
    else if (status.failure == arcavo::Failure::Busy)
        why = "un altro programma sta scrivendo il file dati e non ha finito in tempo.";
    else if (status.failure == arcavo::Failure::Owner)
        why = "il file dati riscritto non ha potuto riprendere il proprietario o i permessi del backup.";
    else if (status.failure == arcavo::Failure::Exists)
        why = QString("al posto del file dati c'\u00e8 ora un altro file\r\n%1\r\nche non \u00e8 stato toccato.")
                  .arg(Shown(f.st.DataPath));
    else
        why = QString("il file dati non ha potuto essere riscritto dal backup (%1).").arg(FolderReason(status.error));
    f.Say("Il cambio password non si \u00e8 concluso: " + why +
              "\r\nNulla \u00e8 stato scritto; il contenuto dell'archivio resta nel backup.\r\n"
              "Il cambio resta in attesa della conferma della nuova password.",
          "Errore !", Icon::Error);
    f.session.ClearAttempt();
}
