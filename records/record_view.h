// Finding a chosen record and showing its fields.
#pragma once

class Form1;

#include <optional>
#include <string>
#include <string_view>

#include "storage/recordlines.h"

class RecordView {
public:
    explicit RecordView(Form1& form) : f(form) {}
    void Cbox2_Click(int index);
    void Opencode(const std::string& Rcod);

private:
    // Reads the data file for the record line named `plainName` (entry
    // `index` of the list) in the chosen class and shows it when found.
    void LookUp(const std::string& plainName, int index);
    // Where that line lies in the file the list was read from, when the list
    // can tell.
    std::optional<arcavo::LinePlace> ListedPlace(const std::string& plainName, int index) const;
    void ShowCardField(int n, std::string_view field);
    void ShowGridField(int n, std::string_view field);
    Form1& f;
};
