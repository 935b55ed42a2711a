// Changing the password: the confirmation, then the new header written at
// the second matching entry. The data file stays in place throughout.
#pragma once

#include <QString>

#include <cstddef>

#include "storage/datafile.h"

class Catalogue;
class FileMessages;
class Session;
class WindowParts;

class PasswordChange {
public:
    PasswordChange(WindowParts& form, FileMessages& messages, Session& login, Catalogue& classes)
        : f(form), fileMessages(messages), session(login), catalogue(classes) {}
    void Ckey_Click();
    // The matching confirmation: writes the data file back with a new header.
    void Reheading();

private:
    // True, with the refusal told, when the first line holds more than the
    // password and its tag. `stamp` receives the identity of the file read.
    // `firstSize`, when given, receives the first line's length.
    bool RefusedForFirstLine(arcavo::FileStamp* stamp = nullptr, std::size_t* firstSize = nullptr);
    void SayReheadingFailed(const arcavo::Status& status);
    void NoteKeptBackup();
    // A change that wrote nothing: connected again, the typed entry dropped.
    void Unused();
    WindowParts& f;
    FileMessages& fileMessages;
    Session& session;
    Catalogue& catalogue;
};
