// What the window tells the user about its files: the system's reasons in
// Italian, and the messages every reader and writer shares.
#pragma once

#include <QString>

#include <string>

namespace arcavo {
struct Status;
}
class WindowParts;

// The storage layer's Italian wordings of a system error
// (storage/system_reasons.h), for the window's texts.
QString SystemReason(int error);
QString FolderReason(int error);

// A path as the user reads it.
QString Shown(const std::string& path);

class FileMessages {
public:
    explicit FileMessages(WindowParts& form) : f(form) {}
    // Tells the user why a write of the data file failed; the file is as it was.
    void SayWriteFailed(const arcavo::Status& status);
    // Tells the user that the data file could not be read, and what that
    // leaves undone (`consequence`, a sentence).
    void SayReadFailed(const arcavo::Status& status, const QString& consequence);
    // The reason and outcome of a failed write, for a box of its own.
    QString WriteFailedText(const arcavo::Status& status) const;
    // Tells the user once per run that an older backup was found and kept.
    void NoteOldBackup(const arcavo::Status& status);
    // At start-up: the backups left beside the data file, what they hold and
    // what to do with them.
    void TellOfLeftoverBackups();
    // What a leftover backup holds and what the user may do with it.
    static QString LeftoverAdvice(bool several);
    // The record save's own box: "Errore " and the reason.
    void SayAppendFailed(const arcavo::Status& status);
    // Tells once per run that other users may write the data file or its folder.
    void WarnOfExposure();
    // Another program holds the data file's lock: nothing was written.
    QString BusyText() const;
    // What stands in the lock file's place, or why it cannot be opened.
    QString LockFileText(const arcavo::Status& status) const;

private:
    WindowParts& f;
};
