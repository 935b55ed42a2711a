// Deleting a user class with its records.
#pragma once

class Form1;

class ClassDelete {
public:
    explicit ClassDelete(Form1& form) : f(form) {}
    void Dcla_Click();

private:
    Form1& f;
};
