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

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>

#include "shell/design.h"
#include "shell/session.h"
#include "shell/titles.h"
#include "tests/support/harness.h"

// Checks the window just after start-up, mostly against the tables in the design header. Each test
// makes its own Harness, arranges the folders, starts the form and reads its widgets directly.
// Whether a store was written before the start decides the path: with one the window is ready for
// a password, without one it lists folders to choose from. Two tests reach further, one comparing
// the places in the end-to-end script with the design, the other opening a real message box to
// compare fonts.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void controlsHaveTheirDesignPlaces_data();
    void controlsHaveTheirDesignPlaces();
    void endToEndDriverUsesTheDesignPlaces();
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

// Besides the table of single controls there are three sets of ten labels, numbered 0 to 9 and
// named like "BLabel(3)". All thirty are expected to be hidden at the start, and the ALabel set
// has no caption.
void WindowTest::controlsHaveTheirDesignPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("caption");
    const auto row = [](const QString& name, design::Twips t, bool visible, const char* caption) {
        // The place travels as a QRect, a type Qt can store in a test column; its numbers are
        // twips here, not pixels.
        QTest::newRow(qPrintable(name)) << name << QRect(t.left, t.top, t.width, t.height) << visible
                                        << QString(caption);
    };
    for (const design::Control& c : design::kControls) row(c.name, c.place, c.visible, c.caption);
    for (int n = 0; n < 10; ++n) {
        row(QString("ALabel(%1)").arg(n), design::ValueLabel(n), false, "");
        row(QString("BLabel(%1)").arg(n), design::FieldLabel(n), false, design::kFieldCaptions[n]);
        row(QString("CLabel(%1)").arg(n), design::kCardLabels[n], false, design::kCardCaptions[n]);
    }
}

void WindowTest::controlsHaveTheirDesignPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(bool, visible);
    QFETCH(QString, caption);
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    // The lookup goes by object name, so a control renamed in the form but not in the design fails
    // on the next line instead of being skipped.
    auto* control = f.findChild<QWidget*>(name);
    QVERIFY(control);
    // The control is measured back into twips, the unit of the design, so a place that is lost in
    // the conversion to pixels shows up as a difference.
    QCOMPARE(QRect(TwipLeft(control), TwipTop(control), TwipWidth(control), TwipHeight(control)), twips);
    // Visibility is asked relative to the form, which tells whether the control itself was hidden.
    // Controls beyond the narrowed edge still count as visible this way.
    QCOMPARE(control->isVisibleTo(&f), visible);
    // Only labels and buttons have a caption to read. For other controls the text stays empty, and
    // the design must give them an empty caption.
    QString text;
    if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) text = button->text();
    QCOMPARE(text, caption);
    QCOMPARE(control->accessibleDescription(), name);
}

// The end-to-end driver, a shell script, keeps its own copy of the places it
// clicks: it must agree with the design.
void WindowTest::endToEndDriverUsesTheDesignPlaces() {
    QFile script(ARCAVO_SOURCE_DIR "/tests/e2e/drive.sh");
    QVERIFY(script.open(QIODevice::ReadOnly | QIODevice::Text));
    // A place in the script is a whole line of the form Name=(left top width height), with single
    // spaces and whole numbers. Other lines are passed over, so a place written differently would
    // go unchecked.
    const QRegularExpression place(R"(^(\w+)=\((\d+) (\d+) (\d+) (\d+)\)$)");
    int checked = 0;
    const QString text = QString::fromUtf8(script.readAll());
    for (const QString& line : text.split('\n')) {
        const QRegularExpressionMatch m = place.match(line);
        if (!m.hasMatch()) continue;
        const auto control = std::find_if(design::kControls.begin(), design::kControls.end(),
                                          [&](const design::Control& c) { return m.captured(1) == c.name; });
        QVERIFY2(control != design::kControls.end(), qPrintable(m.captured(1) + " is not a control of the design"));
        const design::Twips t = control->place;
        QCOMPARE(QRect(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt()),
                 QRect(t.left, t.top, t.width, t.height));
        ++checked;
    }
    // If the script's notation changed, no line would match and the loop would pass without
    // comparing anything. The minimum count turns that into a failure.
    QVERIFY2(checked >= 7, "the driver's table of places was not found");
    const QRegularExpressionMatch height =
        QRegularExpression(R"(^DRIVE_DESIGN_HEIGHT=(\d+) )", QRegularExpression::MultilineOption).match(text);
    QVERIFY2(height.hasMatch(), "the driver's client-area height was not found");
    QCOMPARE(height.captured(1).toInt(), design::kDesignHeight);
}

