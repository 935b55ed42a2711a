// Login and session: typing the password, checking it, the first run, locking.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>

class FileMessages;
class WindowParts;

// What the session sets going in the rooms made after it; Form1 connects them.
struct SessionHooks {
    std::function<void()> Reheading;      // a password change's confirmation matched
    std::function<bool()> CatalogueRead;  // the last load of the catalogue read the file
    std::function<void()> Syncro;         // the catalogue to load
    std::function<void()> Tell;           // the conflict copies to tell of
    std::function<void()> ResetView;
};

class Session {
public:
    Session(WindowParts& form, FileMessages& messages) : f(form), fileMessages(messages) {}
    void Hook(SessionHooks hooks);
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

    // The first line of the store logged into: every change is written only
    // to a file that still begins with it.
    const std::string& StoreHeader() const { return storeHeader_; }
    void SetStoreHeader(std::string header) { storeHeader_ = std::move(header); }
    // True when the next "Connetti" checks the password against the file;
    // false in a first run and while a new password is typed.
    bool PassMode() const { return passMode_; }
    void SetPassMode(bool checking) { passMode_ = checking; }
    // A password change under way: the next two entries are the new password.
    bool KeyChange() const { return keyChange_; }
    void BeginChange();
    // Ends a change under way: the next entry is checked against the file.
    // Nothing is written; the data file was never moved.
    void EndChange();
    // The last entry taken from the box, and the first of two that must match.
    const QString& PassText() const { return passText_; }
    void ClearPassText() { passText_.clear(); }
    const QString& FirstPass() const { return firstPass_; }
    // Wrong passwords so far; the fourth ends the program.
    int Tries() const { return tries_; }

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
    WindowParts& f;
    FileMessages& fileMessages;
    SessionHooks rooms_;
    // Connected holds exactly while LogLabel reads "Connesso"; ShowLog sets both.
    bool connected_ = false;
    bool passMode_ = false;
    bool keyChange_ = false;
    QString passText_;
    QString firstPass_;
    int tries_ = 0;
    std::string storeHeader_;
};
