#include "records/pictures.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>

#include "shell/design.h"
#include "shell/form1.h"

namespace {

QString FromFileSystem(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// A name that would reach out of its folder, or that the file system cannot
// hold, names no picture.
bool CanNameAFile(const QString& name) { return !name.contains('/') && !name.contains(QChar(0)); }

// Any failure to read the file gives a null picture, never an abort.
QPixmap ReadPicture(const QString& file) { return QPixmap::fromImage(QImage(file)); }
}  // namespace

QString Pictures::DataFolder() const {
    const auto slash = f.st.DataPath.rfind('/');
    return slash == std::string::npos ? QString() : FromFileSystem(f.st.DataPath.substr(0, slash + 1));
}

QString Pictures::PictureFile(const QString& folder, const QString& extension) const {
    const QString name = f.Cbox2->currentText();
    if (folder.isEmpty() || !CanNameAFile(name)) return {};
    return folder + name + extension;
}

// Only an ordinary file counts: not a folder, not a hidden file (which is
// also what "." and ".." would make of a record's name).
bool Pictures::filefind(const QString& iput) const {
    if (iput.isEmpty()) return false;
    const QFileInfo file(iput);
    return file.isFile() && !file.isHidden();
}

void Pictures::CardPicture() {
    const QString file = PictureFile(DataFolder(), ".bmp");
    if (!filefind(file)) {
        f.Pic2->clear();
        return;
    }
    f.Pic2->setVisible(true);
    // A picture that does not load leaves the one shown before.
    const QPixmap picture = ReadPicture(file);
    if (picture.isNull()) return;
    f.Pic2->setPixmap(picture);
    f.Pic2->adjustSize();
}

QStringList Pictures::PhotoCandidates() const {
    QStringList files;
    for (const QString& folder : {DataFolder(), FromFileSystem(f.places.currentDir) + "/"}) {
        for (const char* extension : {".jpg", ".gif", ".bmp"}) {
            const QString file = PictureFile(folder, extension);
            if (!file.isEmpty()) files << file;
        }
    }
    return files;
}

void Pictures::PhotoStep() {
    QString chosen;
    for (const QString& file : PhotoCandidates()) {
        if (filefind(file)) {
            chosen = file;
            break;
        }
    }
    if (chosen.isEmpty()) {
        f.Say("Foto non disponibile", "", Icon::None);
        return;
    }
    const QPixmap photo = ReadPicture(chosen);
    if (photo.isNull()) {
        // The photo in view, if any, stays; the user learns which file to mend.
        f.Say("La foto non si pu\u00f2 mostrare: il file\r\n" + chosen + "\r\nnon \u00e8 un'immagine leggibile.", "",
              Icon::Warning);
        return;
    }
    if (photo.width() < photo.height()) ShowPortrait(photo);
    else ShowLandscape(photo);
}

void Pictures::ShowPortrait(const QPixmap& photo) {
    f.Image2->setPixmap(photo);
    Image1_Click();
    MoveTo(f.Image2, design::kImage2InViewLeft, design::kImage2InViewTop);
}

void Pictures::ShowLandscape(const QPixmap& photo) {
    f.Image1->setPixmap(photo);
    Image2_Click();
    MoveTo(f.Image1, design::kImage1InViewLeft, TwipTop(f.Image1));
}

void Pictures::Image1_Click() {
    MoveTo(f.Image1, design::kImage1OutOfViewLeft, TwipTop(f.Image1));
    f.Image1->clear();
}

void Pictures::Image2_Click() {
    MoveTo(f.Image2, design::kImage2.place.left, design::kImage2.place.top);
    f.Image2->clear();
}
