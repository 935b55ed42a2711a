// Adding a record: the offer, the steps of a card and of the grid, the place
// and colour of the text box, the save, its failure, and the cancel.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>

#include "records/record_entry.h"
#include "shell/titles.h"
#include "storage/cipher.h"
#include "storage/dataformat.h"
#include "tests/support/class_steps.h"
#include "tests/support/entry_steps.h"
#include "tests/support/harness.h"
#include "tests/support/named_stores.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/pictures_and_captions.h"

using entry_steps::StartEntry;
using entry_steps::TypeStep;

namespace {

// The store has the user class "Banca", which these tests expect as class 3, a card and a
// document. "Patente" is the one record in "Doc.Personali", and cancelWritesNothing counts on that
// when it expects a single entry in the list.
StoreContent Fixture() { return named_stores::WithBanca({named_stores::kVisa, named_stores::kPatente}); }

// Builds the line a save must append, by enciphering the values one by one and joining them with
// the class number. `values` needs at least kFieldCount entries, because at(i) does not allow an
// index past the end. The line end is not included; callers add "\r\n". Comparing whole lines
// works because Cifra gives the same result for the same value.
std::string LineOf(int classNo, const QStringList& values) {
    arcavo::Fields fields;
    for (int i = 0; i < arcavo::kFieldCount; ++i) fields[i] = arcavo::Cifra(Bytes(values.at(i)));
    return arcavo::RecordLine(classNo, fields);
}

// One value for each of the ten steps of the grid, in field order. The third is empty, so an entry
// typed from this list also shows that an empty value moves on to the next step. The first is the
// name looked for in Cbox2.
const QStringList kDocValues = {"Carta id.", "AB123", "", "Comune", "2031", "n1", "n2", "n3", "n4", "€ 10 di bollo"};

// Connects, chooses the class of documents and starts an entry there.
Form1& StartDocumentEntry(Harness& h) {
    Form1& f = entry_steps::StartInClass(h, Fixture(), "Doc.Personali");
    StartEntry(h);
    return f;
}

// Base is the palette role a QLineEdit fills its text area with, so this is the colour behind the
// typed text.
QColor Background(const QLineEdit* box) { return box->palette().color(QPalette::Base); }

}  // namespace

// QTest runs a slot once per row of the slot with the same name plus _data. The names and types
// given to QFETCH must match the columns added there. A test body makes its own Harness, so rows
// do not share a form or a data file.
class RecordEntryTest : public QObject {
    Q_OBJECT
private slots:
    void entryAppendsOneLine_data();
    void entryAppendsOneLine();
    void textBoxWidensForTheFreeTextAndHidesAtTheEnd_data();
    void textBoxWidensForTheFreeTextAndHidesAtTheEnd();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void offerIsGuarded_data();
    void offerIsGuarded();
    void longTextTurnsTheBoxYellow_data();
    void longTextTurnsTheBoxYellow();
    void failedAppendKeepsTheEntryForAnotherTry_data();
    void failedAppendKeepsTheEntryForAnotherTry();
    void unstorableValueDoesNotAdvance_data();
    void unstorableValueDoesNotAdvance();
};

