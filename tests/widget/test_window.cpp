// The window as the start-up leaves it: places, captions, visibility, the
// menu, the narrowing, and the folder list of a first run.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "tests/support/harness.h"

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void controlsHaveTheirDesignPlaces_data();
    void controlsHaveTheirDesignPlaces();
    void startupNarrowsTheWindowAndHidesTheRightPart();
    void menuItemsInOrder();
    void firstRunAsksForAFolder();
    void folderListFollowsTheListingRules();
    void dataFileInCurrentFolderIsUsed();
    void eachBuildShowsItsOwnSettings_data();
    void eachBuildShowsItsOwnSettings();
    void exitEndsTheProgram();
    void labelsTakeTheirDesignColours();
    void messageBoxesUseTheControlsFace();
};

void WindowTest::controlsHaveTheirDesignPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Abut") << "Abut" << QRect(1455, 600, 1035, 300) << false << "NUOVO";
    QTest::newRow("Check1") << "Check1" << QRect(2520, 600, 735, 255) << false << "Dato";
    QTest::newRow("Check2") << "Check2" << QRect(3180, 600, 855, 255) << false << "Classe";
    QTest::newRow("Pbut") << "Pbut" << QRect(1080, 4380, 855, 315) << true << "Connetti";
    QTest::newRow("LockBut") << "LockBut" << QRect(2700, 4380, 675, 315) << true << "Blocco";
    QTest::newRow("Ebut") << "Ebut" << QRect(3420, 4380, 795, 315) << true << "ESCI";
    QTest::newRow("Rbut") << "Rbut" << QRect(60, 0, 855, 315) << true << "RESET";
    QTest::newRow("Cbox2") << "Cbox2" << QRect(2445, 0, 1800, 315) << true << "";
    QTest::newRow("Cbox1") << "Cbox1" << QRect(920, 0, 1575, 315) << false << "";
    QTest::newRow("ALabel(9)") << "ALabel(9)" << QRect(675, 3600, 3255, 285) << false << "";
    QTest::newRow("ALabel(3)") << "ALabel(3)" << QRect(1455, 1800, 2475, 285) << false << "";
    QTest::newRow("BLabel(9)") << "BLabel(9)" << QRect(240, 3600, 1215, 285) << false << " Free";
    QTest::newRow("BLabel(7)") << "BLabel(7)" << QRect(240, 3030, 1215, 255) << false << " ";
    QTest::newRow("CLabel(8)") << "CLabel(8)" << QRect(60, 2400, 435, 255) << false << "Free";
    QTest::newRow("CLabel(6)") << "CLabel(6)" << QRect(2100, 1860, 375, 255) << false << "Pin";
    QTest::newRow("Frame1") << "Frame1" << QRect(4740, 960, 3720, 2955) << true << "";
    QTest::newRow("Image1") << "Image1" << QRect(4680, 1140, 3720, 2475) << true << "";
    QTest::newRow("Image2") << "Image2" << QRect(4620, 660, 2450, 3280) << true << "";
    QTest::newRow("LogLabel") << "LogLabel" << QRect(60, 4380, 975, 315) << true << "";
    QTest::newRow("QLabel") << "QLabel" << QRect(240, 360, 1155, 255) << true << "";
}

void WindowTest::controlsHaveTheirDesignPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(bool, visible);
    QFETCH(QString, caption);
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    auto* control = f.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(QRect(Form1::TwipLeft(control), Form1::TwipTop(control), Form1::TwipWidth(control),
                   Form1::TwipHeight(control)),
             twips);
    QCOMPARE(control->isVisibleTo(&f), visible);
    QString text;
    if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) text = button->text();
    QCOMPARE(text, caption);
    QCOMPARE(control->accessibleDescription(), name);
}

void WindowTest::startupNarrowsTheWindowAndHidesTheRightPart() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    QWidget* client = f.centralWidget();
    // Everything meant to be seen fits; from 4620 twips on nothing does.
    QVERIFY(Twips(client->width()) >= 4245);
    QVERIFY(Twips(client->width()) < 4620);
    for (QWidget* hidden : {static_cast<QWidget*>(f.Frame1), static_cast<QWidget*>(f.Image1),
                            static_cast<QWidget*>(f.Image2)})
        QVERIFY(!client->rect().intersects(hidden->geometry()));
    QCOMPARE(f.minimumWidth(), f.maximumWidth());
    QVERIFY(!f.Ckey->isEnabled());
    QCOMPARE(f.windowTitle(), QString("Arcavo2002-Vers.0.1 by Kelmor"));
    // Pbut covers LogBox exactly and lies on top of it; nothing typed shows.
    QCOMPARE(f.Pbut->geometry().topLeft(), f.LogBox->geometry().topLeft());
    QCOMPARE(f.childAt(f.LogBox->geometry().center() + client->pos()), f.Pbut);
    QCOMPARE(f.LogBox->echoMode(), QLineEdit::NoEcho);
}

void WindowTest::menuItemsInOrder() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    QStringList captions;
    for (QAction* action : f.datB->actions()) captions << (action->isSeparator() ? "-" : action->text());
    QCOMPARE(f.datB->title(), QString("Archivio"));
    QCOMPARE(captions, QStringList({"Aggiungi Record", "Aggiungi Classe", "Cancella Record", "Cancella Classe", "-",
                                    "Cambia password", "-", "Come fare...", "Informazioni"}));
}

