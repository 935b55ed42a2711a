// The card layout, the label grid, their toggles and the reset.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "records/record_entry.h"
#include "records/record_view.h"
#include "storage/cipher.h"
#include "tests/support/entry_steps.h"
#include "tests/support/harness.h"
#include "tests/support/pictures_and_captions.h"

using pictures_and_captions::Captions;

namespace {

// Drives the window by mouse through the card and the label grid and checks which controls are
// shown, where they stand and how high they are, in twips. A test chooses a class and often a
// record, then clicks the labels that toggle a value or Rbut for the reset, and compares the
// result with fixed numbers. Laid does the shared set-up, and Place() and ValueHeights() gather
// geometry so that one comparison covers several numbers. The store holds two records in each of
// three classes, which lets a test see what survives a change of record.
StoreContent Store() {
    StoreContent content;
    content.records = {
        {0, {"Visa", "Banca Uno", "1234", "Mario Rossi", "12/2027", "800", "Pin", "4321", "", "note"}},
        {0, {"Amex", "Banca Due", "3759", "Anna Bianchi", "03/2026", "900", "Pin", "9876", "", "altre"}},
        {1, {"Patente", "AB123", "Motorizzazione", "", "", "", "", "", "", ""}},
        {1, {"Carta", "CA456", "Comune", "", "", "", "", "", "", ""}},
        {2, {"Mare", "2001", "", "", "", "", "", "", "", ""}},
        {2, {"Torre", "2002", "", "", "", "", "", "", "", ""}},
    };
    return content;
}

// A connected window on the store with `className` chosen; the photos of
// "Mare" (landscape) and "Torre" (portrait) lie beside the data file.
struct Laid {
    Harness h;
    // Points at the window h.start() returns; it is not deleted here and must not be used once h
    // is gone.
    Form1* f = nullptr;
    explicit Laid(const QString& className) {
        h.writeStore(Store());
        pictures_and_captions::WriteImage(h.current() + "/Mare.jpg", 60, 30);
        pictures_and_captions::WriteImage(h.current() + "/Torre.jpg", 30, 60);
        f = &h.start();
        h.login("segreto");
        h.chooseClass(className);
    }
};

QPoint Place(const QWidget* control) { return {TwipLeft(control), TwipTop(control)}; }

QList<int> ValueHeights(const Form1& f) {
    QList<int> heights;
    for (const auto* label : f.ALabel) heights << TwipHeight(label);
    return heights;
}

}  // namespace

class LayoutsTest : public QObject {
    Q_OBJECT
private slots:
    void pinShowsAndHidesThePin();
    void fieldLabelEnlargesItsValue();
    void freeEnlargesTheNotesAcrossRecordsAndResets();
    void resetHidesTheCardAndItsPicture();
    void resetHidesTheGridAndPutsThePhotoAway_data();
    void resetHidesTheGridAndPutsThePhotoAway();
    void resetUnchecksOnlyTheCheckedBoxes_data();
    void resetUnchecksOnlyTheCheckedBoxes();
};

void LayoutsTest::pinShowsAndHidesThePin() {
    Laid l("Carte Credito");
    l.h.chooseRecord("Visa");
    Form1& f = *l.f;
    // The value behind "Pin" starts hidden even with the record in view; CLabel[6], which stands
    // for the word, is what shows and hides CLabel[7].
    QVERIFY(!f.CLabel[7]->isVisible());
    QTest::mouseClick(f.CLabel[6], Qt::LeftButton);
    QVERIFY(f.CLabel[7]->isVisible());
    QCOMPARE(f.CLabel[7]->text(), QString("4321"));
    QTest::mouseClick(f.CLabel[6], Qt::LeftButton);
    QVERIFY(!f.CLabel[7]->isVisible());
}

