#include "records/pictures.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <optional>

#include "shell/design.h"
#include "shell/file_names.h"
#include "shell/form1.h"
#include "storage/builtin_classes.h"
#include "storage/filesystem.h"
#include "storage/folder_names.h"

namespace {

QString FromFileSystem(const std::string& path) { return FromFileName(path); }

// A name that would reach out of its folder, or that the file system cannot
// hold, names no picture.
bool CanNameAFile(const QString& name) { return !name.contains('/') && !name.contains(QChar(0)); }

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

std::string Pictures::DataFolder() const {
    const auto slash = f.st.DataPath.rfind('/');
    return slash == std::string::npos ? std::string() : f.st.DataPath.substr(0, slash + 1);
}

QString Pictures::PictureFile(const std::string& folder, std::string_view extension) const {
    const QString name = f.Cbox2->currentText();
    if (folder.empty() || !CanNameAFile(name)) return {};
    const auto found = arcavo::FindName(folder, ToFileName(name) + std::string(extension),
                                        [this](const std::string& path) { return filefind(FromFileSystem(path)); });
    return found ? FromFileSystem(folder + *found) : QString();
}

// Only a regular file counts, after links are followed: not a folder, not a
// FIFO or a device, not a hidden file (which is also what "." and ".." would
// make of a record's name).
bool Pictures::filefind(const QString& iput) const {
    if (iput.isEmpty() || iput.section('/', -1).startsWith('.')) return false;
    arcavo::FileInfo st{};
    return arcavo::Fs().stat(ToFileName(iput), &st) == 0 && S_ISREG(st.st_mode);
}

void Pictures::CardPicture() {
    const QString file = PictureFile(DataFolder(), arcavo::kCardPictureExtensions.front());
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

QString Pictures::PhotoFile() const {
    for (const std::string& folder : {DataFolder(), f.places.currentDir + "/"}) {
        for (const std::string_view extension : arcavo::kPhotoExtensions) {
            QString file = PictureFile(folder, extension);
            if (!file.isEmpty()) return file;
        }
    }
    return {};
}

void Pictures::PhotoStep() {
    const QString chosen = PhotoFile();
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
