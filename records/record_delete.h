// Deleting the record in view.
#pragma once

class Form1;
namespace arcavo {
struct WrittenChange;
}  // namespace arcavo

class RecordDelete {
public:
    explicit RecordDelete(Form1& form) : f(form) {}
    void DRec_Click();

private:
    // True when the labels show the record that the last look-up found.
    bool RecordShown() const;
    // Takes the deleted record's name out of the record list.
    void ForgetName(const arcavo::WrittenChange& change);
    Form1& f;
};
