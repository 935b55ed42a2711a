// Defining a new class: its name and nine field labels.
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string>

#include "shell/step_button.h"

class Catalogue;
class FieldEdit;
class FileMessages;
class Layouts;
class RecordEntry;
class Session;
class WindowParts;
namespace arcavo {
struct ClassLines;
struct FileStamp;
}  // namespace arcavo

class ClassCreate final : public AbutSteps {
public:
    ClassCreate(WindowParts& form, FileMessages& messages, Session& login, Catalogue& classes, Layouts& view,
                StepButton& button, RecordEntry& entry, FieldEdit& edit)
        : f(form),
          fileMessages(messages),
          session(login),
          catalogue(classes),
          layouts(view),
          stepButton(button),
          recordEntry(entry),
          fieldEdit(edit) {}
    void Acla_Click();
    void Check2_Click();
    void CLoad();
    void AddClass_Change();
    // The steps of Abut while "Dato" is not offered: "NUOVO", "AVANTI", "SALVA".
    void Start() override;
    void Step() override;
    // False when the data file could not be read: the click ends early.
    bool Save() override;

    // The step reached, and the name and labels typed so far.
    int StepNo() const { return stepNo_; }
    const std::array<QString, 12>& ClassData() const { return classData_; }

    // Why no class may be created or deleted now, or empty when nothing
    // stands in the way: a record entry or a field modification under way
    // would otherwise file its record under a class that moved, or write
    // back lines read before the class lines changed.
    QString BusyReason() const;

private:
    void Open();
    void Cancel();
    // Refuses, with a message, a text typed at the current step that could
    // not be stored or whose class template could not be enciphered.
    bool StorableAtStep(const QString& text);
    // The class line built from ClassData, or nothing (after a message)
    // when it would not decipher back to what was typed.
    std::optional<std::string> NewClassLine();
    // Writes the header and the class lines (List1), the new class line,
    // then the record lines (List2), if the file is still the one `read`
    // names with the class lines `classes`, and reloads the catalogue; false
    // after a failed rewrite, which leaves file and catalogue as they were.
    bool Classbuild(const arcavo::ClassLines& classes, const std::string& newClassLine, const arcavo::FileStamp& read);
    void SayTooManyClasses();
    void SayRecordsWithoutClass(int classNo);
    WindowParts& f;
    FileMessages& fileMessages;
    Session& session;
    Catalogue& catalogue;
    Layouts& layouts;
    StepButton& stepButton;
    RecordEntry& recordEntry;
    FieldEdit& fieldEdit;
    int stepNo_ = 0;
    std::array<QString, 12> classData_;
    std::array<QString, 12> prompts_;
};
