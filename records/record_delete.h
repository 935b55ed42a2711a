// Deleting the record in view.
#pragma once

class Form1;

class RecordDelete {
public:
    explicit RecordDelete(Form1& form) : f(form) {}
    void DRec_Click();

private:
    // True when the labels show the record that the last look-up found.
    bool RecordShown() const;
    void ForgetName();
    Form1& f;
};
