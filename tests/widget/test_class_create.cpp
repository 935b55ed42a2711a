// Class creation: the offer, the ten typed texts, the save that puts the new
// class line after the class lines, and everything that writes nothing.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "classes/catalogue.h"
#include "classes/class_create.h"
#include "shell/titles.h"
#include "storage/filesystem.h"
#include "tests/support/class_steps.h"
#include "tests/support/faulty_filesystem.h"
#include "tests/support/harness.h"
#include "tests/support/start_steps.h"

using namespace class_steps;
using arcavo::testing::FaultyFileSystem;
using arcavo::testing::Op;
using start_steps::StartConnected;
using start_steps::StartConnectedOnLines;

namespace {

// Entry k is the prompt shown once text k has been taken. The name is text 0, so the first entry
// already asks for the first label, and "FINE" follows the ninth label. The opening prompt, "Nome
// Classe", is therefore not in the list.
const QStringList kPromptsAfterEachStep = {"Nome Doc. 0", "Campo 1", "Campo 2", "Campo 3", "Campo 4",
                                           "Campo 5",     "Campo 6", "Campo 7", "Campo 8", "FINE"};

// The sixth label is empty on purpose of the comparison: an empty text is a valid step and must
// keep its place, or the labels after it would move up by one.
const std::array<QString, 9> kBancaLabels = {"Istituto", "Città", "IBAN", "Filiale", "Tel.", "", "Nota", "Web", "PIN"};

// Classes and records of several classes, mixed as saving leaves them.
StoreContent MixedStore() {
    StoreContent content;
    // "Auto" becomes class 3 and "Casa" class 4, after the three built-in ones. With these two the
    // class list has five entries, the count the tests below expect whenever nothing was added.
    content.classes = {UserClass("Auto"), UserClass("Casa")};
    content.records = {{1, {"Patente", "AB123"}},
                       {3, {"Fiat", "targa"}},
                       {0, {"Visa", "Banca"}},
                       {4, {"Mutuo"}},
                       {2, {"Mare"}},
                       {3, {"Opel"}}};
    return content;
}

// Opens a creation and takes it `steps` texts far: -1 stops before "NUOVO".
void TakeSteps(Harness& h, int steps) {
    OpenCreation(h);
    if (steps < 0) return;
    ClickAbut(h);
    // Text 0 is the name and texts 1 to 9 are the labels. So 0 steps stop at the prompt for the
    // name, 4 have taken the name and three labels, and 10 have taken everything, with only the
    // click on "SALVA" left.
    for (int k = 0; k < steps; ++k) TypeStep(h, k == 0 ? QString("Nuova") : "Etichetta " + QString::number(k));
}

// A field modification holds the step button until "Modifica" is clicked.
void StartFieldModification(Harness& h) {
    h.chooseClass("Auto");
    h.chooseRecord("Fiat");
    // The answer has to be ready before the click, because the question comes up while the click
    // is being handled.
    h.dialogs.answer(Answer::Yes);
    QTest::mouseClick(h.form().ALabel[1], Qt::LeftButton);
    QCOMPARE(h.form().Abut->text(), QString("Modifica"));
}

// Base is the palette role that a line edit uses to fill its text area, so this reads the colour
// the user sees behind the text.
QColor BackgroundOf(const QWidget* box) { return box->palette().color(QPalette::Base); }

// An exact match of the listing, so a temporary file or a backup left behind by a save fails the
// check as well.
bool NoFileBesideTheDataFile(const Harness& h) {
    return QDir(QString::fromStdString(h.current())).entryList(QDir::Files) == QStringList({"Custa.dla"});
}

}  // namespace