// `prompts` and `typed` run by step, `stored` by field. They differ for a card, where the entry
// itself fills two of the ten fields.
void RecordEntryTest::entryAppendsOneLine_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("classNo");
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("stored");
    // The first six values go to fields 0 to 5. Field 6 holds "Pin", so "5678" from step 6 lands
    // in field 7; field 8 holds "Free", so the text from step 7 lands in field 9.
    QTest::newRow("card: eight steps, fixed tags as fields 6 and 8")
        << "Carte Credito" << 0 << QStringList{"Tipo Carta", "Emessa da",      "Nr.Carta", "Titolare",
                                               "Validità",   "Tel.Assistenza", "Nr. Pin",  "Free"}
        << QStringList{"Amex", "Banca Y", "3400 99", "Anna Bianchi", "01/07", "800 123", "5678", "è libera"}
        << QStringList{"Amex",    "Banca Y", "3400 99", "Anna Bianchi", "01/07",
                       "800 123", "Pin",     "5678",    "Free",         "è libera"};
    QTest::newRow("documents: ten steps, an empty value")
        << "Doc.Personali" << 1 << QStringList{"Nome Doc.", "Nr. Doc.", "Emesso da", "Emesso il", "Validità",
                                               "Nota 1",    "Nota 2",   "Nota 3",    "Nota 4",    "Free"}
        << kDocValues << kDocValues;
    // The prompts of a user class are its own labels followed by "Free". There must be nine
    // labels, as ten values are typed and a prompt is read for each.
    const auto labels = class_steps::LabelsOf("Banca");
    const QStringList userValues = {"Conto", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    QTest::newRow("user class") << "Banca" << 3 << QStringList(labels.begin(), labels.end()) + QStringList{"Free"}
                                << userValues << userValues;
}

// Walks through a whole entry and checks the file twice: unchanged after the last value, then
// longer by exactly one line after the click on SALVA. The captions of a card are compared from
// field 1 on, so mid(1) drops the name.
void RecordEntryTest::entryAppendsOneLine() {
    QFETCH(QString, className);
    QFETCH(int, classNo);
    QFETCH(QStringList, prompts);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, stored);
    Harness h;
    Form1& f = entry_steps::StartInClass(h, Fixture(), className);
    const std::string before = FileBytes(h.dataPath());
    StartEntry(h);
    QCOMPARE(f.Abut->text(), QString("AVANTI"));
    for (qsizetype i = 0; i < typed.size(); ++i) {
        // The prompt has to be read before TypeStep, which moves the entry on to the next one.
        QCOMPARE(f.QLabel->text(), prompts.at(i));
        TypeStep(h, typed.at(i));
    }
    QCOMPARE(f.Abut->text(), QString("SALVA"));
    QCOMPARE(f.QLabel->text(), QString());
    QVERIFY(f.Addbox->isHidden());
    // The values show in plain text while the entry goes on.
    if (classNo == 0)
        QCOMPARE(pictures_and_captions::Captions(f.CLabel, 1), stored.mid(1));
    else
        QCOMPARE(pictures_and_captions::Captions(f.ALabel), stored);
    // With all values given, the file is still as it was: writing waits for the click below.
    QCOMPARE(FileBytes(h.dataPath()), before);

    QTest::mouseClick(f.Abut, Qt::LeftButton);
    // Comparing the whole file shows that the earlier bytes stayed in place and that nothing but
    // this line was added.
    QCOMPARE(FileBytes(h.dataPath()), before + LineOf(classNo, stored) + "\r\n");
    QVERIFY(f.Cbox2->findText(stored.at(0)) >= 0);
    // After a save the form is back at rest: button and check box hidden, the caption reset for
    // the next entry, and -1 as the class number, meaning that no entry is under way.
    QVERIFY(f.Abut->isHidden());
    QVERIFY(f.Check1->isHidden());
    QCOMPARE(f.Abut->text(), QString("NUOVO"));
    QCOMPARE(f.recordEntry.EntryClassNo(), -1);
    QVERIFY(h.dialogs.shown.empty());
}

// The free text is the last step: the eighth for a card, the tenth for the grid. The first number
// is therefore one less than the second.
void RecordEntryTest::textBoxWidensForTheFreeTextAndHidesAtTheEnd_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("stepsBeforeFreeText");
    QTest::addColumn<int>("steps");
    QTest::newRow("card") << "Carte Credito" << 7 << 8;
    QTest::newRow("grid") << "Doc.Personali" << 9 << 10;
}

