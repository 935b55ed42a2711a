// The card's picture and the photographs: which file is taken, where it is
// shown, and what happens when there is none or it cannot be read.
#include <sys/stat.h>

#include <QComboBox>
#include <QTest>

#include <filesystem>

#include "storage/filesystem.h"

#include "tests/support/harness.h"
#include "tests/support/pictures_and_captions.h"
#include "tests/support/start_steps.h"

using pictures_and_captions::WriteImage;

namespace {

// Checks which picture file the form takes for a credit card or a photograph, and what its labels
// and message boxes then show. Store supplies the records, whose first value is both the name
// chosen in the list and the base name of the picture. Pictured starts a connected form on that
// store and turns short texts such as "data/Mare.jpg 60x30" into real image files. A test puts its
// files in place, chooses a record, since that sets off the look-up, and then reads the labels and
// the boxes kept by the harness. Images differ in size, so the size shown tells which file was
// taken.
StoreContent Store() {
    StoreContent content;
    // The last two names would lead elsewhere if simply pasted into a path: "Su/Visa" into a
    // subfolder, and ".." with ".bmp" added to a file called "...bmp".
    for (const char* card : {"Visa", "Amex", "Su/Visa", ".."})
        content.records.push_back({0, {card, "Banca", "1234", "Titolare", "12/2027", "800", "Pin", "1111", "", ""}});
    // No test writes a picture for "Vuota", which makes it the missing photo. "Rotta" gets a file
    // of broken bytes, and "Mare 2019" brings a space into the file name.
    for (const char* photo : {"Mare", "Torre", "Vuota", "Rotta", "Mare 2019"})
        content.records.push_back({2, {photo, "2001", "Rimini", "", "", "", "", "", "", ""}});
    // Shares the name "Mare" with a photo but belongs to another class, so picture files can match
    // its name while none may be shown.
    content.records.push_back({1, {"Mare", "Patente", "", "", "", "", "", "", "", ""}});
    return content;
}

// The window on a store kept apart from the current folder, connected, with
// `className` chosen.
struct Pictured {
    // Declared first, so it is built before the constructor body uses it and destroyed after the
    // other members.
    Harness h;
    // Put directly in front of file names, as in dataFolder + "Amex.bmp", so it has to end in a
    // slash.
    std::string dataFolder;
    std::string currentFolder;
    // Set by h.start() in the constructor; the tests use it without a null check.
    Form1* f = nullptr;
    // The order matters: the store must lie on disk before the program starts, and the login must
    // come before a class is chosen. The form is left with a class but no record, so a test can
    // still write its pictures before the first look-up.
    explicit Pictured(const QString& className) {
        dataFolder = start_steps::WriteStoreInSubFolder(h, Store());
        currentFolder = h.current() + "/";
        f = &h.start();
        h.login("segreto");
        h.chooseClass(className);
    }
    // "data/Mare.jpg 60x30" or "current/Mare 2019.gif 30x60".
    void writeImage(const QString& content) const {
        // Cuts at the last space, not the first, so names with spaces work: "current/Mare 2019.gif
        // 30x60" gives the file "current/Mare 2019.gif" and the size "30x60".
        const QString file = content.section(' ', 0, -2);
        // The size must be two numbers with an "x" between them, width first; "60x30" becomes 60
        // and 30, a landscape.
        const QStringList size = content.section(' ', -1).split('x');
        WriteImage(pathOf(file), size[0].toInt(), size[1].toInt());
    }
    // "data/Mare.jpg" or "current/Mare.jpg" as a full path.
    std::string pathOf(const QString& file) const { return folderOf(file) + file.section('/', 1).toStdString(); }
    // Any start other than "data/" means the current folder. pathOf adds what follows the first
    // slash, so "data/Su/Visa.bmp" keeps its subfolder and ends as "Su/Visa.bmp" under dataFolder.
    std::string folderOf(const QString& content) const {
        return content.startsWith("data/") ? dataFolder : currentFolder;
    }
};

// Says every file it is asked about is a regular one, as it was when the
// program looked, whatever has taken its place since.
class LooksRegular final : public arcavo::FileSystem {
public:
    int stat(const std::string& path, arcavo::FileInfo* st) override {
        // The base class is named outright because a bare stat(path, st) would call this override
        // again without end.
        const int result = FileSystem::stat(path, st);
        // Replaces the type bits and keeps the permissions: a FIFO with mode 0600 is reported as a
        // regular file with mode 0600. Folders and failed calls pass through unchanged, so a
        // missing file still counts as missing.
        if (result == 0 && !S_ISDIR(st->st_mode)) st->st_mode = (st->st_mode & ~S_IFMT) | S_IFREG;
        return result;
    }
};

// Reads the place through TwipLeft and TwipTop and not through pos(), so expected points such as
// (220, 1140) are in the units of those two functions.
QPoint Place(const QWidget* control) { return {TwipLeft(control), TwipTop(control)}; }
// The size of the picture a label holds; an invalid size when it holds none.
QSize PictureSize(const ClickLabel* label) { return label->pixmap().isNull() ? QSize() : label->pixmap().size(); }

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for its
// namesake, which then runs once for each row on a newly built form.
class PicturesTest : public QObject {
    Q_OBJECT
private slots:
    void cardPictureIsTheBitmapBesideTheDataFile_data();
    void cardPictureIsTheBitmapBesideTheDataFile();
    void nextCardWithoutItsPictureLeavesThePictureBox_data();
    void nextCardWithoutItsPictureLeavesThePictureBox();
    void photoIsTakenInOrderAndShownByItsShape_data();
    void photoIsTakenInOrderAndShownByItsShape();
    void missingPhotoSaysSoAndLeavesTheEarlierOne();
    void landscapeAndPortraitTakeTurns();
    void unreadablePhotoSaysSoAndLeavesTheEarlierOne();
    void otherClassesLookForNoPicture();
    void photoNamedAsACameraNamesIt();
#ifndef _WIN32  // FIFOs, devices under /dev and symbolic links a user may make
    void onlyRegularFilesArePictures_data();
    void onlyRegularFilesArePictures();
    void pictureReplacedByAFifoDoesNotHang_data();
    void pictureReplacedByAFifoDoesNotHang();
#endif
    void dataFileInTheCurrentFolder();
};

void PicturesTest::cardPictureIsTheBitmapBesideTheDataFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("shown");
    QTest::newRow("bitmap beside the data file") << "Visa"
                                                 << "data/Visa.bmp" << true;
    // Cards take bitmaps alone, unlike photos, for which a JPEG comes first.
    QTest::newRow("JPEG beside the data file") << "Visa"
                                               << "data/Visa.jpg" << false;
    // Cards are looked up beside the data file and nowhere else; the current folder serves photos.
    QTest::newRow("bitmap in the current folder") << "Visa"
                                                  << "current/Visa.bmp" << false;
    // The file does exist at that path, so the row fails if the name is allowed to reach into a
    // subfolder.
    QTest::newRow("name with a slash") << "Su/Visa"
                                       << "data/Su/Visa.bmp" << false;
    QTest::newRow("name of the parent folder") << ".."
                                               << "data/...bmp" << false;
    // Names as Windows programs and cameras write them.
    QTest::newRow("bitmap in capitals") << "Visa"
                                        << "data/VISA.BMP" << true;
    QTest::newRow("bitmap in small letters") << "Visa"
                                             << "data/visa.bmp" << true;
    // Ignoring case must not loosen the match into a prefix: "VISA2" begins with "VISA" but is
    // another name.
    QTest::newRow("another name in capitals") << "Visa"
                                              << "data/VISA2.BMP" << false;
}

