// Adding a record field by field, and the dispatch of Abut.
#pragma once

class Form1;

class RecordEntry {
public:
    explicit RecordEntry(Form1& form) : f(form) {}
    void Arec_Click();
    void Check1_Click();
    void Addbox_Change();
    void Abut_Click();

private:
    void Start();
    void Step();
    void Save();
    Form1& f;
};
