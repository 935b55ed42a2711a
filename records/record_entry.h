// Adding a record field by field.
#pragma once

#include <string>

#include "shell/step_button.h"
#include "storage/dataformat.h"

class Catalogue;
class FieldEdit;
class FileMessages;
class Layouts;
class QString;
class Session;
class WindowParts;
namespace arcavo {
struct Status;
}

class RecordEntry final : public AbutSteps {
public:
    RecordEntry(WindowParts& form, FileMessages& messages, Session& login, Catalogue& classes, Layouts& view,
                StepButton& button, FieldEdit& edit)
        : f(form),
          fileMessages(messages),
          session(login),
          catalogue(classes),
          layouts(view),
          stepButton(button),
          fieldEdit(edit) {}
    void Arec_Click();
    void Check1_Click();
    void Addbox_Change();
    // The steps of Abut while "Dato" is offered: "NUOVO", "AVANTI", "SALVA".
    void Start() override;
    void Step() override;
    bool Save() override;

    // The step reached, the values typed so far (enciphered), and the class
    // whose labels the entry under way prompts for, -1 when none.
    int StepNo() const { return stepNo_; }
    const arcavo::Fields& NewData() const { return newData_; }
    int EntryClassNo() const { return entryClassNo_; }
    // The reset: the values typed so far are dropped.
    void ClearValues() { newData_.fill({}); }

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
    WindowParts& f;
    FileMessages& fileMessages;
    Session& session;
    Catalogue& catalogue;
    Layouts& layouts;
    StepButton& stepButton;
    FieldEdit& fieldEdit;
    int stepNo_ = 0;
    arcavo::Fields newData_;
    int entryClassNo_ = -1;
};