void PicturesTest::cardPictureIsTheBitmapBesideTheDataFile() {
    QFETCH(QString, name);
    QFETCH(QString, file);
    QFETCH(bool, shown);
    Pictured p("Carte Credito");
    // Needed by the row that writes "data/Su/Visa.bmp"; in the other rows the folder stays empty.
    std::filesystem::create_directories(p.dataFolder + "Su");
    p.writeImage(file + " 40x24");
    p.h.chooseRecord(name);
    QCOMPARE(p.f->Pic2->isVisible(), shown);
    // QSize() is -1 by -1, whereas a null pixmap reports 0 by 0. PictureSize turns the second into
    // the first, which is what lets this comparison hold for an empty label.
    QCOMPARE(PictureSize(p.f->Pic2), shown ? QSize(40, 24) : QSize());
    // The box takes the size of the bitmap. While it is hidden its size is left unchecked.
    if (shown) QCOMPARE(p.f->Pic2->size(), QSize(40, 24));
}

// The box stays visible in all three rows, and what it holds differs. With no file, or a folder
// under that name, the picture is cleared; a file that is there but cannot be decoded leaves
// Visa's 40x24 picture standing.
void PicturesTest::nextCardWithoutItsPictureLeavesThePictureBox_data() {
    QTest::addColumn<QString>("amexFile");  // what lies under Amex's picture name
    QTest::addColumn<QSize>("picture");
    QTest::newRow("no file") << "" << QSize();
    QTest::newRow("a folder") << "folder" << QSize();
    QTest::newRow("a file that is no picture") << "garbage" << QSize(40, 24);
}

