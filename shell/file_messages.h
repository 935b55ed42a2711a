// What the window tells the user about its files: the system's reasons in
// Italian, from one table, and the messages every reader and writer shares.
#pragma once

#include <QString>

#include <string>

namespace arcavo {
struct Status;
}
class Form1;

// Why a file operation failed (an errno value), as an Italian clause that
// reads on its own, after "Errore " and inside a sentence. Never English:
// an error the table does not know gets a generic wording with its number.
QString SystemReason(int error);

// The reason a file in a folder could not be made or renamed, in words about
// the folder where they help the user act; otherwise SystemReason.
QString FolderReason(int error);

// A path as the user reads it.
QString Shown(const std::string& path);

class FileMessages {
public:
    explicit FileMessages(Form1& form) : f(form) {}
    // Tells the user why a write of the data file failed; the file is as it was.
    void SayWriteFailed(const arcavo::Status& status);
    // Tells the user that the data file could not be read, and what that
    // leaves undone (`consequence`, a sentence).
    void SayReadFailed(const arcavo::Status& status, const QString& consequence);
    // Tells the user once per run that an older backup was found and kept.
    void NoteOldBackup(const arcavo::Status& status);
    // The record save's own box: untitled, "Errore " and the reason.
    void SayAppendFailed(const arcavo::Status& status);
    // Tells once per run that other users may write the data file or its folder.
    void WarnOfExposure();
    // Another program holds the data file's lock: nothing was written.
    static QString BusyText();

private:
    Form1& f;
};
