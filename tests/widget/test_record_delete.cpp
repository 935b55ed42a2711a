// Deleting the record in view: exactly its line goes, its name leaves the
// record list, and nothing is removed without a record found and confirmed.
#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "records/record_view.h"
#include "shell/titles.h"
#include "tests/support/class_steps.h"
#include "tests/support/entry_steps.h"
#include "tests/support/harness.h"
#include "tests/support/named_stores.h"

using entry_steps::FileOf;
using entry_steps::ShowRecord;
using entry_steps::WithoutRecord;

namespace {

// Checks the delete action of the form against the bytes of the data file. Fixture gives the
// starting records, a step from entry_steps or the harness brings the form into the state under
// test, and Delete sets the answer and triggers the action. The tests then compare the file, the
// record list and the boxes shown. Expected files are built from the same StoreContent with
// FileOf, so one comparison covers the removed line and those that must stay.
constexpr std::size_t kPatenteUpper = 1;
// Counts from zero through the whole of Fixture, all classes together; kPatenteUpper counts the
// same way. Both must be changed if records are added or moved there.
constexpr std::size_t kPassaporto = 3;

// Two records of class 1 are called "Patente", at places 1 and 4, and differ in their values.
// Other classes lie in between, so a place in the record list is not a place in the file.
StoreContent Fixture() {
    return named_stores::WithBanca({
        named_stores::kVisa,
        named_stores::WithFreeText(named_stores::kPatente, "la prima"),
        {3, {"Conto", "IT60X", "Filiale 7", "", "", "", "", "", "", ""}},
        {1, {"Passaporto", "YA555", "Questura", "03/03/2003", "2033", "p1", "p2", "p3", "p4", ""}},
        {1, {"Patente", "V9876", "Prefettura", "05/06/2010", "2040", "e", "f", "g", "h", "la seconda"}},
        named_stores::kAmex,
    });
}

// The answer has to be set first: trigger() runs the connected code before it returns, and the
// question comes up during that call.
void Delete(Harness& h, Answer answer) {
    h.dialogs.answer(answer);
    h.form().DRec->trigger();
}

}  // namespace

class RecordDeleteTest : public QObject {
    Q_OBJECT
private slots:
    void deletesExactlyTheShownLine_data();
    void deletesExactlyTheShownLine();
    void answeringNoChangesNothing();
    void withoutASessionNothingHappens_data();
    void withoutASessionNothingHappens();
    void withoutARecordInViewNothingIsRemoved_data();
    void withoutARecordInViewNothingIsRemoved();
    void lineChangedByAnotherProgramIsKept();
};

void RecordDeleteTest::deletesExactlyTheShownLine_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QStringList>("listAfter");
    QTest::newRow("among others") << "Doc.Personali"
                                  << "Passaporto" << int(kPassaporto) << QStringList{"Patente", "Patente"};
    // Place 2 is "Conto", the one record with class number 3, so the list must end up empty.
    QTest::newRow("the only record of its class") << "Banca"
                                                  << "Conto" << 2 << QStringList{};
    // Choosing by name finds the upper "Patente", at place 1. The list left over follows the file:
    // "Passaporto" from place 3, then "Patente" from place 4.
    QTest::newRow("the upper of two with one name")
        << "Doc.Personali"
        << "Patente" << int(kPatenteUpper) << QStringList{"Passaporto", "Patente"};
}

void RecordDeleteTest::deletesExactlyTheShownLine() {
    QFETCH(QString, className);
    QFETCH(QString, name);
    QFETCH(int, removed);
    QFETCH(QStringList, listAfter);
    Harness h;
    const StoreContent content = Fixture();
    Form1& f = ShowRecord(h, content, className, name);
    Delete(h, Answer::Yes);
    const Message& box = h.dialogs.last();
    // The last value expects No as the default button, so pressing Enter by habit does not delete.
    QCOMPARE(box, (Message{QString("Confermi di cancellare \r\n  il presente Record ?"), QString(title::kDeleteRecord),
                           Icon::Warning, Buttons::YesNo, Answer::No}));
    // Compares the whole file, so a change to any other line fails the test too.
    QCOMPARE(FileBytes(h.dataPath()), FileOf(WithoutRecord(content, removed)));
    QCOMPARE(class_steps::Entries(f.Cbox2), listAfter);
    QCOMPARE(f.Cbox2->currentText(), QString());
    QVERIFY(f.ALabel[0]->isHidden());
    QVERIFY(!f.recordView.RecordInView());
}

