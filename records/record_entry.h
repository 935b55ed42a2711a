// Adding a record field by field.
#pragma once

#include <string>

class Form1;
namespace arcavo {
struct Status;
}
class QString;

class RecordEntry {
public:
    explicit RecordEntry(Form1& form) : f(form) {}
    void Arec_Click();
    void Check1_Click();
    void Addbox_Change();
    // The steps of Abut while "Dato" is shown: "NUOVO", "AVANTI", "SALVA".
    void Start();
    void Step();
    void Save();

    // Addbox's two places: the wide one over the free-text row, the narrow one
    // of the window's design. Field modification uses them too.
    void PlaceAddbox(bool wide);

private:
    void Open();
    void Cancel();
    // Shows the value of the current step on the card and returns the bytes
    // that this step stores: after steps 5 and 7 the fixed tag that follows.
    std::string ShowOnCard(const QString& text, const std::string& bytes);
    void ShowInGrid(const QString& text);
    bool ClassStillInFile();
    bool ClassesUnchanged() const;
    void SayAppendFailed(const arcavo::Status& status);
    Form1& f;
};
