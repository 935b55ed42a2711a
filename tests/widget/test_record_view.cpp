// Choosing a record: which line is found, and where its fields are shown.
#include <QComboBox>
#include <QTest>

#include <filesystem>

#include "classes/catalogue.h"
#include "records/record_view.h"
#include "storage/cipher.h"
#include "storage/dataformat.h"
#include "tests/support/entry_steps.h"
#include "tests/support/harness.h"
#include "tests/support/pictures_and_captions.h"
#include "tests/support/start_steps.h"

using entry_steps::ShowRecord;
using entry_steps::StartInClass;
using pictures_and_captions::Captions;
using start_steps::StartConnectedOnLines;

namespace {

// Classes interleaved, names repeated across and within classes, and a
// one-letter name whose enciphered letter opens an earlier line's name.
// Lines: 0 header, 1 the class "Conti", 2 on the records below in order.
StoreContent Store() {
    // The two Visa records are in different classes, and the two Conto records are in the same
    // one. The tests use line numbers from this order, such as 4 for the Visa card, so moving or
    // adding a record here means changing the expected numbers too.
    StoreContent content;
    content.classes = {
        {"Conti", {"Banca", "IBAN", "Filiale", "Nota 1", "Nota 2", "Nota 3", "Nota 4", "Nota 5", "Nota 6"}}};
    content.records = {
        {1, {"Visa", "Doc uno", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9"}},  // line 2
        {3, {"KZ", "K", "z2", "z3", "z4", "z5", "z6", "z7", "z8", "z9"}},          // line 3
        {0,
         {"Visa", "Banca Uno", "1234 5678 9012", "Mario Rossi", "Validità 12/2027 €", "800 123 456", "Pin", "4321",
          "nascosto", "limite 1500 €"}},                                          // line 4
        {3, {"Conto", "primo", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}},  // line 5
        {0,
         {"Amex", "Banca Due", "3759 876543", "Anna Bianchi", "03/2026", "", "Pin", "9876", "altro",
          "note"}},                                                                 // line 6
        {3, {"K", "kappa", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"}},        // line 7
        {3, {"Conto", "secondo", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"}},  // line 8
    };
    return content;
}

// Takes fields that are already enciphered, so a caller can slip in a damaged one. RS closes each
// field, the last included: two fields a and b give the class character, a, RS, b, RS. No line
// ending is added.
std::string Line(int classNo, std::initializer_list<std::string> enciphered) {
    std::string line(1, arcavo::ClassChar(classNo));
    for (const auto& field : enciphered) line += field + arcavo::RS;
    return line;
}

// "abc" enciphered with its last byte below that position's shift: only
// "ab" can be read back.
std::string BrokenField() {
    // Changing the last byte keeps the field's length, so the first two bytes still decipher and
    // the failure comes at the third.
    std::string field = arcavo::Cifra("abc");
    field.back() = '\x03';
    return field;
}

}  // namespace

// Each test builds its own Harness and starts the form on a data file holding the Store() lines or
// a variation of them. It then chooses a class and a record as a user would, and compares the
// labels with what recordView reports: the record last found (RecLine, RecLineNo), where the
// search stopped (SearchLineNo) and whether a record is in view.
class RecordViewTest : public QObject {
    Q_OBJECT
private slots:
    void cardShowsItsFieldsOnTheCard_data();
    void cardShowsItsFieldsOnTheCard();
    void gridShowsTheFirstLineOfTheChosenName_data();
    void gridShowsTheFirstLineOfTheChosenName();
    void pinIsHiddenAfterEveryCardChoice();
    void lookUpThatFindsNothingKeepsTheLastRecord_data();
    void lookUpThatFindsNothingKeepsTheLastRecord();
    void notConnectedShowsNothing_data();
    void notConnectedShowsNothing();
    void shortLineLeavesTheEarlierValues();
    void undecipherableFieldShowsWhatCouldBeRead_data();
    void undecipherableFieldShowsWhatCouldBeRead();
};

// Field n of a card belongs on CLabel(n), with two exceptions in the text: field 5 gets "Ph." in
// front, and label 8 reads "Free" whatever the field holds ("nascosto" and "altro" here). Field 0,
// the name, is not among the captions.
void RecordViewTest::cardShowsItsFieldsOnTheCard_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<long long>("lineNo");
    QTest::addColumn<QStringList>("captions");  // CLabel(1) to CLabel(9)
    // The Visa of class 1, earlier in the file, is not the card.
    QTest::newRow("Visa") << "Visa" << 4LL << QStringList{"Banca Uno",      "1234 5678 9012",
                                                          "Mario Rossi",    "Validità 12/2027 €",
                                                          "Ph.800 123 456", "Pin",
                                                          "4321",           "Free",
                                                          "limite 1500 €"};
    // An empty field 5 still shows the bare "Ph." prefix.
    QTest::newRow("empty telephone") << "Amex" << 6LL
                                     << QStringList{"Banca Due", "3759 876543", "Anna Bianchi", "03/2026", "Ph.",
                                                    "Pin",       "9876",        "Free",         "note"};
}

void RecordViewTest::cardShowsItsFieldsOnTheCard() {
    QFETCH(QString, name);
    QFETCH(long long, lineNo);
    QFETCH(QStringList, captions);
    Harness h;
    Form1& f = ShowRecord(h, Store(), "Carte Credito", name);

    QCOMPARE(Captions(f.CLabel, 1), captions);
    // Label 7 holds the PIN: its text is filled in, as the captions above show, but the label
    // itself stays hidden.
    for (int n = 1; n <= 9; ++n) QCOMPARE(f.CLabel[n]->isVisible(), n != 7);
    QVERIFY(!f.CLabel[0]->isVisible());
    QCOMPARE(f.recordView.RecLineNo(), lineNo);
    QCOMPARE(f.recordView.SearchLineNo(), lineNo);
    // StoreLines gives the file's lines in order from 0, so the line number serves directly as the
    // index.
    QCOMPARE(f.recordView.RecLine(), StoreLines(Store())[std::size_t(lineNo)]);
    QCOMPARE(f.catalogue.RecNo(), f.Cbox2->findText(name));
    QVERIFY(f.recordView.RecordInView());
}

// In the grid the name is shown too, so the captions start at label 0 and there are ten of them,
// against nine for a card.
void RecordViewTest::gridShowsTheFirstLineOfTheChosenName_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("name");
    QTest::addColumn<long long>("lineNo");
    QTest::addColumn<QStringList>("captions");  // ALabel(0) to ALabel(9)
    QTest::newRow("not the card of the same name")
        << "Doc.Personali"
        << "Visa" << 2LL << QStringList{"Visa", "Doc uno", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9"};
    QTest::newRow("one letter, not the line it opens")
        << "Conti"
        << "K" << 7LL << QStringList{"K", "kappa", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"};
    QTest::newRow("the longer name") << "Conti"
                                     << "KZ" << 3LL
                                     << QStringList{"KZ", "K", "z2", "z3", "z4", "z5", "z6", "z7", "z8", "z9"};
    QTest::newRow("first of two of one name")
        << "Conti"
        << "Conto" << 5LL << QStringList{"Conto", "primo", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"};
}

void RecordViewTest::gridShowsTheFirstLineOfTheChosenName() {
    QFETCH(QString, className);
    QFETCH(QString, name);
    QFETCH(long long, lineNo);
    QFETCH(QStringList, captions);
    Harness h;
    Form1& f = ShowRecord(h, Store(), className, name);

    QCOMPARE(Captions(f.ALabel), captions);
    for (int n = 0; n <= 9; ++n) QVERIFY(f.ALabel[n]->isVisible());
    QCOMPARE(f.recordView.RecLineNo(), lineNo);
    QCOMPARE(f.recordView.SearchLineNo(), lineNo);
    QCOMPARE(f.recordView.RecLine(), StoreLines(Store())[std::size_t(lineNo)]);
    QVERIFY(f.recordView.RecordInView());
}

void RecordViewTest::pinIsHiddenAfterEveryCardChoice() {
    Harness h;
    Form1& f = ShowRecord(h, Store(), "Carte Credito", "Visa");
    // Without this the label would already be hidden, and the check below would pass even if
    // choosing a card did nothing to it.
    f.CLabel[7]->setVisible(true);  // as "Pin" leaves it
    h.chooseRecord("Amex");
    QVERIFY(!f.CLabel[7]->isVisible());
    QCOMPARE(f.CLabel[7]->text(), QString("9876"));
}

void RecordViewTest::lookUpThatFindsNothingKeepsTheLastRecord_data() {
    QTest::addColumn<bool>("fileGone");
    QTest::addColumn<long long>("searchLineNo");
    // Without the card's line the file ends at line 7.
    QTest::newRow("record no longer in the file") << false << 7LL;
    // No line could be read at all, hence -1. This differs from the 0 that
    // notConnectedShowsNothing expects when no search is made.
    QTest::newRow("file no longer there") << true << -1LL;
}

// A failed search moves SearchLineNo but leaves RecLine and RecLineNo at the last record found.
// RecordInView is therefore what tells whether those two describe the present choice.
void RecordViewTest::lookUpThatFindsNothingKeepsTheLastRecord() {
    QFETCH(bool, fileGone);
    QFETCH(long long, searchLineNo);
    Harness h;
    Form1& f = ShowRecord(h, Store(), "Carte Credito", "Visa");
    std::vector<std::string> lines = StoreLines(Store());
    // Copied before the line is erased, because RecLine is expected to hold it still after the
    // failed search.
    const std::string cardLine = lines[4];
    lines.erase(lines.begin() + 4);
    if (fileGone)
        std::filesystem::remove(h.dataPath());
    else
        WriteBytes(h.dataPath(), JoinLines(lines));

    h.chooseRecord("Visa");
    QVERIFY(!f.recordView.RecordInView());
    QCOMPARE(f.recordView.SearchLineNo(), searchLineNo);
    QCOMPARE(f.recordView.RecLine(), cardLine);
    QCOMPARE(f.recordView.RecLineNo(), 4LL);
    // The earlier card's PIN does not come into view with the empty choice.
    QVERIFY(!f.CLabel[7]->isVisible());
}

void RecordViewTest::notConnectedShowsNothing_data() {
    QTest::addColumn<bool>("locked");
    QTest::newRow("locked") << true;
    QTest::newRow("a key typed in the password box") << false;
}

// Both rows leave the class and its list of names in place but end the connection: one with the
// lock button, the other with a key press that alters the text of LogLabel.
void RecordViewTest::notConnectedShowsNothing() {
    QFETCH(bool, locked);
    Harness h;
    Form1& f = StartInClass(h, Store(), "Doc.Personali");
    if (locked)
        QTest::mouseClick(f.LockBut, Qt::LeftButton);
    else
        Harness::type(f.LogBox, "x");
    // Checks the starting condition: if the form were still connected, the checks below would be
    // testing another case.
    QVERIFY(f.LogLabel->text() != "Connesso");
    h.chooseRecord("Visa");
    // Ten null strings, which compare equal to the empty texts of labels that have not been
    // filled.
    QCOMPARE(Captions(f.ALabel), QStringList(10));
    QVERIFY(!f.recordView.RecordInView());
    QCOMPARE(f.recordView.SearchLineNo(), 0LL);
    QCOMPARE(f.recordView.RecLine(), std::string());
}

void RecordViewTest::shortLineLeavesTheEarlierValues() {
    Harness h;
    std::vector<std::string> lines = StoreLines(Store());
    lines.push_back(Line(3, {arcavo::Cifra("Corto"), arcavo::Cifra("uno"), arcavo::Cifra("due")}));
    Form1& f = StartConnectedOnLines(h, lines);
    h.chooseClass("Conti");
    // Chosen first to fill the ten labels. "Corto" then overwrites labels 0 to 2, and "c3" to "c9"
    // remain from this record.
    h.chooseRecord("Conto");
    h.chooseRecord("Corto");
    QCOMPARE(Captions(f.ALabel), QStringList({"Corto", "uno", "due", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}));
    QCOMPARE(f.recordView.RecLineNo(), 9LL);
}

void RecordViewTest::undecipherableFieldShowsWhatCouldBeRead_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("classNo");
    QTest::addColumn<bool>("card");
    QTest::newRow("card") << "Carte Credito" << 0 << true;
    QTest::newRow("grid") << "Conti" << 3 << false;
}

void RecordViewTest::undecipherableFieldShowsWhatCouldBeRead() {
    QFETCH(QString, className);
    QFETCH(int, classNo);
    QFETCH(bool, card);
    Harness h;
    std::vector<std::string> lines = StoreLines(Store());
    // The third field is the damaged one. The empty fields bring the total to ten, so that the
    // line is not also a short one, and "tre" after the damage shows that reading goes on with the
    // next field.
    lines.push_back(Line(classNo, {arcavo::Cifra("Rotto"), arcavo::Cifra("uno"), BrokenField(), arcavo::Cifra("tre"),
                                   "", "", "", "", "", ""}));
    Form1& f = StartConnectedOnLines(h, lines);
    h.chooseClass(className);
    h.chooseRecord("Rotto");
    const auto& labels = card ? f.CLabel : f.ALabel;
    // These indexes serve both kinds of record, since fields 1 to 3 go to the labels of the same
    // number on the card and in the grid.
    QCOMPARE(labels[1]->text(), QString("uno"));
    QCOMPARE(labels[2]->text(), QString("ab"));
    QCOMPARE(labels[3]->text(), QString("tre"));
    QVERIFY(f.recordView.RecordInView());
}

QTEST_MAIN(RecordViewTest)
#include "test_record_view.moc"
