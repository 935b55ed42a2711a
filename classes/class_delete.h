// Deleting a user class with its records.
#pragma once

#include <QString>

#include <cstddef>

class Form1;
namespace arcavo {
struct ClassLines;
}  // namespace arcavo

class ClassDelete {
public:
    explicit ClassDelete(Form1& form) : f(form) {}
    void Dcla_Click();

private:
    // The reason the chosen class cannot be deleted now, or empty.
    QString Refusal() const;
    bool ChosenFromList() const;
    // Rewrites the file without the chosen class; then brings the catalogue in step.
    void DeleteChosenClass();
    void RemoveFromCatalogue(const arcavo::ClassLines& after);
    Form1& f;
};
