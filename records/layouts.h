// The card layout, the label grid and the reset of the view.
#pragma once

class Form1;

class Layouts {
public:
    explicit Layouts(Form1& form) : f(form) {}
    void CardShow();
    void CardHide();
    void Labelshow();
    void Labelhide();
    void Labelwork();
    void BLabel_Click(int index);
    // Clears the view and cancels an entry or class creation under way.
    void ResetView();
    // RESET.
    void Rbut_Click();

private:
    Form1& f;
};
