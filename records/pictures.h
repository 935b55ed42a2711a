// The card picture and the photographs, files named after their records.
#pragma once

class Form1;

#include <QString>

class Pictures {
public:
    explicit Pictures(Form1& form) : f(form) {}
    void CardPicture();
    void PhotoStep();
    bool filefind(const QString& iput) const;
    void Image1_Click();
    void Image2_Click();

private:
    Form1& f;
};
