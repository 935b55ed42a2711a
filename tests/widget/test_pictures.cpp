// The card's picture and the photographs: which file is taken, where it is
// shown, and what happens when there is none or it cannot be read.
#include <QComboBox>
#include <QTest>

#include <filesystem>

#include "tests/support/harness.h"
#include "tests/support/pictures_and_captions.h"
#include "tests/support/start_steps.h"

using pictures_and_captions::WriteImage;

namespace {

StoreContent Store() {
    StoreContent content;
    for (const char* card : {"Visa", "Amex", "Su/Visa", ".."})
        content.records.push_back({0, {card, "Banca", "1234", "Titolare", "12/2027", "800", "Pin", "1111", "", ""}});
    for (const char* photo : {"Mare", "Torre", "Vuota", "Rotta"})
        content.records.push_back({2, {photo, "2001", "Rimini", "", "", "", "", "", "", ""}});
    content.records.push_back({1, {"Mare", "Patente", "", "", "", "", "", "", "", ""}});
    return content;
}

// The window on a store kept apart from the current folder, connected, with
// `className` chosen.
struct Pictured {
    Harness h;
    std::string dataFolder;
    std::string currentFolder;
    Form1* f = nullptr;
    explicit Pictured(const QString& className) {
        dataFolder = start_steps::WriteStoreInSubFolder(h, Store());
        currentFolder = h.current() + "/";
        f = &h.start();
        h.login("segreto");
        h.chooseClass(className);
    }
    // "data/Mare.jpg 60x30" or "current/Mare.gif 30x60".
    void writeImage(const QString& content) const {
        const QStringList parts = content.split(' ');
        const QStringList size = parts[1].split('x');
        WriteImage(folderOf(parts[0]) + parts[0].section('/', 1).toStdString(), size[0].toInt(), size[1].toInt());
    }
    std::string folderOf(const QString& content) const {
        return content.startsWith("data/") ? dataFolder : currentFolder;
    }
};

QPoint Place(const QWidget* control) { return {TwipLeft(control), TwipTop(control)}; }
// The size of the picture a label holds; an invalid size when it holds none.
QSize PictureSize(const ClickLabel* label) { return label->pixmap().isNull() ? QSize() : label->pixmap().size(); }

}  // namespace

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
    void dataFileInTheCurrentFolder();
};

void PicturesTest::cardPictureIsTheBitmapBesideTheDataFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("shown");
    QTest::newRow("bitmap beside the data file") << "Visa" << "data/Visa.bmp" << true;
    QTest::newRow("JPEG beside the data file") << "Visa" << "data/Visa.jpg" << false;
    QTest::newRow("bitmap in the current folder") << "Visa" << "current/Visa.bmp" << false;
    QTest::newRow("name with a slash") << "Su/Visa" << "data/Su/Visa.bmp" << false;
    QTest::newRow("name of the parent folder") << ".." << "data/...bmp" << false;
}

void PicturesTest::cardPictureIsTheBitmapBesideTheDataFile() {
    QFETCH(QString, name);
    QFETCH(QString, file);
    QFETCH(bool, shown);
    Pictured p("Carte Credito");
    std::filesystem::create_directories(p.dataFolder + "Su");
    p.writeImage(file + " 40x24");
    p.h.chooseRecord(name);
    QCOMPARE(p.f->Pic2->isVisible(), shown);
    QCOMPARE(PictureSize(p.f->Pic2), shown ? QSize(40, 24) : QSize());
    if (shown) QCOMPARE(p.f->Pic2->size(), QSize(40, 24));
}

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
    p.writeImage("data/Visa.bmp 40x24");
    if (amexFile == "folder") std::filesystem::create_directories(p.dataFolder + "Amex.bmp");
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
    QTest::newRow("JPEG before GIF and bitmap")
        << QStringList{"data/Mare.bmp 80x30", "data/Mare.gif 70x30", "data/Mare.jpg 60x30"} << false << QSize(60, 30);
    QTest::newRow("GIF before bitmap") << QStringList{"data/Mare.bmp 80x30", "data/Mare.gif 70x30"} << false
                                       << QSize(70, 30);
    QTest::newRow("data file's folder before the current one")
        << QStringList{"current/Mare.jpg 90x30", "data/Mare.bmp 80x30"} << false << QSize(80, 30);
    QTest::newRow("current folder when the data file's has none") << QStringList{"current/Mare.gif 30x90"} << true
                                                                  << QSize(30, 90);
    QTest::newRow("portrait") << QStringList{"data/Mare.jpg 30x60"} << true << QSize(30, 60);
    QTest::newRow("square goes with the landscapes") << QStringList{"data/Mare.jpg 50x50"} << false << QSize(50, 50);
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
    QCOMPARE(p.h.dialogs.shown.size(), std::size_t(1));
    const Message& box = p.h.dialogs.last();
    QCOMPARE(box, (Message{QString("Foto non disponibile"), QString(), Icon::None, Buttons::Ok}));
    QCOMPARE(Place(f.Image1), QPoint(220, 1140));
    QCOMPARE(PictureSize(f.Image1), QSize(60, 30));
    QCOMPARE(f.ALabel[0]->text(), QString("Vuota"));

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
    QCOMPARE(Place(f.Image1), QPoint(4730, 1140));
    QCOMPARE(PictureSize(f.Image1), QSize());
    QCOMPARE(Place(f.Image2), QPoint(1465, 300));
    QCOMPARE(PictureSize(f.Image2), QSize(30, 60));

    p.h.chooseRecord("Mare");
    QCOMPARE(Place(f.Image2), QPoint(4620, 660));
    QCOMPARE(PictureSize(f.Image2), QSize());
    QCOMPARE(Place(f.Image1), QPoint(220, 1140));

    p.h.chooseRecord("Torre");
    QTest::mouseClick(f.Image2, Qt::LeftButton);
    QCOMPARE(Place(f.Image2), QPoint(4620, 660));
    QCOMPARE(PictureSize(f.Image2), QSize());
    QVERIFY(p.h.dialogs.shown.empty());
}

void PicturesTest::unreadablePhotoSaysSoAndLeavesTheEarlierOne() {
    Pictured p("Fotografie");
    p.writeImage("data/Mare.jpg 60x30");
    WriteBytes(p.dataFolder + "Rotta.jpg", std::string("\xFF\xD8\xFF\xE0 broken off", 15));
    Form1& f = *p.f;
    p.h.chooseRecord("Mare");
    p.h.chooseRecord("Rotta");
    QCOMPARE(p.h.dialogs.shown.size(), std::size_t(1));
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
    p.h.chooseRecord("Mare");
    QCOMPARE(f.ALabel[1]->text(), QString("Patente"));
    QCOMPARE(Place(f.Image1), QPoint(4730, 1140));
    QCOMPARE(Place(f.Image2), QPoint(4620, 660));
    QVERIFY(!f.Pic2->isVisible());
    QVERIFY(p.h.dialogs.shown.empty());
}

// Both folders are one: a photo there is found, a missing one is told once.
void PicturesTest::dataFileInTheCurrentFolder() {
    Harness h;
    h.writeStore(Store());
    WriteImage(h.current() + "/Mare.jpg", 60, 30);
    Form1& f = h.start();
    h.login("segreto");
    h.chooseClass("Fotografie");
    h.chooseRecord("Mare");
    QCOMPARE(PictureSize(f.Image1), QSize(60, 30));
    h.chooseRecord("Vuota");
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.last().text, QString("Foto non disponibile"));
}

QTEST_MAIN(PicturesTest)
#include "test_pictures.moc"