void PicturesTest::nextCardWithoutItsPictureLeavesThePictureBox() {
    QFETCH(QString, amexFile);
    QFETCH(QSize, picture);
    Pictured p("Carte Credito");
    // Visa needs a picture of its own, so that the box is already visible and filled when Amex is
    // chosen.
    p.writeImage("data/Visa.bmp 40x24");
    if (amexFile == "folder") std::filesystem::create_directories(p.dataFolder + "Amex.bmp");
    // Begins with the "BM" signature of a bitmap, but no valid header follows, so decoding has to
    // fail.
    if (amexFile == "garbage") WriteBytes(p.dataFolder + "Amex.bmp", "BM not really a bitmap");
    p.h.chooseRecord("Visa");
    p.h.chooseRecord("Amex");
    QVERIFY(p.f->Pic2->isVisible());
    QCOMPARE(PictureSize(p.f->Pic2), picture);
}

void PicturesTest::photoIsTakenInOrderAndShownByItsShape_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<QSize>("shown");
    // The files are listed in the reverse of the expected order, so taking the first one written
    // would give 80x30 instead of 60x30.
    QTest::newRow("JPEG before GIF and bitmap")
        << QStringList{"data/Mare.bmp 80x30", "data/Mare.gif 70x30", "data/Mare.jpg 60x30"} << false << QSize(60, 30);
    QTest::newRow("GIF before bitmap") << QStringList{"data/Mare.bmp 80x30", "data/Mare.gif 70x30"} << false
                                       << QSize(70, 30);
    // The folder outranks the file type: a bitmap beside the data file wins over a JPEG in the
    // current folder.
    QTest::newRow("data file's folder before the current one")
        << QStringList{"current/Mare.jpg 90x30", "data/Mare.bmp 80x30"} << false << QSize(80, 30);
    QTest::newRow("current folder when the data file's has none")
        << QStringList{"current/Mare.gif 30x90"} << true << QSize(30, 90);
    QTest::newRow("portrait") << QStringList{"data/Mare.jpg 30x60"} << true << QSize(30, 60);
    // Only a picture taller than it is wide counts as portrait, so 50x50 goes to Image1.
    QTest::newRow("square goes with the landscapes") << QStringList{"data/Mare.jpg 50x50"} << false << QSize(50, 50);
    QTest::newRow("a camera's name in capitals") << QStringList{"data/MARE.JPG 60x30"} << false << QSize(60, 30);
    QTest::newRow("exact name before another case")
        << QStringList{"data/MARE.jpg 70x30", "data/Mare.jpg 60x30"} << false << QSize(60, 30);
    // Capitals come before small letters in byte order ("A" is 0x41, "a" is 0x61), so "MARE.jpg"
    // precedes "mare.jpg" once no exact name is found.
    QTest::newRow("of other cases the first in byte order")
        << QStringList{"data/mare.jpg 70x30", "data/MARE.jpg 60x30"} << false << QSize(60, 30);
    // All spellings of one file type are tried before the next type, so an exact name does not
    // lift a GIF above a JPEG.
    QTest::newRow("JPEG in capitals before an exact GIF")
        << QStringList{"data/Mare.gif 70x30", "data/mare.JPG 60x30"} << false << QSize(60, 30);
    QTest::newRow("current folder in capitals") << QStringList{"current/MARE.BMP 30x90"} << true << QSize(30, 90);
}

