// Deleting a user class with its records.
#pragma once

#include <QString>

#include <cstddef>

class Form1;
namespace arcavo {
struct ClassLines;
class LineBuffer;
}  // namespace arcavo

class ClassDelete {
public:
    explicit ClassDelete(Form1& form) : f(form) {}
    void Dcla_Click();

private:
    // The reason the chosen class cannot be deleted now, or empty.
    QString Refusal() const;
    bool ChosenFromList() const;
    // Loads, edits and rewrites the file; then brings the catalogue in step.
    void DeleteChosenClass();
    // Takes the chosen class out of the file's lines.
    void DropClass(arcavo::LineBuffer& List1, const arcavo::ClassLines& classes);
    void RemoveFromCatalogue(const arcavo::ClassLines& after);
    Form1& f;
};