// A creation runs through one fixed sequence: the Acla action offers Check2, ticking it shows Abut
// and AddClass, and each click on Abut takes one step, from "NUOVO" through "AVANTI" to "SALVA".
// Unticking Check2 gives the creation up. The tests break in at different points of this sequence.
class ClassCreateTest : public QObject {
    Q_OBJECT
private slots:
    void promptsRunFromTheNameToFine();
    void saveAddsTheClassLineAfterTheClassLines();
    void uncheckingWritesNothing_data();
    void uncheckingWritesNothing();
    void longNameTurnsTheBoxYellow_data();
    void longNameTurnsTheBoxYellow();
    void offerIsGuarded();
    void offerWithAClassChosenResetsTheViewFirst();
    void eighthClassIsRefused();
    void textThatCannotBeStoredIsRefused_data();
    void textThatCannotBeStoredIsRefused();
    void labelThatMakesTheTemplateUncipherableIsRefused();
    void saveWaitsWhileTheFileCannotBeRead();
    void failedRewriteLeavesFileAndCatalogue_data();
    void failedRewriteLeavesFileAndCatalogue();
    void changeByAnotherProgramIsNotOverwritten();
    void olderBackupIsKeptAndMentioned();
    void damagedLineAmongTheClassLinesKeepsItsPlace();
    void creationIsRefusedWhileAFieldIsModified();
    void openingIsRefusedWhileAFieldIsModified();
};

void ClassCreateTest::promptsRunFromTheNameToFine() {
    Harness h;
    Form1& f = StartConnected(h, {});
    // The action only makes the offer: the check box appears unticked, and the step button waits
    // until it is ticked.
    f.Acla->trigger();
    QVERIFY(f.Check2->isVisible());
    QVERIFY(!f.Check2->isChecked());
    QVERIFY(!f.Abut->isVisible());
    ClickCheckBox(f.Check2);
    QVERIFY(f.Abut->isVisible());
    QVERIFY(f.AddClass->isVisible());
    QCOMPARE(f.Abut->text(), QString("NUOVO"));

    ClickAbut(h);
    QCOMPARE(f.Abut->text(), QString("AVANTI"));
    QCOMPARE(f.QLabel->text(), QString("Nome Classe"));
    for (int n = 0; n < 9; ++n) QVERIFY(f.BLabel[n]->isVisible());

    QStringList prompts;
    TypeStep(h, "Banca");
    prompts << f.QLabel->text();
    QCOMPARE(f.Cbox1->currentText(), QString("Banca"));
    // The name already stands in the class box, but the list keeps its three built-in entries: the
    // class joins it when it is saved.
    QCOMPARE(f.Cbox1->count(), 3);
    for (int n = 0; n < 9; ++n) {
        TypeStep(h, kBancaLabels[n]);
        prompts << f.QLabel->text();
        QCOMPARE(f.BLabel[n]->text(), kBancaLabels[n]);
        // The button changes to "SALVA" after the ninth label (n = 8), so saving takes one more
        // click than there are texts.
        QCOMPARE(f.Abut->text(), QString(n < 8 ? "AVANTI" : "SALVA"));
    }
    QCOMPARE(prompts, kPromptsAfterEachStep);
    QCOMPARE(f.AddClass->text(), QString());
}

void ClassCreateTest::saveAddsTheClassLineAfterTheClassLines() {
    Harness h;
    Form1& f = StartConnected(h, MixedStore());
    CreateClass(h, "Banca", kBancaLabels);

    StoreContent expected = MixedStore();
    // Only the classes grow; the records stay as they were. As the new class comes last it takes
    // number 5, and the records of classes 3 and 4 keep their meaning. The whole file is compared,
    // byte for byte.
    expected.classes.push_back({"Banca", kBancaLabels});
    QCOMPARE(FileBytes(h.dataPath()), JoinLines(StoreLines(expected)));
    QVERIFY(NoFileBesideTheDataFile(h));
    QCOMPARE(Entries(f.Cbox1).last(), QString("Banca"));
    QCOMPARE(f.Cbox1->count(), 6);
    QCOMPARE(f.Cbox1->currentText(), QString());
    QVERIFY(!f.Check2->isVisible());
    QVERIFY(!f.Abut->isVisible());
    QVERIFY(!f.AddClass->isVisible());
    QCOMPARE(f.Abut->text(), QString("NUOVO"));
    // The step number is back at 0 and the button at "NUOVO", so the next creation starts from the
    // name.
    QCOMPARE(f.classCreate.StepNo(), 0);

    h.chooseClass("Banca");
    QCOMPARE(f.catalogue.ClassNo(), 5);
    for (int n = 0; n < 9; ++n) QCOMPARE(f.BLabel[n]->text(), kBancaLabels[n]);
    QCOMPARE(f.BLabel[9]->text(), QString("Free"));
    // Choosing an older class afterwards shows that its two records are still found under number
    // 3.
    h.chooseClass("Auto");
    QCOMPARE(Entries(f.Cbox2), QStringList({"Fiat", "Opel"}));
}