void PicturesTest::photoIsTakenInOrderAndShownByItsShape() {
    QFETCH(QStringList, files);
    QFETCH(bool, portrait);
    QFETCH(QSize, shown);
    Pictured p("Fotografie");
    for (const QString& file : files) p.writeImage(file);
    p.h.chooseRecord("Mare");
    Form1& f = *p.f;
    QVERIFY(p.h.dialogs.shown.empty());
    // Portraits go to Image2 and the rest to Image1. The label in use moves to its showing place,
    // (1465, 300) or (220, 1140), while the other must be empty and at its resting place, (4620,
    // 660) for Image2 or (4730, 1140) for Image1.
    if (portrait) {
        QCOMPARE(Place(f.Image2), QPoint(1465, 300));
        QCOMPARE(PictureSize(f.Image2), shown);
        QCOMPARE(Place(f.Image1), QPoint(4730, 1140));
        QCOMPARE(PictureSize(f.Image1), QSize());
    } else {
        QCOMPARE(Place(f.Image1), QPoint(220, 1140));
        QCOMPARE(PictureSize(f.Image1), shown);
        QCOMPARE(Place(f.Image2), QPoint(4620, 660));
        QCOMPARE(PictureSize(f.Image2), QSize());
    }
}

void PicturesTest::missingPhotoSaysSoAndLeavesTheEarlierOne() {
    Pictured p("Fotografie");
    p.writeImage("data/Mare.jpg 60x30");
    Form1& f = *p.f;
    p.h.chooseRecord("Mare");
    p.h.chooseRecord("Vuota");
    // Choosing "Mare" must add no box, so the single one belongs to "Vuota".
    QCOMPARE(p.h.dialogs.shown.size(), std::size_t(1));
    const Message& box = p.h.dialogs.last();
    QCOMPARE(box, (Message{QString("Foto non disponibile"), QString(), Icon::None, Buttons::Ok}));
    QCOMPARE(Place(f.Image1), QPoint(220, 1140));
    QCOMPARE(PictureSize(f.Image1), QSize(60, 30));
    // The text has moved on to the new record although the picture is still the earlier one.
    QCOMPARE(f.ALabel[0]->text(), QString("Vuota"));

    // A click puts the picture away: the label returns to its resting place and drops its pixmap.
    // It must work for a picture left over from an earlier record too.
    QTest::mouseClick(f.Image1, Qt::LeftButton);
    QCOMPARE(Place(f.Image1), QPoint(4730, 1140));
    QCOMPARE(PictureSize(f.Image1), QSize());
}

void PicturesTest::landscapeAndPortraitTakeTurns() {
    Pictured p("Fotografie");
    p.writeImage("data/Mare.gif 60x30");
    p.writeImage("current/Torre.bmp 30x60");
    Form1& f = *p.f;
    p.h.chooseRecord("Mare");
    p.h.chooseRecord("Torre");
    // Showing a portrait has to put away the landscape before it, or both would be in view at
    // once.
    QCOMPARE(Place(f.Image1), QPoint(4730, 1140));
    QCOMPARE(PictureSize(f.Image1), QSize());
    QCOMPARE(Place(f.Image2), QPoint(1465, 300));
    QCOMPARE(PictureSize(f.Image2), QSize(30, 60));

    // Back the other way, so that Image2 is put away in its turn and Image1 can be used a second
    // time.
    p.h.chooseRecord("Mare");
    QCOMPARE(Place(f.Image2), QPoint(4620, 660));
    QCOMPARE(PictureSize(f.Image2), QSize());
    QCOMPARE(Place(f.Image1), QPoint(220, 1140));

    // Brings the portrait back, because the click that follows needs a picture in Image2 to put
    // away.
    p.h.chooseRecord("Torre");
    QTest::mouseClick(f.Image2, Qt::LeftButton);
    QCOMPARE(Place(f.Image2), QPoint(4620, 660));
    QCOMPARE(PictureSize(f.Image2), QSize());
    QVERIFY(p.h.dialogs.shown.empty());
}

