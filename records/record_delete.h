// Deleting the record in view.
#pragma once

class Catalogue;
class FileMessages;
class Layouts;
class RecordView;
class Session;
class WindowParts;
namespace arcavo {
struct WrittenChange;
}  // namespace arcavo

class RecordDelete {
public:
    RecordDelete(WindowParts& form, FileMessages& messages, Session& login, Catalogue& classes, RecordView& record,
                 Layouts& view)
        : f(form), fileMessages(messages), session(login), catalogue(classes), recordView(record), layouts(view) {}
    void DRec_Click();

private:
    // True when the labels show the record that the last look-up found.
    bool RecordShown() const;
    // Takes the deleted record's name out of the record list.
    void ForgetName(const arcavo::WrittenChange& change);
    WindowParts& f;
    FileMessages& fileMessages;
    Session& session;
    Catalogue& catalogue;
    RecordView& recordView;
    Layouts& layouts;
};
