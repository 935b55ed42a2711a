// The card picture and the photographs, files named after their records.
#pragma once

class Form1;
class QPixmap;

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

class Pictures {
public:
    explicit Pictures(Form1& form) : f(form) {}
    void CardPicture();
    void PhotoStep();
    bool filefind(const QString& iput) const;
    void Image1_Click();
    void Image2_Click();

private:
    // The data file's folder, with its closing separator; empty when there is
    // no data file.
    std::string DataFolder() const;
    // The picture file of the chosen record in `folder` (which ends with a
    // separator), under the record's name or one that differs from it only in
    // letter case, as files brought from Windows are often named; empty when
    // there is none or the record's name cannot name a file there.
    QString PictureFile(const std::string& folder, std::string_view extension) const;
    // The first photo file present: each extension in the data file's
    // folder, then in the current folder; empty when there is none.
    QString PhotoFile() const;
    void ShowPortrait(const QPixmap& photo);
    void ShowLandscape(const QPixmap& photo);
    Form1& f;
};