void PicturesTest::unreadablePhotoSaysSoAndLeavesTheEarlierOne() {
    Pictured p("Fotografie");
    p.writeImage("data/Mare.jpg 60x30");
    // Four bytes as at the start of a JPEG and eleven of text make the 15; nothing in them can be
    // decoded as an image.
    WriteBytes(p.dataFolder + "Rotta.jpg", std::string("\xFF\xD8\xFF\xE0 broken off", 15));
    Form1& f = *p.f;
    p.h.chooseRecord("Mare");
    p.h.chooseRecord("Rotta");
    QCOMPARE(p.h.dialogs.shown.size(), std::size_t(1));
    // An unreadable file is named by its full path under a warning icon, whereas a missing one
    // gets the plain "Foto non disponibile".
    QVERIFY(p.h.dialogs.last().text.contains(QString::fromStdString(p.dataFolder + "Rotta.jpg")));
    QCOMPARE(p.h.dialogs.last().icon, Icon::Warning);
    QCOMPARE(Place(f.Image1), QPoint(220, 1140));
    QCOMPARE(PictureSize(f.Image1), QSize(60, 30));
    QCOMPARE(f.ALabel[2]->text(), QString("Rimini"));
}

void PicturesTest::otherClassesLookForNoPicture() {
    Pictured p("Doc.Personali");
    p.writeImage("data/Mare.jpg 60x30");
    p.writeImage("data/Mare.bmp 60x30");
    Form1& f = *p.f;
    // Files for "Mare" exist both as JPEG and as bitmap, so a look-up made for this class by
    // mistake would find one.
    p.h.chooseRecord("Mare");
    QCOMPARE(f.ALabel[1]->text(), QString("Patente"));
    QCOMPARE(Place(f.Image1), QPoint(4730, 1140));
    QCOMPARE(Place(f.Image2), QPoint(4620, 660));
    QVERIFY(!f.Pic2->isVisible());
    QVERIFY(p.h.dialogs.shown.empty());
}

void PicturesTest::photoNamedAsACameraNamesIt() {
    Pictured p("Fotografie");
    // writeImage splits at the last space, so the one inside "Mare 2019.JPG" stays in the name;
    // the extension in capitals must match as well.
    p.writeImage("data/Mare 2019.JPG 60x30");
    p.h.chooseRecord("Mare 2019");
    QVERIFY(p.h.dialogs.shown.empty());
    QCOMPARE(PictureSize(p.f->Image1), QSize(60, 30));
}

#ifndef _WIN32
void PicturesTest::onlyRegularFilesArePictures_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("name");  // the record
    QTest::addColumn<QString>("file");  // what is put under a picture's name
    QTest::addColumn<QString>("what");  // fifo, link to fifo, link to device, link to picture
    QTest::addColumn<bool>("shown");
    // Four kinds of file in four places make 16 rows. The names in capitals are found by the
    // search that ignores case, so the check for a regular file has to hold there as well as for
    // exact names.
    for (const char* what : {"fifo", "link to fifo", "link to device", "link to picture"}) {
        // A link is judged by what it leads to, so a link to a real picture is the one kind that
        // is shown.
        const bool shown = QString(what) == "link to picture";
        QTest::addRow("card, %s", what) << "Carte Credito"
                                        << "Visa"
                                        << "data/Visa.bmp" << what << shown;
        QTest::addRow("card in capitals, %s", what) << "Carte Credito"
                                                    << "Visa"
                                                    << "data/VISA.BMP" << what << shown;
        QTest::addRow("photo, %s", what) << "Fotografie"
                                         << "Mare"
                                         << "data/Mare.jpg" << what << shown;
        QTest::addRow("photo in the current folder, %s", what) << "Fotografie"
                                                               << "Mare"
                                                               << "current/MARE.GIF" << what << shown;
    }
}