void RecordEntryTest::textBoxWidensForTheFreeTextAndHidesAtTheEnd() {
    QFETCH(QString, className);
    QFETCH(int, stepsBeforeFreeText);
    QFETCH(int, steps);
    Harness h;
    Form1& f = entry_steps::StartInClass(h, Fixture(), className);
    StartEntry(h);
    // Stops one step short of the change. For a card this types six values, so the box is checked
    // at the seventh step while still narrow, and the next TypeStep brings up the free text.
    for (int i = 0; i < stepsBeforeFreeText - 1; ++i) TypeStep(h, "x");
    QCOMPARE(TwipLeft(f.Addbox), 1455);
    QCOMPARE(TwipWidth(f.Addbox), 2475);
    TypeStep(h, "x");
    // The box grows to the left and its right edge stays put: 1455 + 2475 and 675 + 3255 both give
    // 3930 twips.
    QCOMPARE(TwipLeft(f.Addbox), 675);
    QCOMPARE(TwipWidth(f.Addbox), 3255);
    QCOMPARE(TwipTop(f.Addbox), 300);
    QVERIFY(!f.Addbox->isHidden());
    QCOMPARE(f.QLabel->text(), QString("Free"));
    for (int i = stepsBeforeFreeText; i < steps; ++i) TypeStep(h, "x");
    QVERIFY(f.Addbox->isHidden());
    QCOMPARE(f.Abut->text(), QString("SALVA"));
    QCOMPARE(f.QLabel->text(), QString());
}

// The rows cancel at four stages. In the last one all ten values are in and the button is ready to
// save, but it has not been clicked.
void RecordEntryTest::cancelWritesNothing_data() {
    QTest::addColumn<bool>("started");
    QTest::addColumn<int>("steps");
    QTest::newRow("open, not started") << false << 0;
    QTest::newRow("started") << true << 0;
    QTest::newRow("after four values") << true << 4;
    QTest::newRow("complete") << true << 10;
}

void RecordEntryTest::cancelWritesNothing() {
    QFETCH(bool, started);
    QFETCH(int, steps);
    Harness h;
    Form1& f = entry_steps::StartInClass(h, Fixture(), "Doc.Personali");
    const std::string before = FileBytes(h.dataPath());
    // The offer is opened by hand here, since StartEntry would also start the entry and the first
    // row has to cancel before that.
    f.Arec->trigger();
    // The first click ticks the box and brings up the button; the second one, further down, clears
    // the tick and cancels.
    class_steps::ClickCheckBox(f.Check1);
    QVERIFY(!f.Abut->isHidden());
    if (started) QTest::mouseClick(f.Abut, Qt::LeftButton);
    for (int i = 0; i < steps; ++i) TypeStep(h, kDocValues.at(i));

    class_steps::ClickCheckBox(f.Check1);
    QCOMPARE(FileBytes(h.dataPath()), before);
    QVERIFY(f.Abut->isHidden());
    QVERIFY(f.Addbox->isHidden());
    QVERIFY(f.Check1->isHidden());
    QVERIFY(!f.Check1->isChecked());
    QCOMPARE(f.Abut->text(), QString("NUOVO"));
    QCOMPARE(f.QLabel->text(), QString());
    QCOMPARE(f.recordEntry.StepNo(), 0);
    QCOMPARE(f.recordEntry.EntryClassNo(), -1);
    // All fields must be empty again, so that no value of the cancelled entry stays behind for the
    // next one.
    QVERIFY(std::all_of(f.recordEntry.NewData().begin(), f.recordEntry.NewData().end(),
                        [](const auto& v) { return v.empty(); }));
    QVERIFY(f.ALabel[0]->isHidden());
    // The one entry is the fixture's own document; the cancelled name did not join the list.
    QCOMPARE(f.Cbox2->count(), 1);
}

// A new record is offered when a class is chosen and no record is selected. Of the three refusals,
// just the missing class brings a message; the other two are silent.
void RecordEntryTest::offerIsGuarded_data() {
    QTest::addColumn<bool>("connect");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("recordName");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("warned");
    QTest::newRow("class chosen") << true << "Doc.Personali"
                                  << "" << true << false;
    QTest::newRow("record selected") << true << "Doc.Personali"
                                     << "Patente" << false << false;
    QTest::newRow("no class chosen") << true << ""
                                     << "" << false << true;
    QTest::newRow("not connected") << false << ""
                                   << "" << false << false;
}

