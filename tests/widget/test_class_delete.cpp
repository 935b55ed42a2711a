// Class deletion: the class line and its records go, the classes above it
// move one number down, and every refusal leaves the file as it was.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "classes/catalogue.h"
#include "shell/titles.h"
#include "storage/filesystem.h"
#include "tests/support/class_steps.h"
#include "tests/support/faulty_filesystem.h"
#include "tests/support/harness.h"
#include "tests/support/start_steps.h"

using namespace class_steps;
using start_steps::StartConnected;
using start_steps::StartConnectedOnLines;

namespace {

// The class number comes first, then the record's values, of which the first is its name. Built-in
// classes take numbers 0 to 2, so the user classes of a store are numbered from 3 in the order of
// their lines.
StoreContent::Record Record(int classNo, const QString& name) { return {classNo, {name, "valore", "", "nota"}}; }

// Three user classes, each with records, among records of the built-in ones.
StoreContent ThreeClasses() {
    StoreContent content;
    content.classes = {UserClass("Auto"), UserClass("Banca"), UserClass("Casa")};
    // Here Auto is 3, Banca 4 and Casa 5. The records of one class are kept apart on purpose:
    // deleting Banca has to drop Conto and Deposito from two separate places and turn the 5 of
    // Mutuo and Affitto into 4, while the lines of classes 0 to 3 stay as they are.
    content.records = {Record(0, "Visa"),    Record(3, "Fiat"),    Record(4, "Conto"),
                       Record(5, "Mutuo"),   Record(1, "Patente"), Record(4, "Deposito"),
                       Record(5, "Affitto"), Record(3, "Opel"),    Record(2, "Mare")};
    return content;
}

// Chooses the class and asks to delete it; `answer` goes to the confirmation.
void DeleteClass(Harness& h, const QString& name, Answer answer = Answer::Ok) {
    h.chooseClass(name);
    // The answer is queued before the trigger, because the confirmation opens and is answered
    // while trigger() runs.
    h.dialogs.answer(answer);
    h.form().Dcla->trigger();
}

}  // namespace

// Each test builds its own Harness, so no store or window state passes from one to the next. A
// deletion that goes through is compared byte for byte with the store WithoutClass describes; a
// refused one is compared with the bytes read before the attempt, and the class list must still
// have its six entries, three built-in and three user classes.
class ClassDeleteTest : public QObject {
    Q_OBJECT
private slots:
    void deletingAMiddleClassMovesTheOnesAboveDown();
    void deletingTheLastUserClassChangesNoOtherLine();
    void catalogueMatchesAFreshStartPastTheSeventhClass();
    void builtinClassCannotBeDeleted_data();
    void builtinClassCannotBeDeleted();
    void cancelLeavesEverything();
    void lockedWindowDoesNothing();
    void typedTextMustNameTheChosenClass_data();
    void typedTextMustNameTheChosenClass();
    void refusedWhileAnotherTaskIsUnderWay_data();
    void refusedWhileAnotherTaskIsUnderWay();
    void refusedWhileAClassIsBeingCreated();
    void failedRewriteLeavesFileAndCatalogue();
    void changeByAnotherProgramIsNotOverwritten();
    void fileWithOtherClassesIsNotTouched();
    void olderBackupIsKeptAndMentioned();
    void damagedLineAmongTheClassLinesStays();
};