void ClassCreateTest::uncheckingWritesNothing_data() {
    QTest::addColumn<int>("steps");
    QTest::newRow("offered, not begun") << -1;
    QTest::newRow("at the name") << 0;
    QTest::newRow("at a label") << 4;
    QTest::newRow("ready to save") << 10;
}

void ClassCreateTest::uncheckingWritesNothing() {
    QFETCH(int, steps);
    Harness h;
    Form1& f = StartConnected(h, MixedStore());
    const std::string before = FileBytes(h.dataPath());
    TakeSteps(h, steps);
    // This text is typed but not taken by a click, so it is in the box when the creation is given
    // up.
    Harness::type(f.AddClass, "ultimo");
    ClickCheckBox(f.Check2);

    QCOMPARE(FileBytes(h.dataPath()), before);
    QCOMPARE(f.Cbox1->currentText(), QString());
    QCOMPARE(f.Cbox1->count(), 5);
    for (int n = 0; n < 10; ++n) QVERIFY(!f.BLabel[n]->isVisible());
    QVERIFY(!f.Abut->isVisible());
    QVERIFY(!f.AddClass->isVisible());
    QVERIFY(!f.Check2->isVisible());
    QCOMPARE(f.Abut->text(), QString("NUOVO"));
    QCOMPARE(f.QLabel->text(), QString());
    QCOMPARE(f.classCreate.StepNo(), 0);
    // The texts already taken must go too, or they would turn up in the next creation.
    for (const QString& text : f.classCreate.ClassData()) QVERIFY(text.isEmpty());

    // Giving up clears the texts that were taken, but not the box: the text typed last is there
    // again when the creation is reopened.
    OpenCreation(h);
    QCOMPARE(f.AddClass->text(), QString("ultimo"));
}

void ClassCreateTest::longNameTurnsTheBoxYellow_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    // The two rows stand on either side of the limit: 12 characters leave the box white, 13 turn
    // it yellow.
    QTest::newRow("12 characters") << "Dodici lettr" << QColor(255, 255, 255);
    QTest::newRow("13 characters") << "Tredici lette" << QColor(255, 255, 0);
}

void ClassCreateTest::longNameTurnsTheBoxYellow() {
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    Harness h;
    Form1& f = StartConnected(h, {});
    TakeSteps(h, 0);
    Harness::type(f.AddClass, text);
    QCOMPARE(BackgroundOf(f.AddClass), colour);
    ClickAbut(h);
    QCOMPARE(BackgroundOf(f.AddClass), QColor(255, 255, 255));
}

void ClassCreateTest::offerIsGuarded() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    // Before the login the action does nothing, and it shows no message either.
    f.Acla->trigger();
    QVERIFY(!f.Check2->isVisible());
    QVERIFY(h.dialogs.shown.empty());

    h.login("segreto");
    h.chooseClass("Doc.Personali");
    f.Arec->trigger();
    QVERIFY(f.Check1->isVisible());
    // The offer of a new record, Check1, is open here, and it holds back the offer of a class,
    // again without a message.
    f.Acla->trigger();
    QVERIFY(!f.Check2->isVisible());
    QVERIFY(h.dialogs.shown.empty());
}