void LayoutsTest::fieldLabelEnlargesItsValue() {
    Laid l("Doc.Personali");
    Form1& f = *l.f;
    const QList<int> afterReset(10, 280);
    QCOMPARE(ValueHeights(f), afterReset);
    QTest::mouseClick(f.BLabel[0], Qt::LeftButton);  // the name's row does not grow
    QCOMPARE(ValueHeights(f), afterReset);

    QTest::mouseClick(f.BLabel[3], Qt::LeftButton);
    QList<int> enlarged = afterReset;
    enlarged[3] = 500;
    QCOMPARE(ValueHeights(f), enlarged);
    l.h.chooseRecord("Patente");  // an enlarged value stays enlarged for the next record
    QCOMPARE(ValueHeights(f), enlarged);

    QTest::mouseClick(f.BLabel[3], Qt::LeftButton);
    // Shrinking by click ends at 285, not at the 280 the reset sets, so after a click the heights
    // cannot be compared with afterReset.
    QCOMPARE(TwipHeight(f.ALabel[3]), 285);
    QTest::mouseClick(f.BLabel[3], Qt::LeftButton);
    QCOMPARE(TwipHeight(f.ALabel[3]), 500);
    QTest::mouseClick(f.Rbut, Qt::LeftButton);
    QCOMPARE(ValueHeights(f), afterReset);
}

void LayoutsTest::freeEnlargesTheNotesAcrossRecordsAndResets() {
    Laid l("Carte Credito");
    Form1& f = *l.f;
    l.h.chooseRecord("Visa");
    QCOMPARE(TwipHeight(f.CLabel[9]), 255);
    QTest::mouseClick(f.CLabel[8], Qt::LeftButton);
    QCOMPARE(TwipHeight(f.CLabel[9]), 500);
    l.h.chooseRecord("Amex");
    QCOMPARE(TwipHeight(f.CLabel[9]), 500);
    l.h.chooseClass("Carte Credito");  // runs the reset
    // Unlike the grid's values, the notes keep their 500 through a reset; only the next click on
    // CLabel[8] brings back 255.
    QCOMPARE(TwipHeight(f.CLabel[9]), 500);
    QTest::mouseClick(f.CLabel[8], Qt::LeftButton);
    QCOMPARE(TwipHeight(f.CLabel[9]), 255);
    QCOMPARE(f.CLabel[8]->text(), QString("Free"));
}

void LayoutsTest::resetHidesTheCardAndItsPicture() {
    Harness h;
    h.writeStore(Store());
    pictures_and_captions::WriteImage(h.current() + "/Visa.bmp", 40, 24);
    Form1& f = h.start();
    h.login("segreto");
    h.chooseClass("Carte Credito");
    h.chooseRecord("Visa");
    // In view the frame stands at 250; the reset moves it to 4740 at the same top, and its labels
    // are expected to be hidden one by one as well.
    QCOMPARE(Place(f.Frame1), QPoint(250, 960));
    QVERIFY(f.Pic2->isVisible());

    QTest::mouseClick(f.Rbut, Qt::LeftButton);
    QCOMPARE(Place(f.Frame1), QPoint(4740, 960));
    // The list starts at CLabel[1], so the eighth entry is CLabel[8]: it keeps "Free" while the
    // other eight are empty.
    QCOMPARE(Captions(f.CLabel, 1), QStringList({"", "", "", "", "", "", "", "Free", ""}));
    // isVisibleTo() asks whether the label would show if the frame did, so it reads the label's
    // own hiding even where the frame or the window is out of view.
    for (int n = 0; n <= 9; ++n) QVERIFY(!f.CLabel[n]->isVisibleTo(f.Frame1));
    QVERIFY(!f.Pic2->isVisibleTo(f.Frame1));
    QVERIFY(f.Pic2->pixmap().isNull());
    QVERIFY(!f.recordView.RecordInView());
}

void LayoutsTest::resetHidesTheGridAndPutsThePhotoAway_data() {
    QTest::addColumn<QString>("photo");
    QTest::addColumn<bool>("portrait");
    QTest::newRow("landscape") << "Mare" << false;
    QTest::newRow("portrait") << "Torre" << true;
}