void ClassDeleteTest::deletingAMiddleClassMovesTheOnesAboveDown() {
    Harness h;
    Form1& f = StartConnected(h, ThreeClasses());
    h.chooseClass("Banca");
    // A record is opened first so that the checks below, on the emptied record list and the hidden
    // labels, have something to clear.
    h.chooseRecord("Conto");
    h.dialogs.answer(Answer::Ok);
    f.Dcla->trigger();

    const Message& box = h.dialogs.last();
    // The whole box is compared, its default answer included: it is Cancel, so confirming without
    // reading deletes nothing.
    QCOMPARE(box, (Message{QString("Se la Classe non è vuota\r\ni suoi records saranno annullati"),
                           QString(title::kDeleteClass), Icon::Warning, Buttons::OkCancel, Answer::Cancel}));

    // Number 4 is Banca, the second user class: 3 for the first one, plus 1.
    QCOMPARE(FileBytes(h.dataPath()), JoinLines(StoreLines(WithoutClass(ThreeClasses(), 4))));
    QVERIFY(!std::filesystem::exists(h.current() + "/Custa.Bak"));
    QCOMPARE(Entries(f.Cbox1), QStringList({"Carte Credito", "Doc.Personali", "Fotografie", "Auto", "Casa"}));
    QCOMPARE(f.Cbox1->currentText(), QString());
    QCOMPARE(f.Cbox2->count(), 0);
    for (int n = 0; n < 10; ++n) QVERIFY(!f.ALabel[n]->isVisible());

    // A second window started on the resulting bytes gives the reference: the catalogue changed in
    // memory must equal the one read anew from the file, or the two would drift apart until the
    // next start.
    Harness fresh;
    WriteBytes(fresh.dataPath(), FileBytes(h.dataPath()));
    Form1& g = fresh.start();
    QCOMPARE(Entries(f.Cbox1), Entries(g.Cbox1));
    QCOMPARE(f.catalogue.Templates(), g.catalogue.Templates());

    // Casa was 5 and is now 4. Its first label and its two records must have followed it to the
    // new number; Affitto is listed before Mutuo although it comes later in the file.
    h.chooseClass("Casa");
    QCOMPARE(f.catalogue.ClassNo(), 4);
    QCOMPARE(f.BLabel[0]->text(), QString("Casa 0"));
    QCOMPARE(Entries(f.Cbox2), QStringList({"Affitto", "Mutuo"}));
}

void ClassDeleteTest::deletingTheLastUserClassChangesNoOtherLine() {
    Harness h;
    Form1& f = StartConnected(h, ThreeClasses());
    DeleteClass(h, "Casa");
    // Casa has the highest number, 5, so no remaining record needs a new one: only its class line
    // and the lines of Mutuo and Affitto go.
    QCOMPARE(FileBytes(h.dataPath()), JoinLines(StoreLines(WithoutClass(ThreeClasses(), 5))));
    QCOMPARE(f.Cbox1->count(), 5);
    // The place that Casa held in the templates must be emptied, not just left out of the list.
    QVERIFY(f.catalogue.Templates()[5].empty());
}

// A class line past the seventh is passed over by the catalogue until a
// deletion makes it the seventh; the list then shows it as a new start would.
void ClassDeleteTest::catalogueMatchesAFreshStartPastTheSeventhClass() {
    StoreContent content;
    // The eight classes take the numbers 3 to 10. Once Classe2, number 4, is gone, Classe3 to
    // Classe8 become 4 to 9, so the record Uno disappears and Sette, of Classe7, goes from 9 to 8.
    for (int i = 1; i <= 8; ++i) content.classes.push_back(UserClass("Classe" + QString::number(i)));
    content.records = {Record(4, "Uno"), Record(9, "Sette")};
    Harness h;
    Form1& f = StartConnected(h, content);
    // Three built-in classes and seven user classes; Classe8 is in the file but not in the list.
    QCOMPARE(f.Cbox1->count(), 10);
    DeleteClass(h, "Classe2");

    Harness fresh;
    WriteBytes(fresh.dataPath(), FileBytes(h.dataPath()));
    Form1& g = fresh.start();
    QCOMPARE(Entries(f.Cbox1), Entries(g.Cbox1));
    QCOMPARE(Entries(f.Cbox1).last(), QString("Classe8"));
    QCOMPARE(f.catalogue.Templates(), g.catalogue.Templates());
}

void ClassDeleteTest::builtinClassCannotBeDeleted_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("Carte Credito") << "Carte Credito";
    QTest::newRow("Doc.Personali") << "Doc.Personali";
    QTest::newRow("Fotografie") << "Fotografie";
}

void ClassDeleteTest::builtinClassCannotBeDeleted() {
    QFETCH(QString, name);
    Harness h;
    Form1& f = StartConnected(h, ThreeClasses());
    const std::string before = FileBytes(h.dataPath());
    h.chooseClass(name);
    f.Dcla->trigger();
    // Exactly one box: the refusal comes in place of the confirmation, not after it.
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    const Message& box = h.dialogs.last();
    QCOMPARE(box, (Message{QString("Questa classe non può essere cancellata"), QString(), Icon::None, Buttons::Ok}));
    QCOMPARE(FileBytes(h.dataPath()), before);
    QCOMPARE(f.Cbox1->count(), 6);
}

void ClassDeleteTest::cancelLeavesEverything() {
    Harness h;
    Form1& f = StartConnected(h, ThreeClasses());
    const std::string before = FileBytes(h.dataPath());
    const auto templates = f.catalogue.Templates();
    DeleteClass(h, "Banca", Answer::Cancel);
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(FileBytes(h.dataPath()), before);
    QCOMPARE(f.Cbox1->count(), 6);
    // After Cancel the class stays chosen, unlike after a deletion, which leaves the choice empty.
    QCOMPARE(f.Cbox1->currentText(), QString("Banca"));
    QCOMPARE(f.catalogue.Templates(), templates);
}

