// The card picture and the photographs, files named after their records.
#pragma once

class WindowParts;
class QPixmap;

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

class Pictures {
public:
    explicit Pictures(WindowParts& form) : f(form) {}
    void CardPicture();
    void PhotoStep();
    bool filefind(const QString& iput) const;
    void Image1_Click();
    void Image2_Click();

private:
    // The data file's folder, with its closing separator; empty when there is
    // no data file.
    std::string DataFolder() const;
    // The chosen record's picture file, found as storage/picture_lookup.h
    // says; empty when there is none.
    QString PictureFile(int classNo) const;
    void ShowPortrait(const QPixmap& photo);
    void ShowLandscape(const QPixmap& photo);
    WindowParts& f;
};