void LayoutsTest::resetHidesTheGridAndPutsThePhotoAway() {
    QFETCH(QString, photo);
    QFETCH(bool, portrait);
    Laid l("Fotografie");
    Form1& f = *l.f;
    // Two values of an entry typed before the photo is chosen.
    entry_steps::StartEntry(l.h);
    entry_steps::TypeStep(l.h, "nome");
    entry_steps::TypeStep(l.h, "valore");
    // Shows that the entry really holds something, in enciphered form, before the reset; otherwise
    // the empty string expected further down would prove nothing.
    QCOMPARE(f.recordEntry.NewData()[1], arcavo::Cifra("valore"));
    l.h.chooseRecord(photo);
    MoveTo(f.Addbox, 240, 300);  // the wide place of an entry
    SetTwipWidth(f.Addbox, 3690);
    const int names = f.Cbox2->count();

    QTest::mouseClick(f.Rbut, Qt::LeftButton);
    // Out of view, but each keeps the photo it held.
    QCOMPARE(Place(f.Image1), QPoint(4730, 1140));
    QCOMPARE(Place(f.Image2), QPoint(4620, 660));
    // The portrait "Torre" is held by Image2 and the landscape "Mare" by Image1; the card's Pic2,
    // by contrast, is emptied by the reset.
    QVERIFY(!(portrait ? f.Image2 : f.Image1)->pixmap().isNull());
    // The right edge stays put while the left one moves: 240 + 3690 and 1455 + 2475 both give
    // 3930.
    QCOMPARE(Place(f.Addbox), QPoint(1455, 300));
    QCOMPARE(TwipWidth(f.Addbox), 2475);
    QCOMPARE(Captions(f.ALabel), QStringList(10));
    QCOMPARE(Captions(f.BLabel), QStringList(10));
    for (int n = 0; n <= 9; ++n) QVERIFY(!f.ALabel[n]->isVisible() && !f.BLabel[n]->isVisible());
    QCOMPARE(ValueHeights(f), QList<int>(10, 280));
    QCOMPARE(f.recordEntry.NewData()[1], std::string());
    QCOMPARE(f.Cbox2->currentText(), QString());
    QCOMPARE(f.Cbox2->count(), names);
}

void LayoutsTest::resetUnchecksOnlyTheCheckedBoxes_data() {
    QTest::addColumn<bool>("dato");
    QTest::addColumn<bool>("classe");
    QTest::newRow("neither") << false << false;
    QTest::newRow("Dato") << true << false;
    QTest::newRow("Classe") << false << true;
    QTest::newRow("both") << true << true;
}

void LayoutsTest::resetUnchecksOnlyTheCheckedBoxes() {
    QFETCH(bool, dato);
    QFETCH(bool, classe);
    Laid l("Doc.Personali");
    Form1& f = *l.f;
    {
        // Ticked without their click handling, so that only the reset's own
        // unchecking is counted.
        const QSignalBlocker quiet1(f.Check1);
        const QSignalBlocker quiet2(f.Check2);
        f.Check1->setChecked(dato);
        f.Check2->setChecked(classe);
    }
    // The spies are made after the block above, where the signals are free again and the ticking
    // is over, so they count from zero.
    QSignalSpy toggled1(f.Check1, &QCheckBox::toggled);
    QSignalSpy toggled2(f.Check2, &QCheckBox::toggled);
    QTest::mouseClick(f.Rbut, Qt::LeftButton);
    // Each box is expected to answer for itself: in the row "Dato" Check1 reports one change and
    // Check2, already unticked, none.
    QCOMPARE(toggled1.count(), dato ? 1 : 0);
    QCOMPARE(toggled2.count(), classe ? 1 : 0);
    QVERIFY(!f.Check1->isChecked());
    QVERIFY(!f.Check2->isChecked());
}

QTEST_MAIN(LayoutsTest)
#include "test_layouts.moc"