void ClassDeleteTest::lockedWindowDoesNothing() {
    Harness h;
    h.writeStore(ThreeClasses());
    // The window is started without a login, so it is still locked. The answer queued by
    // DeleteClass is never asked for, since not even a refusal may be shown.
    Form1& f = h.start();
    const std::string before = FileBytes(h.dataPath());
    DeleteClass(h, "Banca");
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(FileBytes(h.dataPath()), before);
    QCOMPARE(f.Cbox1->count(), 6);
}

void ClassDeleteTest::typedTextMustNameTheChosenClass_data() {
    QTest::addColumn<QString>("typed");
    // The first row is only the beginning of a class name. The second is a full name from the
    // list, so looking up whether the typed text exists is not enough: it has to be the name of
    // the class chosen before.
    QTest::newRow("names no class") << "Banc";
    QTest::newRow("names another class") << "Casa";
}

void ClassDeleteTest::typedTextMustNameTheChosenClass() {
    QFETCH(QString, typed);
    Harness h;
    Form1& f = StartConnected(h, ThreeClasses());
    const std::string before = FileBytes(h.dataPath());
    h.chooseClass("Banca");
    // Without clearing, the typed text would be added to the name already in the field.
    f.Cbox1->lineEdit()->clear();
    Harness::type(f.Cbox1->lineEdit(), typed);
    f.Dcla->trigger();
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QVERIFY(h.dialogs.last().text.contains("Scegli dalla lista"));
    QCOMPARE(FileBytes(h.dataPath()), before);
    QCOMPARE(f.Cbox1->count(), 6);
}

void ClassDeleteTest::refusedWhileAnotherTaskIsUnderWay_data() {
    // The first column picks the task to start, the second is the wording by which the refusal
    // must name that task.
    QTest::addColumn<bool>("entry");
    QTest::addColumn<QString>("reason");
    QTest::newRow("record entry") << true << "inserimento di un record";
    QTest::newRow("field modification") << false << "modifica di un campo";
}

void ClassDeleteTest::refusedWhileAnotherTaskIsUnderWay() {
    QFETCH(bool, entry);
    QFETCH(QString, reason);
    Harness h;
    Form1& f = StartConnected(h, ThreeClasses());
    const std::string before = FileBytes(h.dataPath());
    h.chooseClass("Banca");
    if (entry) {
        f.Arec->trigger();
        ClickCheckBox(f.Check1);
        ClickAbut(h);
        // The button's caption proves that the entry has really begun; otherwise the refusal below
        // could come from some other cause.
        QCOMPARE(f.Abut->text(), QString("AVANTI"));
    } else {
        h.chooseRecord("Conto");
        // Clicking a label asks a question first, and only the Yes queued here starts the
        // modification.
        h.dialogs.answer(Answer::Yes);
        QTest::mouseClick(f.ALabel[1], Qt::LeftButton);
        QCOMPARE(f.Abut->text(), QString("Modifica"));
    }
    // Getting the task under way may already have shown boxes, as the modification does, so the
    // refusal is counted from here.
    const std::size_t boxes = h.dialogs.shown.size();
    f.Dcla->trigger();
    QCOMPARE(h.dialogs.shown.size(), boxes + 1);
    QVERIFY2(h.dialogs.last().text.contains(reason), qPrintable(h.dialogs.last().text));
    QCOMPARE(FileBytes(h.dataPath()), before);
    QCOMPARE(f.Cbox1->count(), 6);
}

// The name typed at the first step shows in the class list, where it could
// pass for the class chosen before.
void ClassDeleteTest::refusedWhileAClassIsBeingCreated() {
    Harness h;
    Form1& f = StartConnected(h, ThreeClasses());
    const std::string before = FileBytes(h.dataPath());
    h.chooseClass("Banca");
    OpenCreation(h);
    ClickAbut(h);
    TypeStep(h, "Banca");
    // The shown text equals the class chosen above, so comparing the two would let the deletion
    // through; only the creation under way tells the cases apart.
    QCOMPARE(f.Cbox1->currentText(), QString("Banca"));
    const std::size_t boxes = h.dialogs.shown.size();
    f.Dcla->trigger();
    QCOMPARE(h.dialogs.shown.size(), boxes + 1);
    QVERIFY(h.dialogs.last().text.contains("creazione di una classe"));
    QCOMPARE(FileBytes(h.dataPath()), before);
    QCOMPARE(f.Cbox1->count(), 6);
}