void RecordDeleteTest::answeringNoChangesNothing() {
    Harness h;
    Form1& f = ShowRecord(h, Fixture(), "Doc.Personali", "Passaporto");
    const std::string before = FileBytes(h.dataPath());
    Delete(h, Answer::No);
    QCOMPARE(h.dialogs.last().title, QString(title::kDeleteRecord));
    QCOMPARE(FileBytes(h.dataPath()), before);
    // Both "Patente" entries and "Passaporto" are still listed.
    QCOMPARE(f.Cbox2->count(), 3);
    QCOMPARE(f.ALabel[0]->text(), QString("Passaporto"));
}

void RecordDeleteTest::withoutASessionNothingHappens_data() {
    QTest::addColumn<bool>("lockedAfterChoosing");
    QTest::newRow("never connected") << false;
    QTest::newRow("locked after choosing a record") << true;
}

void RecordDeleteTest::withoutASessionNothingHappens() {
    QFETCH(bool, lockedAfterChoosing);
    Harness h;
    h.writeStore(Fixture());
    Form1& f = h.start();
    if (lockedAfterChoosing) {
        h.login("segreto");
        h.chooseClass("Doc.Personali");
        h.chooseRecord("Passaporto");
        QTest::mouseClick(f.LockBut, Qt::LeftButton);
    }
    // Leaves an unfinished password in the box, the first three letters of "segreto", which must
    // not count as a session.
    Harness::type(f.LogBox, "seg");
    const std::string before = FileBytes(h.dataPath());
    // Counted just before the delete, so boxes from the steps above do not matter.
    const std::size_t boxes = h.dialogs.shown.size();
    // With Yes prepared, a question asked by mistake would go on to delete, and the file
    // comparison would show it.
    Delete(h, Answer::Yes);
    QCOMPARE(h.dialogs.shown.size(), boxes);
    QCOMPARE(FileBytes(h.dataPath()), before);
}

void RecordDeleteTest::withoutARecordInViewNothingIsRemoved_data() {
    QTest::addColumn<QString>("state");
    QTest::newRow("class just chosen") << "class";
    QTest::newRow("after RESET") << "reset";
    QTest::newRow("look-up that found nothing") << "not found";
}

void RecordDeleteTest::withoutARecordInViewNothingIsRemoved() {
    QFETCH(QString, state);
    Harness h;
    Form1& f = entry_steps::StartInClass(h, Fixture(), "Doc.Personali");
    if (state == "reset") {
        // A record is put in view first, so the row shows that the reset really lets go of it.
        h.chooseRecord("Passaporto");
        QTest::mouseClick(f.Rbut, Qt::LeftButton);
    } else if (state == "not found") {
        // Another program took the record away after the list was filled;
        // the last look-up stops at the file's last line.
        h.chooseRecord("Patente");
        WriteBytes(h.dataPath(), FileOf(WithoutRecord(Fixture(), kPassaporto)));
        // The name is still in the list, but its line has gone from the file.
        h.chooseRecord("Passaporto");
    }
    const std::string before = FileBytes(h.dataPath());
    const int listed = f.Cbox2->count();
    const std::size_t boxes = h.dialogs.shown.size();
    Delete(h, Answer::Yes);
    // Exactly one more box, the notice itself, so no confirmation was asked before it.
    QCOMPARE(h.dialogs.shown.size(), boxes + 1);
    const Message& box = h.dialogs.last();
    QCOMPARE(box.text, QString("Nessun record in vista:\r\nscegli prima il record da cancellare."));
    QCOMPARE(box.title, QString(title::kDeleteRecord));
    QCOMPARE(box.buttons, Buttons::Ok);
    QCOMPARE(FileBytes(h.dataPath()), before);
    QCOMPARE(f.Cbox2->count(), listed);
}

void RecordDeleteTest::lineChangedByAnotherProgramIsKept() {
    Harness h;
    const StoreContent content = Fixture();
    Form1& f = ShowRecord(h, content, "Doc.Personali", "Passaporto");
    // Changes one value of the very record in view, so the line on disk no longer matches what the
    // form read.
    const std::string theirs = FileOf(entry_steps::WithValue(content, kPassaporto, 5, "cambiata"));
    WriteBytes(h.dataPath(), theirs);
    Delete(h, Answer::Yes);
    QCOMPARE(h.dialogs.last().title, QString(title::kError));
    QVERIFY(h.dialogs.last().text.startsWith("Il file dati è cambiato dopo essere stato letto"));
    // The other program's bytes must survive whole, even though the deletion was confirmed.
    QCOMPARE(FileBytes(h.dataPath()), theirs);
    QCOMPARE(f.Cbox2->count(), 3);
}

QTEST_MAIN(RecordDeleteTest)
#include "test_record_delete.moc"
