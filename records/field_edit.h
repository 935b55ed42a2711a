// Changing one field of the record in view.
#pragma once

#include <optional>
#include <string>

class ClickLabel;
class Form1;
class QString;

class FieldEdit {
public:
    explicit FieldEdit(Form1& form) : f(form) {}
    void ALabel_Click(int i);
    void CLabel_Click(int i);
    void Save();
    // Drops a modification under way without writing anything.
    void Forget();

private:
    bool Clickable(int i) const;
    void Begin(ClickLabel* label);
    // Why no modification can begin now, or empty.
    QString Refusal() const;
    // Reads the record's line afresh and takes its fields; false, after a
    // message, when the file cannot be read or no longer holds that line.
    bool TakeRecordLine();
    void Open(ClickLabel* label);
    // The field to store for the text of the box, or nothing after a message.
    std::optional<std::string> NewField(const QString& text);
    // True while the labels still show the record under modification.
    bool EditedRecordInView() const;
    void ShowValue(const QString& plain);
    void End();
    Form1& f;
};
