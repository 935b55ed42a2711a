// Login and session: typing the password, checking it, the first run, locking.
#pragma once

class Form1;

class Session {
public:
    explicit Session(Form1& form) : f(form) {}
    void LogLabel_Click();
    void LogBox_KeyPress(int Keyascii);
    void Pbut_Click();
    void NewPass();
    void LockBut_Click();
    bool Connected() const;

private:
    void CheckPassword();
    void CreateDataFile();
    void WrongPassword(const char* secondLine);
    Form1& f;
};