void ClassDeleteTest::failedRewriteLeavesFileAndCatalogue() {
    Harness h;
    Form1& f = StartConnected(h, ThreeClasses());
    const std::string before = FileBytes(h.dataPath());
    const auto templates = f.catalogue.Templates();
    {
        // The first write fails as on a full disk. The faulty file system is declared before the
        // scope object that puts it in place, so it outlives it, and the block ends before the
        // file is read back.
        arcavo::testing::FaultyFileSystem faulty(arcavo::testing::Op::Write, 1, ENOSPC);
        arcavo::ScopedFileSystem scoped(faulty);
        DeleteClass(h, "Banca");
    }
    QCOMPARE(h.dialogs.last().title, QString(title::kError));
    QCOMPARE(FileBytes(h.dataPath()), before);
    // mid(3) skips the built-in classes, which come first in the list.
    QCOMPARE(Entries(f.Cbox1).mid(3), QStringList({"Auto", "Banca", "Casa"}));
    QCOMPARE(f.catalogue.Templates(), templates);
}

void ClassDeleteTest::changeByAnotherProgramIsNotOverwritten() {
    Harness h;
    Form1& f = StartConnected(h, ThreeClasses());
    const std::string before = FileBytes(h.dataPath());
    // Chosen first: choosing a class looks at the file too.
    h.chooseClass("Banca");
    {
        ChangedMeanwhile other(h.dataPath());
        arcavo::ScopedFileSystem scoped(other);
        h.dialogs.answer(Answer::Ok);
        f.Dcla->trigger();
    }
    QVERIFY(h.dialogs.last().text.contains("cambiato dopo essere stato letto"));
    // The line added by the other program must survive, and nothing of the deletion may have
    // reached the file.
    QCOMPARE(FileBytes(h.dataPath()), before + "altro\r\n");
    QCOMPARE(f.Cbox1->count(), 6);
}

// The list shows the classes as they were at the start; another program
// has since taken one away, so the numbers no longer match the file.
void ClassDeleteTest::fileWithOtherClassesIsNotTouched() {
    Harness h;
    Form1& f = StartConnected(h, ThreeClasses());
    // With Auto gone from the file, Banca is number 3 there and Casa 4, while the window still
    // holds Banca as 4. Deleting by number alone would remove Casa and its records.
    const std::string changed = JoinLines(StoreLines(WithoutClass(ThreeClasses(), 3)));
    WriteBytes(h.dataPath(), changed);
    DeleteClass(h, "Banca");
    QCOMPARE(h.dialogs.last().icon, Icon::Error);
    QCOMPARE(FileBytes(h.dataPath()), changed);
    QCOMPARE(f.Cbox1->count(), 6);
}

void ClassDeleteTest::olderBackupIsKeptAndMentioned() {
    Harness h;
    Form1& f = StartConnected(h, ThreeClasses());
    const std::string backup = h.current() + "/Custa.Bak";
    WriteBytes(backup, "di una volta\r\n");
    DeleteClass(h, "Banca");
    QCOMPARE(f.Cbox1->count(), 5);
    // The deletion itself goes through, from six classes to five; the older backup is only
    // mentioned afterwards, and its bytes stay the same.
    QVERIFY(h.dialogs.last().text.contains("backup di una volta"));
    QCOMPARE(FileBytes(backup), std::string("di una volta\r\n"));
}

// The class line to remove is found by its place among the class lines,
// not by counting lines from the header.
void ClassDeleteTest::damagedLineAmongTheClassLinesStays() {
    Harness h;
    // The window is started on raw lines, as a damaged line cannot be described by a StoreContent.
    // Auto is then the third line of the file, not the second, and the damaged line must still be
    // there after the deletion.
    Form1& f = StartConnectedOnLines(h, WithDamagedLineAfterHeader(StoreLines(ThreeClasses())));
    DeleteClass(h, "Auto");

    const auto expected = WithDamagedLineAfterHeader(StoreLines(WithoutClass(ThreeClasses(), 3)));
    QCOMPARE(FileBytes(h.dataPath()), JoinLines(expected));
    QCOMPARE(Entries(f.Cbox1).mid(3), QStringList({"Banca", "Casa"}));
}

QTEST_MAIN(ClassDeleteTest)
#include "test_class_delete.moc"