void WindowTest::startupNarrowsTheWindowAndHidesTheRightPart() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    QWidget* client = f.centralWidget();
    // Everything meant to be seen fits; from 4620 twips on nothing does.
    QVERIFY(Twips(client->width()) >= 4245);
    QVERIFY(Twips(client->width()) < 4620);
    // The three controls have different classes, and the braced list needs one common pointer
    // type.
    for (QWidget* hidden :
         {static_cast<QWidget*>(f.Frame1), static_cast<QWidget*>(f.Image1), static_cast<QWidget*>(f.Image2)})
        QVERIFY(!client->rect().intersects(hidden->geometry()));
    // Equal minimum and maximum widths keep the user from dragging the hidden part into view.
    QCOMPARE(f.minimumWidth(), f.maximumWidth());
    QVERIFY(!f.Ckey->isEnabled());
    QCOMPARE(f.windowTitle(), QString("Arcavo2002-Vers.0.1 by Kelmor"));
    // Pbut covers LogBox exactly and lies on top of it; nothing typed shows.
    QCOMPARE(f.Pbut->geometry().topLeft(), f.LogBox->geometry().topLeft());
    // childAt expects a point in the form's coordinates, while LogBox's geometry is relative to
    // the central widget, so the central widget's offset in the form is added. The call returns
    // the topmost widget there, which proves the stacking order.
    QCOMPARE(f.childAt(f.LogBox->geometry().center() + client->pos()), f.Pbut);
    QCOMPARE(f.LogBox->echoMode(), QLineEdit::NoEcho);
}

void WindowTest::menuItemsInOrder() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    QStringList captions;
    // The & before a letter is its mnemonic, not part of what the user reads.
    for (QAction* action : f.datB->actions()) captions << (action->isSeparator() ? "-" : action->text().remove('&'));
    QCOMPARE(f.datB->title().remove('&'), QString("Archivio"));
    QCOMPARE(captions, QStringList({"Aggiungi Record", "Aggiungi Classe", "Cancella Record", "Cancella Classe", "-",
                                    "Cambia password", "-", "Come fare...", "Informazioni"}));
}

// No store is written here, and that is what makes it a first run: no data path, no password mode,
// one message, and a class list that is still empty.
void WindowTest::firstRunAsksForAFolder() {
    Harness h;
    Form1& f = h.start();
    QVERIFY(f.shared.DataPath.empty());
    QVERIFY(!f.session.PassMode());
    QVERIFY(f.Combo1->isVisible());
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    const Message& box = h.dialogs.last();
    QCOMPARE(box.text, QString("Scegli il folder sincronizzato nella Combo.Box\r\n      ed inserisci la tua Password"));
    QCOMPARE(box.title, QString("Scelta Sincro"));
    QCOMPARE(box.icon, Icon::Information);
    QCOMPARE(f.Cbox1->count(), 0);
}

// The list goes two levels deep. First-level names come first in alphabetical order, after the
// leading "Documenti"; second-level ones follow with their parent and a closing slash. "Terzo"
// lies a level too deep, and "Foto.2001" is left out for its full stop, together with the folder
// inside it.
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
    QCOMPARE(entries, QStringList({"Documenti", "Archivio", "Banca", "Casa", "Nota", "Archivio/Vecchio/", "Casa/Auto/",
                                   "Casa/Mutuo/"}));
}

// A second data file in a neighbouring folder must not matter: the one in the current folder wins,
// without a message or a folder list.
void WindowTest::dataFileInCurrentFolderIsUsed() {
    Harness h;
    h.writeStore({});
    std::filesystem::create_directories(h.base() + "A");
    WriteBytes(h.base() + "A/Custa.dla", "altro\r\n");
    Form1& f = h.start();
    QCOMPARE(f.shared.DataPath, h.dataPath());
    QCOMPARE(f.shared.BaseDir, h.current());
    QVERIFY(f.session.PassMode());
    QCOMPARE(f.Combo1->count(), 0);
    QVERIFY(h.dialogs.shown.empty());
    // The empty store adds no user classes, so the three entries are the built-in ones, numbers 0
    // to 2.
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
    // The build is a settings value handed to the harness, so one test program can check both
    // variants.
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
    // The harness's platform counts the request to end instead of ending the process, which would
    // stop the test run. One click must ask exactly once.
    QCOMPARE(h.platform.ended, 1);
}

void WindowTest::labelsTakeTheirDesignColours() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    // The expected colours are read from the running desktop's palette, so these comparisons hold
    // under any theme; the fixed colours further down do not depend on it.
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
    // The fonts must be set before the form is started, so that its controls are created under
    // them.
    UseProgramFonts();
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    // This text stays if the timer finds no box, and the comparison then fails with a readable
    // reason.
    QString boxFace = "<no message box was shown>";
    // The message box blocks until it is closed, so the check is queued first and runs inside the
    // box's own event loop. Accepting the box there is what lets show return.
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || !box->isVisible()) continue;
            // This is the object name Qt itself gives the text label of a message box. Should it
            // not be found, the font of the box is used.
            const auto* text = box->findChild<QLabel*>("qt_msgbox_label");
            // QFontInfo tells the family really used on this system, where QFont would only repeat
            // the one asked for.
            boxFace = QFontInfo(text ? text->font() : box->font()).family();
            box->accept();
        }
    });
    DesktopDialogs dialogs;
    dialogs.show({"Password Errata\r\n   Riprova", title::kError, Icon::Error, Buttons::Ok, Answer::Ok});
    // The application font is shared by the whole process. It is put back before the comparisons,
    // because a failing QCOMPARE leaves the function at once and would pass the changed font on to
    // later tests.
    QApplication::setFont(before);

    QCOMPARE(boxFace, QString("Liberation Sans"));
    for (const QWidget* control : std::initializer_list<const QWidget*>{f.Pbut, f.LogLabel, f.CLabel[1], f.Combo1})
        QCOMPARE(QFontInfo(control->font()).family(), boxFace);
}

QTEST_MAIN(WindowTest)
#include "test_window.moc"