void RecordEntryTest::offerIsGuarded() {
    QFETCH(bool, connect);
    QFETCH(QString, className);
    QFETCH(QString, recordName);
    QFETCH(bool, offered);
    QFETCH(bool, warned);
    Harness h;
    h.writeStore(Fixture());
    Form1& f = h.start();
    if (connect) h.login("segreto");
    if (!className.isEmpty()) h.chooseClass(className);
    if (!recordName.isEmpty()) h.chooseRecord(recordName);
    // Counted just before the trigger, so that messages from the steps above do not affect the
    // result.
    const std::size_t boxes = h.dialogs.shown.size();
    f.Arec->trigger();
    QCOMPARE(!f.Check1->isHidden(), offered);
    QCOMPARE(h.dialogs.shown.size(), boxes + (warned ? 1 : 0));
    if (warned) {
        const Message& box = h.dialogs.last();
        // The outer parentheses keep the commas inside the braces from splitting the arguments of
        // the QCOMPARE macro.
        QCOMPARE(box, (Message{QString("Prima scegli la Classe\r\ndi documenti desiderata"), QString(title::kNewRecord),
                               Icon::Warning, Buttons::Ok}));
    }
}

// The limit depends on the width of the box: 53 characters still fit the narrow one and 69 the
// wide one, and one more turns it yellow. Nine empty steps lead to the free text, where the box is
// wide.
void RecordEntryTest::longTextTurnsTheBoxYellow_data() {
    QTest::addColumn<int>("emptySteps");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("yellow");
    QTest::newRow("narrow, 53") << 0 << 53 << false;
    QTest::newRow("narrow, 54") << 0 << 54 << true;
    QTest::newRow("wide, 69") << 9 << 69 << false;
    QTest::newRow("wide, 70") << 9 << 70 << true;
}

void RecordEntryTest::longTextTurnsTheBoxYellow() {
    QFETCH(int, emptySteps);
    QFETCH(int, length);
    QFETCH(bool, yellow);
    Harness h;
    Form1& f = StartDocumentEntry(h);
    for (int i = 0; i < emptySteps; ++i) TypeStep(h, "");
    Harness::type(f.Addbox, QString(length, 'a'));
    QCOMPARE(Background(f.Addbox), yellow ? QColor(255, 255, 0) : QColor(255, 255, 255));
    // Shortening leaves the warning; the next click on the button ends it.
    f.Addbox->setText("a");
    QCOMPARE(Background(f.Addbox), yellow ? QColor(255, 255, 0) : QColor(255, 255, 255));
    QTest::mouseClick(f.Abut, Qt::LeftButton);
    QCOMPARE(Background(f.Addbox), QColor(255, 255, 255));
}

// Three ways to make the append fail, each with its own first line in the message.
void RecordEntryTest::failedAppendKeepsTheEntryForAnotherTry_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("shown");
    QTest::newRow("read-only file") << "read-only"
                                    << "Errore manca il permesso";
    QTest::newRow("file taken away") << "removed"
                                     << "Errore il file non si trova pi\u00f9 al suo posto";
    QTest::newRow("a folder in its place") << "folder"
                                           << "Errore al suo posto c'\u00e8 una cartella";
}