void ClassCreateTest::offerWithAClassChosenResetsTheViewFirst() {
    Harness h;
    Form1& f = StartConnected(h, MixedStore());
    h.chooseClass("Auto");
    QVERIFY(f.BLabel[0]->isVisible());
    f.Acla->trigger();
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    const Message& box = h.dialogs.last();
    QCOMPARE(box, (Message{QString("Prima di aggiungere una Classe\r\n    premi OK per azzerare"),
                           QString(title::kNewClass), Icon::Information, Buttons::Ok}));
    // One trigger does both: after the OK the labels are hidden and the choice is blank, and the
    // offer follows without a second trigger.
    QVERIFY(!f.BLabel[0]->isVisible());
    QCOMPARE(f.Cbox1->currentText(), QString());
    QVERIFY(f.Check2->isVisible());
}

void ClassCreateTest::eighthClassIsRefused() {
    StoreContent content;
    // Seven classes fill numbers 3 to 9. The refusal comes at the offer, before any text has been
    // typed.
    for (int i = 1; i <= 7; ++i) content.classes.push_back(UserClass("Classe" + QString::number(i)));
    Harness h;
    Form1& f = StartConnected(h, content);
    const std::string before = FileBytes(h.dataPath());
    f.Acla->trigger();
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QVERIFY(h.dialogs.last().text.contains("sette classi personali"));
    QCOMPARE(h.dialogs.last().icon, Icon::Warning);
    QVERIFY(!f.Check2->isVisible());
    QCOMPARE(FileBytes(h.dataPath()), before);
}

void ClassCreateTest::textThatCannotBeStoredIsRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");
    QTest::newRow("not Windows-1252") << QString("Złoty") << "non può essere conservato";
    QTest::newRow("control character") << QString("Conto") + QChar(0x1e) + "x"
                                       << "carattere di controllo";
    // "ÿ" is 255 in Windows-1252, the highest value of a byte, so any upward shift takes it out of
    // range.
    QTest::newRow("beyond the cipher") << QString("ÿ") << "non può essere cifrato";
}

void ClassCreateTest::textThatCannotBeStoredIsRefused() {
    QFETCH(QString, text);
    QFETCH(QString, problem);
    Harness h;
    Form1& f = StartConnected(h, MixedStore());
    const std::string before = FileBytes(h.dataPath());
    TakeSteps(h, 0);
    f.AddClass->setText(text);
    ClickAbut(h);
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QVERIFY2(h.dialogs.last().text.contains(problem), qPrintable(h.dialogs.last().text));
    QCOMPARE(h.dialogs.last().title, QString(title::kInvalidText));
    // A refused text does not count as a step: the prompt still asks for the name, and nothing of
    // the text reaches the class box.
    QCOMPARE(f.classCreate.StepNo(), 0);
    QCOMPARE(f.QLabel->text(), QString("Nome Classe"));
    QCOMPARE(f.Cbox1->currentText(), QString());
    QCOMPARE(FileBytes(h.dataPath()), before);
}

// The template is enciphered as one text: a long label raises the shift of
// the name's first byte until "à" (224) no longer fits in a byte.
void ClassCreateTest::labelThatMakesTheTemplateUncipherableIsRefused() {
    Harness h;
    Form1& f = StartConnected(h, {});
    TakeSteps(h, 0);
    TypeStep(h, "àncora");
    TypeStep(h, QString(12, 'x'));
    TypeStep(h, QString(12, 'y'));
    QVERIFY(h.dialogs.shown.empty());
    // "à" leaves room for a shift of at most 31 (224 + 31 = 255). Two labels of 12 characters stay
    // within it, the third does not. Each step must check the whole template so far, which is why
    // the message names the class name and not the label just typed.
    TypeStep(h, QString(12, 'z'));
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QVERIFY2(h.dialogs.last().text.contains("«à» di «Nome Classe»"), qPrintable(h.dialogs.last().text));
    // Three texts were taken, the name and two labels, so the refused label can be typed again at
    // the same place.
    QCOMPARE(f.classCreate.StepNo(), 3);
    QCOMPARE(f.BLabel[2]->text(), QString());

    TypeStep(h, "z");
    QCOMPARE(f.classCreate.StepNo(), 4);
    // Texts 4 to 9 are the six remaining labels, left empty. The next click is then the save, and
    // the count of one message shows that it raised no further complaint.
    for (int k = 4; k < 10; ++k) TypeStep(h, "");
    ClickAbut(h);
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(Entries(f.Cbox1).last(), QString("àncora"));
    StoreContent expected;
    expected.classes = {{"àncora", {QString(12, 'x'), QString(12, 'y'), "z"}}};
    QCOMPARE(FileBytes(h.dataPath()), JoinLines(StoreLines(expected)));
}

