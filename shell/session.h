// Login and session: typing the password, checking it, the first run, locking.
#pragma once

#include <QString>

#include <optional>
#include <string>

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
    // Empties the caption, the box and PassText without counting an attempt.
    void ClearAttempt();
    // Sets LogLabel's caption and the session's mark together: connected,
    // the label reads "Connesso"; otherwise it reads `caption`.
    void ShowLog(bool connected, const QString& caption = {});

    // The caption of LogLabel that marks a connected session.
    static const QString kConnected;

private:
    // The Windows-1252 bytes of the typed password, or nothing after telling
    // the user why it cannot be used.
    std::optional<std::string> StorablePassword();
    void FirstEntryOrConfirmation(const std::string& password);
    void CheckPassword(const std::string& password);
    void ChangeConfirmation();
    void CreateDataFile(const std::string& password);
    // Where a first run puts the data file, from the folder chosen in Combo1.
    std::string ChosenDataPath() const;
    void OpenSession();
    void WrongPassword(const char* secondLine);
    // A first run that has not yet created the data file.
    bool FirstRun() const;
    Form1& f;
};
