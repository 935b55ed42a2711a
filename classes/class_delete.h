// Deleting a user class with its records.
#pragma once

#include <QString>

#include <cstddef>

class Catalogue;
class ClassCreate;
class FileMessages;
class Layouts;
class Session;
class WindowParts;

class ClassDelete {
public:
    ClassDelete(WindowParts& form, FileMessages& messages, Session& login, Catalogue& classes, Layouts& view,
                ClassCreate& creation)
        : f(form), fileMessages(messages), session(login), catalogue(classes), layouts(view), classCreate(creation) {}
    void Dcla_Click();

private:
    // The reason the chosen class cannot be deleted now, or empty.
    QString Refusal() const;
    bool ChosenFromList() const;
    // Rewrites the file without the chosen class; then brings the catalogue in step.
    void DeleteChosenClass();
    WindowParts& f;
    FileMessages& fileMessages;
    Session& session;
    Catalogue& catalogue;
    Layouts& layouts;
    ClassCreate& classCreate;
};