// A FIFO, a device or a link to one is no picture; the view goes on as for a
// missing file instead of waiting for a writer or reading without end.
void PicturesTest::onlyRegularFilesArePictures() {
    QFETCH(QString, className);
    QFETCH(QString, name);
    QFETCH(QString, file);
    QFETCH(QString, what);
    QFETCH(bool, shown);
    Pictured p(className);
    const std::string path = p.pathOf(file);
    const std::string fifo = p.h.base() + "fifo";
    // Made in every row, though only "link to fifo" points at it. It lies under the base folder
    // with a name of its own, apart from the picture's path.
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    if (what == "fifo") QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    if (what == "link to fifo") std::filesystem::create_symlink(fifo, path);
    // Reading /dev/zero never reaches an end, so a program that opened it as a picture would not
    // come back.
    if (what == "link to device") std::filesystem::create_symlink("/dev/zero", path);
    if (what == "link to picture") {
        WriteImage(p.h.base() + "picture.jpg", 60, 30);
        std::filesystem::create_symlink(p.h.base() + "picture.jpg", path);
    }
    p.h.chooseRecord(name);
    Form1& f = *p.f;
    // A card without a usable picture just leaves the box hidden; a photo also brings up one
    // message box.
    if (className == "Carte Credito") {
        QCOMPARE(f.Pic2->isVisible(), shown);
        QCOMPARE(PictureSize(f.Pic2), shown ? QSize(60, 30) : QSize());
        return;
    }
    QCOMPARE(PictureSize(f.Image1), shown ? QSize(60, 30) : QSize());
    QCOMPARE(p.h.dialogs.shown.size(), std::size_t(shown ? 0 : 1));
    if (!shown) QCOMPARE(p.h.dialogs.last().text, QString("Foto non disponibile"));
}

void PicturesTest::pictureReplacedByAFifoDoesNotHang_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::newRow("card") << "Carte Credito"
                          << "Visa"
                          << "data/Visa.bmp";
    QTest::newRow("photo") << "Fotografie"
                           << "Mare"
                           << "data/Mare.jpg";
}

// Between the look-up and the read a FIFO takes the picture's place.
void PicturesTest::pictureReplacedByAFifoDoesNotHang() {
    QFETCH(QString, className);
    QFETCH(QString, name);
    QFETCH(QString, file);
    Pictured p(className);
    const std::string path = p.pathOf(file);
    QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    LooksRegular racing;
    // Put in place after the form has started, so only the look-up that follows sees the altered
    // answers. Locals are destroyed in reverse order, so racing must be declared first to outlive
    // it.
    const arcavo::ScopedFileSystem seam(racing);
    p.h.chooseRecord(name);
    Form1& f = *p.f;
    if (className == "Carte Credito") {
        // The look-up succeeded, so the box is shown, but the read yields nothing and it stays
        // empty. In onlyRegularFilesArePictures, where the FIFO is recognised at the look-up, the
        // box remains hidden.
        QVERIFY(f.Pic2->isVisible());
        QCOMPARE(PictureSize(f.Pic2), QSize());
        return;
    }
    QCOMPARE(PictureSize(f.Image1), QSize());
    QCOMPARE(p.h.dialogs.shown.size(), std::size_t(1));
    // The photo was found and then could not be read, so the box is the warning with the path and
    // not the one for a missing photo.
    QVERIFY(p.h.dialogs.last().text.contains(QString::fromStdString(path)));
    QCOMPARE(p.h.dialogs.last().icon, Icon::Warning);
}
#endif

// Both folders are one: a photo there is found, a missing one is told once.
void PicturesTest::dataFileInTheCurrentFolder() {
    // Uses Harness directly because Pictured would put the store in a folder of its own.
    Harness h;
    h.writeStore(Store());
    WriteImage(h.current() + "/Mare.jpg", 60, 30);
    Form1& f = h.start();
    h.login("segreto");
    h.chooseClass("Fotografie");
    h.chooseRecord("Mare");
    QCOMPARE(PictureSize(f.Image1), QSize(60, 30));
    h.chooseRecord("Vuota");
    // Finding "Mare" adds no box, and "Vuota" adds one, not one for each of the two folder roles.
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.last().text, QString("Foto non disponibile"));
}

// Supplies main with the application object that widgets need. The moc file is included below
// because a Q_OBJECT class defined in a .cpp file has its generated code compiled with it.
QTEST_MAIN(PicturesTest)
#include "test_pictures.moc"