void ClassCreateTest::saveWaitsWhileTheFileCannotBeRead() {
    Harness h;
    Form1& f = StartConnected(h, MixedStore());
    const std::string before = FileBytes(h.dataPath());
    TakeSteps(h, 10);
    const std::string away = h.dataPath() + ".via";
    // The file goes away only after all ten texts are taken, so it is the save itself that cannot
    // read it.
    std::filesystem::rename(h.dataPath(), away);
    ClickAbut(h);
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QVERIFY(h.dialogs.last().text.startsWith("Il file dati non si pu\u00f2 leggere"));
    QCOMPARE(f.Abut->text(), QString("SALVA"));
    QVERIFY(f.Check2->isVisible());
    // The save must not make a new file in place of the missing one, since that would hold none of
    // the old records.
    QVERIFY(!std::filesystem::exists(h.dataPath()));

    std::filesystem::rename(away, h.dataPath());
    // The creation was kept, so with the file back a single click saves it without retyping.
    ClickAbut(h);
    QVERIFY(!f.Check2->isVisible());
    QCOMPARE(Entries(f.Cbox1).last(), QString("Nuova"));
    QVERIFY(FileBytes(h.dataPath()) != before);
}

void ClassCreateTest::failedRewriteLeavesFileAndCatalogue_data() {
    QTest::addColumn<int>("op");
    // The rows make the rewrite fail at three successive stages; whichever it is, the old file
    // must remain whole.
    QTest::newRow("write") << int(Op::Write);
    QTest::newRow("flush") << int(Op::Fsync);
    QTest::newRow("rename") << int(Op::Rename);
}

void ClassCreateTest::failedRewriteLeavesFileAndCatalogue() {
    QFETCH(int, op);
    Harness h;
    Form1& f = StartConnected(h, MixedStore());
    const std::string before = FileBytes(h.dataPath());
    TakeSteps(h, 10);
    {
        FaultyFileSystem faulty(static_cast<Op>(op), 1, ENOSPC);
        // The faulty file system is in force only inside this block. The click after it works on
        // the real one again, which lets the second save succeed.
        arcavo::ScopedFileSystem scoped(faulty);
        ClickAbut(h);
        // Without this check the test would prove nothing if the save never reached the failing
        // operation.
        QVERIFY(faulty.fired());
    }
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.last().title, QString(title::kError));
    QCOMPARE(FileBytes(h.dataPath()), before);
    QVERIFY(NoFileBesideTheDataFile(h));
    QCOMPARE(f.Cbox1->count(), 5);
    QCOMPARE(f.Abut->text(), QString("SALVA"));

    // The creation is still there to be saved again.
    ClickAbut(h);
    QCOMPARE(Entries(f.Cbox1).last(), QString("Nuova"));
}

void ClassCreateTest::changeByAnotherProgramIsNotOverwritten() {
    Harness h;
    Form1& f = StartConnected(h, MixedStore());
    const std::string before = FileBytes(h.dataPath());
    TakeSteps(h, 10);
    {
        ChangedMeanwhile other(h.dataPath());
        arcavo::ScopedFileSystem scoped(other);
        ClickAbut(h);
    }
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QVERIFY(h.dialogs.last().text.contains("cambiato dopo essere stato letto"));
    // The line added by the other program is kept, and no class line is written: overwriting the
    // file with the contents read earlier would have lost that line.
    QCOMPARE(FileBytes(h.dataPath()), before + "altro\r\n");
    QCOMPARE(f.Cbox1->count(), 5);
}

