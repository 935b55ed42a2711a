// Defining a new class: its name and nine field labels.
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string>

class Form1;
namespace arcavo {
struct ClassLines;
struct FileStamp;
}  // namespace arcavo

class ClassCreate {
public:
    explicit ClassCreate(Form1& form) : f(form) {}
    void Acla_Click();
    void Check2_Click();
    void CLoad();
    void AddClass_Change();
    // The steps of Abut while "Dato" is hidden: "NUOVO", "AVANTI", "SALVA".
    void Start();
    void Step();
    // False when the data file could not be read: the click ends early.
    bool Save();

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
    Form1& f;
};
