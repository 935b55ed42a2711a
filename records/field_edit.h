// Changing one field of the record in view.
#pragma once

#include <optional>
#include <string>

#include "storage/dataformat.h"

class Catalogue;
class ClickLabel;
class FileMessages;
class Layouts;
class QString;
class RecordView;
class Session;
class StepButton;
class WindowParts;

class FieldEdit {
public:
    FieldEdit(WindowParts& form, FileMessages& messages, Session& login, Catalogue& classes, RecordView& record,
              Layouts& view, StepButton& button)
        : f(form),
          fileMessages(messages),
          session(login),
          catalogue(classes),
          recordView(record),
          layouts(view),
          stepButton(button) {}
    void ALabel_Click(int i);
    void CLabel_Click(int i);
    void Save();
    // Drops a modification under way without writing anything.
    void Forget();

    // The field under modification, or the last one modified.
    int FieldNo() const { return field_; }
    // The record's line number when the modification began, -1 when none is under way.
    long long EditLineNo() const { return editLineNo_; }

private:
    bool Clickable(int i) const;
    void Begin(ClickLabel* label, int field);
    // Why no modification can begin now, or empty.
    QString Refusal() const;
    // Reads the record's line afresh and takes its fields; false, after a
    // message, when the file cannot be read or no longer holds that line.
    bool TakeRecordLine(int field);
    void Open(ClickLabel* label, int field);
    // The field to store for the text of the box, or nothing after a message.
    std::optional<std::string> NewField(const QString& text);
    // True while the labels still show the record under modification.
    bool EditedRecordInView() const;
    void ShowValue(const QString& plain);
    void End();
    WindowParts& f;
    FileMessages& fileMessages;
    Session& session;
    Catalogue& catalogue;
    RecordView& recordView;
    Layouts& layouts;
    StepButton& stepButton;
    int field_ = 0;
    arcavo::Fields editData_;  // stored fields, still enciphered
    long long editLineNo_ = -1;
    std::string editLine_;  // the record's line as it was read: the save finds it by these bytes
};
