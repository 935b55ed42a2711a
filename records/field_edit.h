// Changing one field of the record in view.
#pragma once

class Form1;

class FieldEdit {
public:
    explicit FieldEdit(Form1& form) : f(form) {}
    void ALabel_Click(int i);
    void CLabel_Click(int i);
    void Save();

private:
    Form1& f;
};
