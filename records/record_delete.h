// Deleting the record in view.
#pragma once

class Form1;

class RecordDelete {
public:
    explicit RecordDelete(Form1& form) : f(form) {}
    void DRec_Click();

private:
    Form1& f;
};
