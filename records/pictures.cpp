#include "records/pictures.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <optional>

#include "shell/controls.h"
#include "shell/design.h"
#include "shell/file_names.h"
#include "shell/window.h"
#include "storage/builtin_classes.h"
#include "storage/filesystem.h"
#include "storage/folder_names.h"
#include "storage/picture_lookup.h"

namespace {

QString FromFileSystem(const std::string& path) { return FromFileName(path); }

// Larger than any picture a camera or a scanner makes.
constexpr off_t kLargestPicture = off_t(512) << 20;

// The file's bytes, when it is a regular file once links are followed. The
// open does not wait: a FIFO or a device put in a picture's place between
// the look-up and the read gives no bytes instead of a window that hangs.
std::optional<QByteArray> ReadRegularFile(const std::string& path) {
    arcavo::FileSystem& fs = arcavo::Fs();
    const int fd = fs.open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) return std::nullopt;
    arcavo::FileInfo st{};
    std::optional<QByteArray> bytes;
    if (fs.fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLargestPicture) {
        QByteArray content(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        ssize_t got = 1;
        while (done < content.size() &&
               (got = fs.read(fd, content.data() + done, std::size_t(content.size() - done))) > 0)
            done += got;
        if (got >= 0) {
            content.truncate(done);
            bytes = std::move(content);
        }
    }
    fs.close(fd);
    return bytes;
}

// Any failure to read the file gives a null picture, never an abort.
QPixmap ReadPicture(const QString& file) {
    const auto bytes = ReadRegularFile(ToFileName(file));
    return bytes ? QPixmap::fromImage(QImage::fromData(*bytes)) : QPixmap();
}
}  // namespace

// On Windows the data file's path is C:\Documenti\Custa.dla: either separator ends the folder.
std::string Pictures::DataFolder() const {
    const auto slash = arcavo::LastSeparator(f.shared.DataPath);
    return slash == std::string::npos ? std::string() : f.shared.DataPath.substr(0, slash + 1);
}

QString Pictures::PictureFile(int classNo) const {
    return FromFileSystem(
        arcavo::FindPicture(classNo, ToFileName(f.Cbox2->currentText()), DataFolder(), f.places.currentDir + "/"));
}

// Only a regular file counts, after links are followed, and not a hidden one.
bool Pictures::filefind(const QString& iput) const {
    return !iput.isEmpty() && arcavo::IsPictureFile(ToFileName(iput));
}

void Pictures::CardPicture() {
    const QString file = PictureFile(arcavo::kCardClass);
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

void Pictures::PhotoStep() {
    const QString chosen = PictureFile(arcavo::kPhotoClass);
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
    if (photo.width() < photo.height())
        ShowPortrait(photo);
    else
        ShowLandscape(photo);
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
