#include "shell/password_change.h"

#include <QLineEdit>

#include <cstdint>
#include <optional>
#include <string>

#include "classes/catalogue.h"
#include "shell/controls.h"
#include "shell/file_messages.h"
#include "shell/qt_text.h"
#include "shell/session.h"
#include "shell/titles.h"
#include "shell/window.h"
#include "storage/datafile.h"
#include "storage/dataformat.h"

namespace {

constexpr const char* kNotChanged = "La password non \u00e8 stata cambiata";

}  // namespace

void PasswordChange::Ckey_Click() {
    if (!session.Connected()) return;
    if (f.Say("Confermi il cambio password ?", title::kPasswordChange, Icon::Question, Buttons::OkCancel,
              Answer::Cancel) != Answer::Ok)
        return;
    // Told now rather than after the two entries; the file is not touched
    // until the second one.
    if (RefusedForFirstLine()) return;
    session.ShowLog(false);
    f.LogBox->setText("");
    session.BeginChange();
}

// The new header replaces the whole first line, which must hold nothing but
// the password, RS and the tag; a file that cannot be read is left to the
// rewrite, which tells why.
bool PasswordChange::RefusedForFirstLine(arcavo::FileStamp* stamp, std::size_t* firstSize) {
    std::optional<std::string> first;
    // Unreadable: `first` stays empty, and the rewrite tells why.
    arcavo::Disregard(arcavo::ForEachLine(
        f.shared.DataPath,
        [&](std::string_view line) {
            first.emplace(line);
            return false;
        },
        stamp));
    if (!first) return false;
    if (firstSize) *firstSize = first->size();
    const auto rs = first->find(arcavo::RS);
    if (rs == std::string::npos || first->size() - rs - 1 <= arcavo::kChangeTag.size()) return false;
    f.Say(QString(kNotChanged) +
              ": la prima riga del file dati contiene, oltre alla password, "
              "altri dati (forse il file \u00e8 stato salvato da un altro programma), che il cambio "
              "cancellerebbe.\r\nIl file dati \u00e8 rimasto com'era.",
          title::kError, Icon::Error);
    return true;
}

void PasswordChange::Reheading() {
    const StorableText password = CheckStorable(session.PassText());
    if (!password.ok()) {
        // The login box refuses such a password first; never name its characters.
        f.Say("La nuova password non pu\u00f2 essere conservata nell'archivio: nulla \u00e8 stato scritto.",
              title::kInvalidText, Icon::Warning);
        return;
    }
    // Checked again: another program may have written the file during the
    // two entries. The rewrite refuses a file changed since this read.
    arcavo::FileStamp read;
    std::size_t oldSize = 0;
    if (RefusedForFirstLine(&read, &oldSize)) {
        Unused();
        return;
    }
    const std::string header = arcavo::HeaderLine(password.bytes, arcavo::kChangeTag);
    arcavo::WrittenChange change;
    const arcavo::Status status =
        arcavo::RewriteHeader(f.shared.DataPath, header, &read, session.StoreHeader(), &change);
    if (!status.ok()) {
        SayReheadingFailed(status);
        Unused();
        return;
    }
    session.SetStoreHeader(header);
    // Only the first line changed, if it ended with CR LF as the rewrite ends it.
    catalogue.NoteTopRewritten(change, static_cast<std::int64_t>(header.size()) - static_cast<std::int64_t>(oldSize),
                               0);
    session.EndChange();
    session.ShowLog(true);
    if (status.keptOldBackup) NoteKeptBackup();
}

// The session goes on connected with the password the file still holds; the
// new one typed leaves no trace.
void PasswordChange::Unused() {
    session.EndChange();
    f.LogBox->setText("");
    session.ClearPassText();
    session.ShowLog(true);
}

void PasswordChange::SayReheadingFailed(const arcavo::Status& status) {
    const QString why = status.failure == arcavo::Failure::Stale
                            ? QString(
                                  "Un altro programma ha scritto il file dati proprio ora.\r\n"
                                  "Nulla \u00e8 stato scritto: il file dati \u00e8 rimasto com'era. Riprova.")
                            : fileMessages.WriteFailedText(status);
    f.Say(QString(kNotChanged) + ".\r\n" + why + "\r\nLa password resta quella di prima.", title::kError, Icon::Error);
}

void PasswordChange::NoteKeptBackup() {
    f.shared.ToldOfOldBackup = true;
    f.Say(QString("La password \u00e8 stata cambiata. Accanto al file dati resta un backup di una volta\r\n%1\r\n")
                  .arg(Shown(arcavo::BackupPath(arcavo::ResolvedPath(f.shared.DataPath)))) +
              FileMessages::LeftoverAdvice(false),
          title::kPasswordChange, Icon::Information);
}