void WindowTest::firstRunAsksForAFolder() {
    Harness h;
    Form1& f = h.start();
    QVERIFY(f.st.DataPath.empty());
    QVERIFY(!f.st.PassMode);
    QVERIFY(f.Combo1->isVisible());
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    const Message& box = h.dialogs.last();
    QCOMPARE(box.text, QString("Scegli il folder sincronizzato nella Combo.Box\r\n      ed inserisci la tua Password"));
    QCOMPARE(box.title, QString("Scelta Sincro"));
    QCOMPARE(box.icon, Icon::Information);
    QCOMPARE(f.Cbox1->count(), 0);
}

void WindowTest::folderListFollowsTheListingRules() {
    Harness h;
    namespace fs = std::filesystem;
    for (const char* folder : {"Banca", "Casa/Mutuo", "Casa/Auto", "Foto.2001/Dentro", "Archivio/Vecchio/Terzo"})
        fs::create_directories(h.base() + folder);
    WriteBytes(h.base() + "Nota", "");      // a plain file without a full stop counts as a folder
    WriteBytes(h.base() + "nota.txt", "");  // a name with a full stop does not
    Form1& f = h.start();
    QStringList entries;
    for (int i = 0; i < f.Combo1->count(); ++i) entries << f.Combo1->itemText(i);
    QCOMPARE(entries, QStringList({"Documenti", "Archivio", "Banca", "Casa", "Nota", "Archivio/Vecchio/",
                                   "Casa/Auto/", "Casa/Mutuo/"}));
}

void WindowTest::dataFileInCurrentFolderIsUsed() {
    Harness h;
    h.writeStore({});
    std::filesystem::create_directories(h.base() + "A");
    WriteBytes(h.base() + "A/Custa.dla", "altro\r\n");
    Form1& f = h.start();
    QCOMPARE(f.st.DataPath, h.dataPath());
    QCOMPARE(f.st.BaseDir, h.current());
    QVERIFY(f.st.PassMode);
    QCOMPARE(f.Combo1->count(), 0);
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(f.Cbox1->count(), 3);
}

void WindowTest::eachBuildShowsItsOwnSettings_data() {
    QTest::addColumn<bool>("second");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QColor>("freeColour");
    QTest::newRow("Arcavo6") << false << "Arcavo2002-Vers.0.1 by Kelmor" << QColor(128, 128, 128);
    QTest::newRow("Arcavo5") << true << "Arcavo2002-Vers.1.1 by Kelmor" << QColor(0, 0, 255);
}

void WindowTest::eachBuildShowsItsOwnSettings() {
    QFETCH(bool, second);
    QFETCH(QString, caption);
    QFETCH(QColor, freeColour);
    Harness h(second ? SecondBuild() : MainBuild());
    h.writeStore({});
    Form1& f = h.start();
    QCOMPARE(f.windowTitle(), caption);
    QCOMPARE(f.CLabel[8]->palette().color(QPalette::Window), freeColour);
    QCOMPARE(f.BLabel[9]->palette().color(QPalette::Window), freeColour);
}

void WindowTest::exitEndsTheProgram() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    QTest::mouseClick(f.Ebut, Qt::LeftButton);
    QCOMPARE(h.platform.ended, 1);
}

void WindowTest::labelsTakeTheirDesignColours() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    const QPalette system = QApplication::palette();
    // Labels in the window's colours show the desktop's text-field colours,
    // not the grey they stand on.
    QCOMPARE(f.CLabel[1]->palette().color(QPalette::Window), system.color(QPalette::Base));
    QCOMPARE(f.ALabel[0]->palette().color(QPalette::Window), system.color(QPalette::Base));
    QCOMPARE(f.QLabel->palette().color(QPalette::Window), system.color(QPalette::Button));
    QCOMPARE(f.CLabel[6]->palette().color(QPalette::Window), QColor(255, 0, 0));
    QCOMPARE(f.CLabel[6]->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    QCOMPARE(f.BLabel[3]->palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(f.centralWidget()->palette().color(QPalette::Window), QColor(192, 192, 192));
}

// A real message box, as the program shows it, next to the window's
// controls: the same face, whatever "sans-serif" stands for on this system.
void WindowTest::messageBoxesUseTheControlsFace() {
    const QFont before = QApplication::font();
    UseProgramFonts();
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    QString boxFace = "<no message box was shown>";
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || !box->isVisible()) continue;
            const auto* text = box->findChild<QLabel*>("qt_msgbox_label");
            boxFace = QFontInfo(text ? text->font() : box->font()).family();
            box->accept();
        }
    });
    DesktopDialogs dialogs;
    dialogs.show({"Password Errata\r\n   Riprova", "Errore !", Icon::Error, Buttons::Ok, Answer::Ok});
    QApplication::setFont(before);

    QCOMPARE(boxFace, QString("Liberation Sans"));
    for (const QWidget* control : std::initializer_list<const QWidget*>{f.Pbut, f.LogLabel, f.CLabel[1], f.Combo1})
        QCOMPARE(QFontInfo(control->font()).family(), boxFace);
}

QTEST_MAIN(WindowTest)
#include "test_window.moc"
