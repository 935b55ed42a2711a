// Finding a chosen record and showing its fields.
#pragma once

class Form1;

#include <string>

class RecordView {
public:
    explicit RecordView(Form1& form) : f(form) {}
    void Cbox2_Click(int index);
    void Opencode(std::string Rcod);

private:
    Form1& f;
};
