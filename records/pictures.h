// The card picture and the photographs, files named after their records.
#pragma once

class Form1;
class QPixmap;

#include <QString>
#include <QStringList>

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
    QString DataFolder() const;
    // The picture file of the chosen record in `folder`, or empty when the
    // record's name cannot name a file there.
    QString PictureFile(const QString& folder, const QString& extension) const;
    // The photo files to try, in order.
    QStringList PhotoCandidates() const;
    void ShowPortrait(const QPixmap& photo);
    void ShowLandscape(const QPixmap& photo);
    Form1& f;
};
