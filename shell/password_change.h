// Changing the password: moving the data file aside and re-heading it.
#pragma once

#include "storage/datafile.h"

class Form1;

class PasswordChange {
public:
    explicit PasswordChange(Form1& form) : f(form) {}
    void Ckey_Click();
    // The matching confirmation: writes the data file back with a new header.
    void Reheading();

private:
    bool FirstLineHoldsMore() const;
    void SayMoveFailed(const arcavo::Status& status);
    void SayReheadingFailed(const arcavo::Status& status);
    Form1& f;
    // Held from the move to the backup's name until the file is back, so that
    // no other program takes the lone backup for a change that never finished.
    arcavo::WriteLock held_;
};
