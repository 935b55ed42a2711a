// The window used from the keyboard alone: focus keys in the password box,
// F1, the menu's letters, and the labels that start a field modification.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include "shell/session.h"
#include "tests/support/harness.h"

// Sends key events to a started window and checks where the focus goes, what the captions read and
// which boxes, menus or fields come up. Each test makes its own Harness, writes a store, starts
// the window and calls Activate() first, since QApplication::focusWidget() follows the active
// window. Where a key brings up a question, the answer is queued before the key is sent. Slots
// ending in _data fill the table from which QtTest runs the slot of the same name, once for each
// row.
class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void focusKeysInThePasswordBoxAreNoKeyPresses_data();
    void focusKeysInThePasswordBoxAreNoKeyPresses();
    void f1OpensTheGuide();
    void menuLetters_data();
    void menuLetters();
    void spaceOnAValueLabelStartsItsModification();
};

namespace {
// The leading 0 is the class index, which the window lists as "Carte Credito"; the ten strings are
// the record's values in order, so "Mario Rossi" is value 1 and belongs to CLabel[1].
StoreContent OneCard() {
    StoreContent content;
    content.records.push_back({0, {"Visa", "Mario Rossi", "4111 1111", "12/29", "Banca", "", "1234", "", "", "note"}});
    return content;
}

// Shows the window and gives it the keyboard, as the desktop does.
void Activate(Form1& f) {
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
}
}  // namespace

void KeyboardTest::focusKeysInThePasswordBoxAreNoKeyPresses_data() {
    QTest::addColumn<bool>("connected");
    QTest::newRow("connected") << true;
    QTest::newRow("typing the password") << false;
}

// Tab and Shift+Tab give the box no character: the caption is kept, the
// session with it, and the focus moves on. Any other key still counts.
void KeyboardTest::focusKeysInThePasswordBoxAreNoKeyPresses() {
    QFETCH(bool, connected);
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    Activate(f);
    if (connected)
        h.login("segreto");
    else
        Harness::type(f.LogBox, "se");
    const QString caption = f.LogLabel->text();
    f.LogBox->setFocus();
    QTest::keyClick(f.LogBox, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.Pbut);
    QTest::keyClick(f.Pbut, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), f.LogBox);
    QTest::keyClick(f.LogBox, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(QApplication::focusWidget() != f.LogBox);
    QCOMPARE(f.LogLabel->text(), caption);
    QCOMPARE(f.session.Connected(), connected);
    f.LogBox->setFocus();
    QTest::keyClick(f.LogBox, Qt::Key_X);
    // The same result holds for both rows: X puts one more star in front of whatever the caption
    // read before, which shows that the box does count ordinary keys.
    QCOMPARE(f.LogLabel->text(), "*" + caption);
}

void KeyboardTest::f1OpensTheGuide() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    Activate(f);
    QTest::keyClick(&f, Qt::Key_F1);
    auto* guide = f.findChild<QTextBrowser*>("Guida");
    QVERIFY(guide);
    QVERIFY(guide->isVisible());
    QVERIFY(h.dialogs.shown.empty());
    // The guide is a child of the window; deleted first, it takes itself off its parent's list, so
    // the window does not delete it a second time.
    delete guide;
}

void KeyboardTest::menuLetters_data() {
    QTest::addColumn<char>("letter");
    QTest::addColumn<QString>("item");
    QTest::newRow("Aggiungi Record") << 'R' << "Arec";
    QTest::newRow("Aggiungi Classe") << 'C' << "Acla";
    QTest::newRow("Cancella Record") << 'E' << "DRec";
    QTest::newRow("Cancella Classe") << 'L' << "Dcla";
    QTest::newRow("Cambia password") << 'P' << "Ckey";
    QTest::newRow("Come fare...") << 'F' << "Istruzioni";
    QTest::newRow("Informazioni") << 'I' << "Disclaim";
}

// Alt+A opens "Archivio"; the item's letter chooses it.
void KeyboardTest::menuLetters() {
    QFETCH(char, letter);
    QFETCH(QString, item);
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    Activate(f);
    h.login("segreto");  // "Cambia password" is enabled
    auto* action = f.findChild<QAction*>(item);
    QVERIFY(action);
    QSignalSpy chosen(action, &QAction::triggered);
    QTest::keyClick(&f, Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(f.datB->isVisible());
    // Key codes of letters equal the codes of the upper-case characters, 'R' being 0x52 like
    // Qt::Key_R, so the table must hold capitals for this cast to name a key.
    QTest::keyClick(f.datB, static_cast<Qt::Key>(letter));
    QTRY_COMPARE(chosen.count(), 1);
    QVERIFY(!f.datB->isVisible());
    // topLevelWidgets() returns its own list, so a guide opened by the chosen item can be deleted
    // inside the loop.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "Guida") delete window;
}

void KeyboardTest::spaceOnAValueLabelStartsItsModification() {
    Harness h;
    h.writeStore(OneCard());
    Form1& f = h.start();
    Activate(f);
    h.login("segreto");
    h.chooseClass("Carte Credito");
    h.chooseRecord("Visa");
    QVERIFY(f.CLabel[1]->isVisible());
    f.CLabel[1]->setFocus();
    QCOMPARE(QApplication::focusWidget(), f.CLabel[1]);
    // Queued first, because the question is asked and answered while keyClick() is still running.
    h.dialogs.answer(Answer::Yes);
    QTest::keyClick(f.CLabel[1], Qt::Key_Space);
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QVERIFY(h.dialogs.last().text.startsWith("Confermi di modificare"));
    QVERIFY(f.Addbox->isVisible());
    QCOMPARE(f.Addbox->text(), QString("Mario Rossi"));
    QCOMPARE(f.Abut->text(), QString("Modifica"));
    QCOMPARE(QApplication::focusWidget(), f.Addbox);
}

QTEST_MAIN(KeyboardTest)
#include "test_keyboard.moc"