void RecordEntryTest::failedAppendKeepsTheEntryForAnotherTry() {
    QFETCH(QString, how);
    QFETCH(QString, shown);
    const bool readOnly = how == "read-only";
    // A superuser may write to a read-only file, so the append would not fail there. When the
    // helper returns true, this row is finished here.
    if (readOnly && ordinary_user::RanAsOrdinaryUser()) return;
    Harness h;
    Form1& f = StartDocumentEntry(h);
    for (const QString& value : kDocValues) TypeStep(h, value);
    // Kept for two uses: to put the file back after the failure, and to compare it after the
    // second save.
    const std::string before = FileBytes(h.dataPath());
    namespace fs = std::filesystem;
    if (readOnly) {
        // permissions() replaces the whole set by default, so this also takes away the right to
        // write.
        fs::permissions(h.dataPath(), fs::perms::owner_read);
    } else {
        fs::remove(h.dataPath());
        if (how == "folder") fs::create_directory(h.dataPath());
    }

    QTest::mouseClick(f.Abut, Qt::LeftButton);
    const Message& box = h.dialogs.last();
    QCOMPARE(box,
             (Message{shown + "\r\nIl record non \u00e8 stato salvato.", title::kError, Icon::Error, Buttons::Ok}));
    // The name must not join the list before its line is in the file. The caption, the button and
    // the enciphered values stay as they were, which is what makes a second try possible.
    QCOMPARE(f.Cbox2->findText(kDocValues.at(0)), -1);
    QCOMPARE(f.Abut->text(), QString("SALVA"));
    QVERIFY(!f.Abut->isHidden());
    QCOMPARE(f.recordEntry.NewData()[0], arcavo::Cifra(Bytes(kDocValues.at(0))));

    if (readOnly) {
        fs::permissions(h.dataPath(), fs::perms::owner_read | fs::perms::owner_write);
    } else {
        // remove() also deletes an empty folder, and it just returns false when nothing is there,
        // so one call serves both rows.
        fs::remove(h.dataPath());
        WriteBytes(h.dataPath(), before);
    }
    // Nothing is typed again: the second click saves the values kept from the first. Exactly one
    // new line shows that the failed try left no part of a line behind.
    QTest::mouseClick(f.Abut, Qt::LeftButton);
    QCOMPARE(FileBytes(h.dataPath()), before + LineOf(1, kDocValues) + "\r\n");
    QVERIFY(f.Cbox2->findText(kDocValues.at(0)) >= 0);
    QVERIFY(f.Abut->isHidden());
}

void RecordEntryTest::unstorableValueDoesNotAdvance_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("euro sign") << "€ 5" << true;
    QTest::newRow("check mark") << "ok ✓" << false;
    // The literal is split because a hex escape takes in all hex digits that follow, and "b" is
    // one of them: "\x01b" would be a single escape.
    QTest::newRow("control character") << "a\x01"
                                          "b"
                                       << false;
    // One ÿ and 59 letters make up the 60 characters.
    QTest::newRow("ÿ at the head of 60 characters") << "ÿ" + QString(59, 'a') << false;
}

void RecordEntryTest::unstorableValueDoesNotAdvance() {
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    Harness h;
    Form1& f = StartDocumentEntry(h);
    // setText puts the value in whole, so the control character needs no key press to reach the
    // box.
    f.Addbox->setText(value);
    QTest::mouseClick(f.Abut, Qt::LeftButton);
    if (accepted) {
        QVERIFY(h.dialogs.shown.empty());
        QCOMPARE(f.recordEntry.StepNo(), 1);
        // An accepted value is held enciphered in the entry, while the label shows it in plain
        // text.
        QCOMPARE(f.recordEntry.NewData()[0], arcavo::Cifra(Bytes(value)));
        QCOMPARE(f.ALabel[0]->text(), value);
        return;
    }
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.last().title, QString(title::kInvalidText));
    QCOMPARE(h.dialogs.last().icon, Icon::Warning);
    // A refusal leaves the entry at the same step with the same prompt and stores nothing. The
    // text stays in the box, so the user can correct it.
    QCOMPARE(f.recordEntry.StepNo(), 0);
    QCOMPARE(f.QLabel->text(), QString("Nome Doc."));
    QCOMPARE(f.Abut->text(), QString("AVANTI"));
    QVERIFY(f.recordEntry.NewData()[0].empty());
    QCOMPARE(f.ALabel[0]->text(), QString());
    QCOMPARE(f.Addbox->text(), value);
}

// Supplies main() with the application object that widgets need. The .moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(RecordEntryTest)
#include "test_record_entry.moc"
