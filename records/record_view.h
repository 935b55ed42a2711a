// Finding a chosen record and showing its fields.
#pragma once

class Form1;

#include <string>
#include <string_view>

class RecordView {
public:
    explicit RecordView(Form1& form) : f(form) {}
    void Cbox2_Click(int index);
    void Opencode(const std::string& Rcod);

private:
    // Reads the data file for the record line named `plainName` in the chosen
    // class and shows it when found.
    void LookUp(const std::string& plainName);
    void ShowCardField(int n, std::string_view field);
    void ShowGridField(int n, std::string_view field);
    Form1& f;
};
