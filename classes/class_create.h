// Defining a new class: its name and nine field labels.
#pragma once

class Form1;

class ClassCreate {
public:
    explicit ClassCreate(Form1& form) : f(form) {}
    void Acla_Click();
    void Check2_Click();
    void CLoad();
    void AddClass_Change();
    // The branches of the Abut dispatch when Check1 is hidden.
    void Start();
    void Step();
    // False when the data file could not be read: the click ends early.
    bool Save();

private:
    Form1& f;
};