void ClassCreateTest::creationIsRefusedWhileAFieldIsModified() {
    Harness h;
    Form1& f = StartConnected(h, MixedStore());
    StartFieldModification(h);
    // Starting the modification has already shown a question, so the new message is counted from
    // here and not from zero.
    const std::size_t boxes = h.dialogs.shown.size();
    f.Acla->trigger();
    QCOMPARE(h.dialogs.shown.size(), boxes + 1);
    QVERIFY(h.dialogs.last().text.contains("modifica di un campo"));
    QVERIFY(!f.Check2->isVisible());
    QCOMPARE(f.Abut->text(), QString("Modifica"));
    QVERIFY(f.Abut->isVisible());
}

// "Classe" offered before the modification began: ticking it must not take
// the step button from the modification.
void ClassCreateTest::openingIsRefusedWhileAFieldIsModified() {
    Harness h;
    Form1& f = StartConnected(h, MixedStore());
    // The order matters: the offer has to be made before the modification starts, because
    // afterwards the action itself is refused and there would be no box to tick.
    f.Acla->trigger();
    StartFieldModification(h);
    const std::size_t boxes = h.dialogs.shown.size();
    ClickCheckBox(f.Check2);
    QCOMPARE(h.dialogs.shown.size(), boxes + 1);
    QVERIFY(h.dialogs.last().text.contains("modifica di un campo"));
    QVERIFY(!f.Check2->isChecked());
    QVERIFY(!f.AddClass->isVisible());
    QCOMPARE(f.Abut->text(), QString("Modifica"));

    // The refusal must leave the modification usable: the same button now has to save the field,
    // not take a step of a creation.
    f.Addbox->setText("targa nuova");
    ClickAbut(h);
    StoreContent expected = MixedStore();
    // Record 1 of the store is "Fiat", and value 1 is its second field, the one whose label was
    // clicked.
    expected.records[1].values[1] = "targa nuova";
    QCOMPARE(FileBytes(h.dataPath()), JoinLines(StoreLines(expected)));
}

void ClassCreateTest::olderBackupIsKeptAndMentioned() {
    Harness h;
    Form1& f = StartConnected(h, MixedStore());
    const std::string backup = h.current() + "/Custa.Bak";
    WriteBytes(backup, "di una volta\r\n");
    CreateClass(h, "Nuova", LabelsOf("Nuova"));
    QCOMPARE(Entries(f.Cbox1).last(), QString("Nuova"));
    // The save goes through in spite of the old backup; the single message only mentions it, and
    // its contents must stay untouched.
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QVERIFY(h.dialogs.last().text.contains("backup di una volta"));
    QCOMPARE(FileBytes(backup), std::string("di una volta\r\n"));
}

// A line that is neither a class line nor a record line, before the class
// lines: the new class still goes after the last class line, so that the
// records of the class before it keep their class.
void ClassCreateTest::damagedLineAmongTheClassLinesKeepsItsPlace() {
    Harness h;
    Form1& f = StartConnectedOnLines(h, WithDamagedLineAfterHeader(StoreLines(MixedStore())));
    // The damaged line takes no class number: three built-in classes and two from the file make
    // five, so "Casa" is still 4.
    QCOMPARE(f.Cbox1->count(), 5);
    CreateClass(h, "Nuova", LabelsOf("Nuova"));

    StoreContent withNew = MixedStore();
    withNew.classes.push_back(UserClass("Nuova"));
    QCOMPARE(FileBytes(h.dataPath()), JoinLines(WithDamagedLineAfterHeader(StoreLines(withNew))));
    // "Mutuo" has number 4. If the new line had gone in before "Casa", this record would now be
    // listed under "Nuova".
    h.chooseClass("Casa");
    QCOMPARE(Entries(f.Cbox2), QStringList({"Mutuo"}));
}

QTEST_MAIN(ClassCreateTest)
#include "test_class_create.moc"
