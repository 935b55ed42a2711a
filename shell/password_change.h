// Changing the password: the confirmation, then the new header written at
// the second matching entry. The data file stays in place throughout.
#pragma once

#include <QString>

#include <cstddef>

#include "storage/datafile.h"

class Form1;

class PasswordChange {
public:
    explicit PasswordChange(Form1& form) : f(form) {}
    void Ckey_Click();
    // The matching confirmation: writes the data file back with a new header.
    void Reheading();
    // Ends a change under way: the next entry is checked against the file.
    // Nothing is written; the data file was never moved.
    void EndChange();

private:
    // True, with the refusal told, when the first line holds more than the
    // password and its tag. `stamp` receives the identity of the file read.
    // `firstSize`, when given, receives the first line's length.
    bool RefusedForFirstLine(arcavo::FileStamp* stamp = nullptr, std::size_t* firstSize = nullptr);
    void SayReheadingFailed(const arcavo::Status& status);
    void NoteKeptBackup();
    // A change that wrote nothing: connected again, the typed entry dropped.
    void Unused();
    Form1& f;
};
