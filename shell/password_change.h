// Changing the password: moving the data file aside and re-heading it.
#pragma once

class Form1;

class PasswordChange {
public:
    explicit PasswordChange(Form1& form) : f(form) {}
    void Ckey_Click();
    // The matching confirmation: writes the data file back with a new header.
    void Reheading();

private:
    Form1& f;
};
