// The help file and the disclaimer.
#pragma once

class Form1;

class Help {
public:
    explicit Help(Form1& form) : f(form) {}
    void Istruzioni_Click();
    void Disclaim_Click();

private:
    Form1& f;
};
