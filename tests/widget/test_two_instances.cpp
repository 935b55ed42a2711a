// Two copies of the program open on one data file, A and B, each changing it
// in turn: every change that the other left possible reaches the file next
// to the other's; a change of a line that the other changed or moved is
// refused with a message, and nothing of either is ever lost.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "records/field_edit.h"
#include "shell/session.h"
#include "storage/dataformat.h"
#include "tests/support/class_steps.h"
#include "tests/support/entry_steps.h"
#include "tests/support/harness.h"
#include "tests/support/user_actions.h"

namespace fs = std::filesystem;
using class_steps::WithoutClass;
using entry_steps::FileOf;
using namespace user_actions;

namespace {

// Drives two windows over one data file and compares its bytes with an expected store after each
// exchange. TwoWindows writes Sample, starts both windows and logs both in; then one window is
// brought to some point, the other changes the file, and the first goes on. The outcome is either
// a file holding both changes, or a refusal that leaves the file as the other window made it. The
// password tests take B's part from the table in Steps, where a change is split into what comes
// before the write, the write itself, and its effect on the file's lines.
constexpr std::size_t kPatente = 1;
constexpr std::size_t kPassaporto = 2;

// The number before a record's values is its class. User classes count on from 3 in the order of
// their lines, so Banca is 3 and Casa is 4. Each of them owns one record, Conto and Mutuo, so that
// deleting Banca removes a record and also shifts the number that Mutuo is filed under.
StoreContent Sample() {
    StoreContent content;
    content.classes = {class_steps::UserClass("Banca"), class_steps::UserClass("Casa")};
    content.records = {
        {0, {"Visa", "Banca Uno", "4111 1111", "Mario Rossi", "12/27", "800 123", "Pin", "1234", "Free", "note"}},
        {1, {"Patente", "U1234", "Motorizzazione", "01/02/2000", "2030", "a", "b", "c", "d", "libera"}},
        {1, {"Passaporto", "YA555", "Questura", "03/03/2003", "2033", "", "", "", "", "scade"}},
        {3, {"Conto", "IT60X", "Centro"}},
        {4, {"Mutuo", "Banca Due", "2040"}},
    };
    return content;
}

// Two windows, connected, on the sample.
struct TwoWindows {
    Harness a;
    // Members are built in the order they are declared, so a must stay above b, whose folders are
    // taken from it.
    Harness b{SameFoldersAs{a}};
    TwoWindows() {
        // The store has to be on disk before either window starts, since a start without a data
        // file asks for a folder instead of a password.
        a.writeStore(Sample());
        for (Harness* h : {&a, &b}) {
            h->start();
            h->login("segreto");
        }
    }
    std::string file() const { return FileBytes(a.dataPath()); }
};

void Show(Harness& h, const QString& className, const QString& record) {
    h.chooseClass(className);
    h.chooseRecord(record);
}

// What B does while A types a new password: how it gets ready, the step
// that writes, and what that step does to the file.
struct Step {
    QString name;
    Action prepare;
    Action write;
    Edit edit;
};

// The edits are worked out from Sample's own lines: 0 is the header, 1 and 2 are Banca and Casa, 3
// to 7 the records in order. A change to Sample's order must be followed by the indexes used here.
std::vector<Step> Steps() {
    const Lines lines = StoreLines(Sample());
    const std::string passaporto = lines[5];
    const auto clickAbut = [](Harness& h) { QTest::mouseClick(h.form().Abut, Qt::LeftButton); };
    std::vector<Step> steps;
    steps.push_back(
        {"modification", [](Harness& h) { Show(h, "Doc.Personali", "Passaporto"); },
         [](Harness& h) {
             // Beginning belongs to the write and not to the preparation, because it can be
             // refused itself. In that case the button does not read "Modifica", there is nothing
             // to save, and the step ends with the refusal as its last message.
             BeginModification(h, 2);
             if (h.form().Abut->text() == "Modifica") SaveModification(h, QString("Prefettura"));
         },
         ReplaceLine(passaporto, WithField(1, Enciphered(Sample().records[kPassaporto].values), 2, "Prefettura"))});
    steps.push_back({"record deletion", [](Harness& h) { Show(h, "Doc.Personali", "Passaporto"); },
                     [](Harness& h) {
                         // The answer is given before the trigger, because the question comes up
                         // while the action runs.
                         h.dialogs.answer(Answer::Yes);
                         h.form().DRec->trigger();
                     },
                     EraseLines({passaporto})});
    // The ten values are all typed during preparation, which leaves the write a single click, and
    // the file gains one line at its end.
    steps.push_back({"record save",
                     [](Harness& h) {
                         h.chooseClass("Doc.Personali");
                         entry_steps::StartEntry(h);
                         for (const QString& value : NewRecordValues("Nuovo")) entry_steps::TypeStep(h, value);
                     },
                     clickAbut,
                     [](Lines all) {
                         all.push_back(arcavo::RecordLine(1, Enciphered(NewRecordValues("Nuovo"))));
                         return all;
                     }});
    // The new class line goes after Casa's, the last class line, and so ahead of the records.
    // Nuova becomes class 5 and no existing record needs another number.
    steps.push_back({"class creation",
                     [](Harness& h) {
                         class_steps::OpenCreation(h);
                         QTest::mouseClick(h.form().Abut, Qt::LeftButton);
                         class_steps::TypeStep(h, "Nuova");
                         for (const QString& label : class_steps::LabelsOf("Nuova")) class_steps::TypeStep(h, label);
                     },
                     clickAbut, InsertAfter(lines[2], ClassLineOf("Nuova"))});
    // Casa is the last class, so its deletion takes out its own line and Mutuo's and renumbers
    // nothing. Deleting Banca would also change the class number of Mutuo, which this edit does
    // not describe.
    steps.push_back({"class deletion", [](Harness& h) { h.chooseClass("Casa"); },
                     [](Harness& h) {
                         h.dialogs.answer(Answer::Ok);
                         h.form().Dcla->trigger();
                     },
                     EraseLines({lines[2], lines[7]})});
    return steps;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// one it is named after. Each test builds its own TwoWindows, so no row depends on what another
// left behind.
class TwoInstancesTest : public QObject {
    Q_OBJECT
private slots:
    void recordSavedBesideAModification_data();
    void recordSavedBesideAModification();
    void recordDeletedByTheOtherIsNotModified_data();
    void recordDeletedByTheOtherIsNotModified();
    void entryKeepsItsClassWhenTheOtherAddsOne_data();
    void entryKeepsItsClassWhenTheOtherAddsOne();
    void classDeletedByTheOtherStopsAnEntryAbove();
    void classDeletedByTheOtherStopsAModificationAbove_data();
    void classDeletedByTheOtherStopsAModificationAbove();
    void passwordChangeUnderWayInTheOther_data();
    void passwordChangeUnderWayInTheOther();
    void changeAfterThePasswordChangedInTheOther_data();
    void changeAfterThePasswordChangedInTheOther();
};

void TwoInstancesTest::recordSavedBesideAModification_data() {
    QTest::addColumn<bool>("begunBefore");
    QTest::newRow("modification begun before the save") << true;
    QTest::newRow("modification begun after the save") << false;
}

void TwoInstancesTest::recordSavedBesideAModification() {
    QFETCH(bool, begunBefore);
    TwoWindows w;
    Show(w.b, "Doc.Personali", "Passaporto");
    if (begunBefore) BeginModification(w.b, 2);
    Add("Doc.Personali", "Nuovo")(w.a);
    if (!begunBefore) BeginModification(w.b, 2);
    SaveModification(w.b, QString("Prefettura"));

    // The modified record keeps its place and the added one comes last, whichever window wrote
    // first, so both rows expect the same file.
    StoreContent expected = entry_steps::WithValue(Sample(), kPassaporto, 2, "Prefettura");
    expected.records.push_back({1, NewRecordValues("Nuovo")});
    QVERIFY(w.file() == FileOf(expected));
    QVERIFY(!ErrorShown(w.a, 0));
    QVERIFY(!ErrorShown(w.b, 0));
    QCOMPARE(w.b.form().ALabel[2]->text(), QString("Prefettura"));
}

void TwoInstancesTest::recordDeletedByTheOtherIsNotModified_data() {
    QTest::addColumn<bool>("begunBefore");
    QTest::newRow("modification begun before the deletion") << true;
    QTest::newRow("modification begun after the deletion") << false;
}

void TwoInstancesTest::recordDeletedByTheOtherIsNotModified() {
    QFETCH(bool, begunBefore);
    TwoWindows w;
    Show(w.b, "Doc.Personali", "Patente");
    if (begunBefore) BeginModification(w.b, 3);
    Delete("Doc.Personali", "Patente")(w.a);
    const std::string deleted = FileOf(entry_steps::WithoutRecord(Sample(), kPatente));
    QVERIFY(w.file() == deleted);
    // Messages are counted after A's deletion, so that the refusal looked for is one raised by B's
    // next step.
    const std::size_t boxes = w.b.dialogs.shown.size();
    if (!begunBefore)
        BeginModification(w.b, 3);
    else
        SaveModification(w.b, QString("15/03/2001"));

    VERIFY_REFUSED_UNCHANGED(w.b, boxes, w.a.dataPath(), deleted);
    QVERIFY(w.b.form().Abut->isHidden());
    // A line number of -1 means that no field is being edited: the refused modification is closed
    // and cannot be saved again.
    QCOMPARE(w.b.form().fieldEdit.EditLineNo(), -1);
}

void TwoInstancesTest::entryKeepsItsClassWhenTheOtherAddsOne_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("classNo");
    QTest::newRow("a lower user class") << "Banca" << 3;
    QTest::newRow("the last user class") << "Casa" << 4;
}

// A's new class lands between two halves of B's entry, after four of the ten values. It pushes the
// record lines down by one but takes number 5, so the class B chose, 3 or 4, still means the same
// and the save must go through.
void TwoInstancesTest::entryKeepsItsClassWhenTheOtherAddsOne() {
    QFETCH(QString, className);
    QFETCH(int, classNo);
    TwoWindows w;
    const auto values = NewRecordValues("Nuovo");
    w.b.chooseClass(className);
    entry_steps::StartEntry(w.b);
    for (int i = 0; i < 4; ++i) entry_steps::TypeStep(w.b, values[i]);
    CreateClass("Nuova")(w.a);
    for (int i = 4; i < 10; ++i) entry_steps::TypeStep(w.b, values[i]);
    QTest::mouseClick(w.b.form().Abut, Qt::LeftButton);

    StoreContent expected = Sample();
    expected.classes.push_back(class_steps::UserClass("Nuova"));
    expected.records.push_back({classNo, values});
    QVERIFY(w.file() == FileOf(expected));
    QVERIFY(!ErrorShown(w.b, 0));
    QVERIFY(w.b.form().Cbox2->findText("Nuovo") >= 0);
}

void TwoInstancesTest::classDeletedByTheOtherStopsAnEntryAbove() {
    TwoWindows w;
    const auto values = NewRecordValues("Nuovo");
    w.b.chooseClass("Casa");
    entry_steps::StartEntry(w.b);
    for (const QString& value : values) entry_steps::TypeStep(w.b, value);
    DeleteClass("Banca")(w.a);
    const std::string deleted = FileOf(WithoutClass(Sample(), 3));
    const std::size_t boxes = w.b.dialogs.shown.size();
    QTest::mouseClick(w.b.form().Abut, Qt::LeftButton);

    // Casa is class 3 now: filed under 4 the record would belong to no class.
    VERIFY_REFUSED_UNCHANGED(w.b, boxes, w.a.dataPath(), deleted);
    // The refused entry stays open with its save button, so the typed values are not thrown away.
    QCOMPARE(w.b.form().Abut->text(), QString("SALVA"));
    QVERIFY(w.b.form().Cbox2->findText("Nuovo") < 0);
}

void TwoInstancesTest::classDeletedByTheOtherStopsAModificationAbove_data() {
    QTest::addColumn<bool>("begunBefore");
    QTest::newRow("modification begun before the deletion") << true;
    QTest::newRow("modification begun after the deletion") << false;
}

void TwoInstancesTest::classDeletedByTheOtherStopsAModificationAbove() {
    QFETCH(bool, begunBefore);
    TwoWindows w;
    Show(w.b, "Casa", "Mutuo");
    if (begunBefore) BeginModification(w.b, 1);
    DeleteClass("Banca")(w.a);
    const std::string deleted = FileOf(WithoutClass(Sample(), 3));
    QVERIFY(w.file() == deleted);
    const std::size_t boxes = w.b.dialogs.shown.size();
    if (!begunBefore)
        BeginModification(w.b, 1);
    else
        SaveModification(w.b, QString("Banca Tre"));

    VERIFY_REFUSED_UNCHANGED(w.b, boxes, w.a.dataPath(), deleted);
    QCOMPARE(w.b.form().fieldEdit.EditLineNo(), -1);
}

void TwoInstancesTest::passwordChangeUnderWayInTheOther_data() {
    QTest::addColumn<int>("step");
    const auto steps = Steps();
    // A row carries only the index of a step, and the test calls Steps again to fetch it, so the
    // list must come out in the same order on each call.
    for (int i = 0; i < static_cast<int>(steps.size()); ++i) QTest::newRow(qPrintable(steps[i].name)) << i;
}

// The data file stays in place while A's new password is typed twice: B's
// change goes through, and A's new header then goes in front of it.
void TwoInstancesTest::passwordChangeUnderWayInTheOther() {
    QFETCH(int, step);
    const Step s = Steps()[step];
    TwoWindows w;
    const std::string before = w.file();
    s.prepare(w.b);
    w.a.dialogs.answer(Answer::Ok);
    w.a.form().Ckey->trigger();
    // The first typing alone must leave the file untouched; the change is written after the second
    // one, further down.
    w.a.login("nuova");
    QVERIFY(w.file() == before);

    const std::size_t boxes = w.b.dialogs.shown.size();
    s.write(w.b);
    QVERIFY2(!ErrorShown(w.b, boxes), qPrintable(w.b.dialogs.last().text));
    const std::string edited = Rewritten(before, s.edit);
    QVERIFY(w.file() == edited);

    w.a.login("nuova");
    QVERIFY(w.a.form().session.Connected());
    // The new header is put on the file as B left it, not on the one A saw when the change began.
    // A rewrite from A's older content would lose B's edit and fail here.
    const std::string reheaded = Rewritten(edited, NewHeader(arcavo::HeaderLine("nuova", arcavo::kChangeTag)));
    QVERIFY(w.file() == reheaded);
    QVERIFY(!fs::exists(w.a.current() + "/Custa.Bak"));
}

void TwoInstancesTest::changeAfterThePasswordChangedInTheOther_data() { passwordChangeUnderWayInTheOther_data(); }

// B logged in with the password A has since changed: it writes nothing
// until it logs in with the new one, and then writes as before.
void TwoInstancesTest::changeAfterThePasswordChangedInTheOther() {
    QFETCH(int, step);
    const Step s = Steps()[step];
    TwoWindows w;
    // B is prepared under the old password, so the entry or selection is already in place when the
    // header changes under it.
    s.prepare(w.b);
    w.a.dialogs.answer(Answer::Ok);
    w.a.form().Ckey->trigger();
    w.a.login("nuova");
    w.a.login("nuova");
    QVERIFY(w.a.form().session.Connected());
    const std::string reheaded = w.file();

    const std::size_t boxes = w.b.dialogs.shown.size();
    s.write(w.b);
    VERIFY_REFUSED_UNCHANGED(w.b, boxes, w.a.dataPath(), reheaded);
    QVERIFY2(w.b.dialogs.last().text.contains("non \u00e8 pi\u00f9 l'archivio a cui hai avuto accesso"),
             qPrintable(w.b.dialogs.last().text));
    QTest::mouseClick(w.b.form().LockBut, Qt::LeftButton);
    w.b.login("nuova");
    QVERIFY(w.b.form().session.Connected());
    // The preparation is done again after the new login, since the step needs its class, record or
    // typed entry in the new session.
    s.prepare(w.b);
    // A fresh count keeps the earlier refusal from being taken for an error of this second
    // attempt.
    const std::size_t boxesAfter = w.b.dialogs.shown.size();
    s.write(w.b);
    QVERIFY2(!ErrorShown(w.b, boxesAfter), qPrintable(w.b.dialogs.last().text));
    QVERIFY(w.file() == Rewritten(reheaded, s.edit));
}

// The class is declared in a source file, so the moc output has to be included after it.
QTEST_MAIN(TwoInstancesTest)
#include "test_two_instances.moc"
