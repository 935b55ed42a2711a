// The class catalogue: what the start-up loads into the class list and the
// templates, what choosing a class lays out, and which records it lists.
#include <QComboBox>
#include <QTest>

#include "classes/catalogue.h"
#include "storage/dataformat.h"
#include "tests/support/class_steps.h"
#include "tests/support/harness.h"

using namespace class_steps;

namespace {

// The place of a name in this list is its class number: 0, 1 and 2 here, so the first class line
// of a store gets 3 and the next 4. The records in the tests below refer to classes by these
// numbers.
const QStringList kBuiltinNames = {"Carte Credito", "Doc.Personali", "Fotografie"};

StoreContent::Record Record(int classNo, const QString& name) { return {classNo, {name, "v1", "v2"}}; }

// Builds the expected bytes of a template: the separator stands between the parts, not before the
// first or after the last, and an empty part still gets its separator.
std::string Joined(const QStringList& parts) {
    std::string text;
    for (qsizetype i = 0; i < parts.size(); ++i) text += (i ? std::string(1, arcavo::RS) : "") + Bytes(parts[i]);
    return text;
}

}  // namespace

// Each test builds its own Harness and writes the store before start(), because the class list and
// the templates compared here come from what the start-up reads.
class CatalogueTest : public QObject {
    Q_OBJECT
private slots:
    void headerOnlyFileGivesTheBuiltinClasses();
    void classLinesFollowTheBuiltinClasses();
    void templatesKeepTheLabelsWithoutTheName();
    void choosingABuiltinClassLaysOutItsView_data();
    void choosingABuiltinClassLaysOutItsView();
    void recordListHoldsTheChosenClassInOrder();
    void classLineWithARecordLikeFirstByteIsLoaded();
    void classLinesPastTheSeventhArePassedOver();
};

void CatalogueTest::headerOnlyFileGivesTheBuiltinClasses() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    QCOMPARE(Entries(f.Cbox1), kBuiltinNames);
    // Loading the list chooses no class.
    QCOMPARE(f.Cbox1->currentText(), QString());
    // Numbers 3 to 9 are the seven places for classes from the file; with a header alone they stay
    // empty.
    for (int c = 3; c < 10; ++c) QVERIFY(f.catalogue.Templates()[c].empty());
}

void CatalogueTest::classLinesFollowTheBuiltinClasses() {
    Harness h;
    h.writeStore({.classes = {UserClass("Banca"), UserClass("Auto")}, .records = {}});
    Form1& f = h.start();
    QCOMPARE(Entries(f.Cbox1), kBuiltinNames + QStringList({"Banca", "Auto"}));
    QCOMPARE(f.catalogue.Templates()[3], LabelsPart(LabelsOf("Banca")));
    QCOMPARE(f.catalogue.Templates()[4], LabelsPart(LabelsOf("Auto")));

    h.chooseClass("Auto");
    // "Auto" is the second class line: three built-in classes plus index 1 gives number 4, which
    // is also the index of its template above.
    QCOMPARE(f.catalogue.ClassNo(), 4);
    for (int n = 0; n < 9; ++n) QCOMPARE(f.BLabel[n]->text(), LabelsOf("Auto")[n]);
    // The class supplies nine labels, 0 to 8; the tenth field reads "Free", as it does in the
    // built-in classes.
    QCOMPARE(f.BLabel[9]->text(), QString("Free"));
}

void CatalogueTest::templatesKeepTheLabelsWithoutTheName() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    QCOMPARE(f.catalogue.Templates()[0], Joined({"Tipo Carta", "Emessa da", "Nr.Carta", "Titolare", "Validità",
                                                 "Tel.Assistenza", "Premi AVANTI", "Nr. Pin", "Premi AVANTI", "Free"}));
}

void CatalogueTest::choosingABuiltinClassLaysOutItsView_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("fieldNames");
    QTest::addColumn<bool>("card");
    QTest::newRow("Carte Credito") << "Carte Credito"
                                   << QStringList({"Tipo Carta", "Emessa da", "Nr.Carta", "Titolare", "Validità",
                                                   "Tel.Assistenza", "Premi AVANTI", "Nr. Pin", "Premi AVANTI", "Free"})
                                   << true;
    QTest::newRow("Doc.Personali") << "Doc.Personali"
                                   << QStringList({"Nome Doc.", "Nr. Doc.", "Emesso da", "Emesso il", "Validità",
                                                   "Nota 1", "Nota 2", "Nota 3", "Nota 4", "Free"})
                                   << false;
    QTest::newRow("Fotografie") << "Fotografie"
                                << QStringList({"Titolo foto", "Data Scatto", "Luogo scatto", "Fotocamera", "Fuoco",
                                                "Esposizione", "Ora scatto", "Altre Inf.", "Nota 1", "Free"})
                                << false;
}

void CatalogueTest::choosingABuiltinClassLaysOutItsView() {
    QFETCH(QString, name);
    QFETCH(QStringList, fieldNames);
    QFETCH(bool, card);
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    h.chooseClass(name);
    for (int n = 0; n < 10; ++n) QCOMPARE(f.catalogue.FieldNames()[n], fieldNames[n]);
    QCOMPARE(f.catalogue.FieldNames()[10], QString());
    QCOMPARE(TwipLeft(f.Frame1), card ? 250 : 4740);
    // The card class hides both sets of labels, so their texts are compared only for the two
    // classes that show them.
    for (int n = 0; n < 10; ++n) {
        QCOMPARE(f.BLabel[n]->isVisible(), !card);
        QCOMPARE(f.ALabel[n]->isVisible(), !card);
        if (!card) QCOMPARE(f.BLabel[n]->text(), fieldNames[n]);
    }
    QCOMPARE(f.CLabel[9]->isVisible(), card);
    QVERIFY(!f.CLabel[0]->isVisible());
}

void CatalogueTest::recordListHoldsTheChosenClassInOrder() {
    Harness h;
    h.writeStore({.classes = {UserClass("Banca"), UserClass("Vuota")},
                  .records = {Record(1, "Zeta"), Record(0, "Visa"), Record(1, "alfa"), Record(3, "Conto"),
                              Record(2, "Mare"), Record(1, "Beta")}});
    Form1& f = h.start();
    h.chooseClass("Doc.Personali");
    // Three of the six records carry number 1. The order ignores case: a plain byte comparison
    // would put "alfa" after "Zeta".
    QCOMPARE(Entries(f.Cbox2), QStringList({"alfa", "Beta", "Zeta"}));
    h.chooseClass("Banca");
    QCOMPARE(Entries(f.Cbox2), QStringList({"Conto"}));
    // Number 4 has no records, so the list must also lose the "Conto" left from the class chosen
    // before.
    h.chooseClass("Vuota");
    QCOMPARE(f.Cbox2->count(), 0);
}

// A class template of 41 bytes whose name begins with "A" enciphers to a
// first byte of 92, the class character of "Fotografie".
void CatalogueTest::classLineWithARecordLikeFirstByteIsLoaded() {
    // The length of these labels matters, since the shift depends on the length of the whole
    // template: "A" is 65 and has to move by 27 to reach 92. Changing a label can break that.
    const StoreContent::UserClass agenda{"Agenda", {"Via", "Citta", "Cap", "Tel", "Fax", "Mail", "", "", ""}};
    const StoreContent content{.classes = {agenda, UserClass("Banca")},
                               .records = {Record(2, "Mare"), Record(3, "Casa"), Record(4, "Conto")}};
    // Index 1 is the first line after the header. This checks the premise of the test: with
    // another first byte the rest could pass without touching the case in question.
    QCOMPARE(int(static_cast<unsigned char>(StoreLines(content)[1].front())), 92);
    Harness h;
    h.writeStore(content);
    Form1& f = h.start();
    QCOMPARE(Entries(f.Cbox1), kBuiltinNames + QStringList({"Agenda", "Banca"}));
    h.chooseClass("Agenda");
    QCOMPARE(f.BLabel[1]->text(), QString("Citta"));
    // Were the "Agenda" line taken for a record, "Banca" would move up to number 3 and show "Casa"
    // instead of "Conto".
    QCOMPARE(Entries(f.Cbox2), QStringList({"Casa"}));
    h.chooseClass("Banca");
    QCOMPARE(Entries(f.Cbox2), QStringList({"Conto"}));
    h.chooseClass("Fotografie");
    QCOMPARE(Entries(f.Cbox2), QStringList({"Mare"}));
}

void CatalogueTest::classLinesPastTheSeventhArePassedOver() {
    StoreContent content;
    for (int i = 1; i <= 9; ++i) content.classes.push_back(UserClass("Classe" + QString::number(i)));
    // The seventh class of the file has number 3 + 6 = 9, the last place, so this record must turn
    // up under "Classe7".
    content.records = {Record(9, "Settima"), Record(1, "Doc")};
    Harness h;
    h.writeStore(content);
    // Taken before the start, so that the last comparison proves that loading leaves the file as
    // it was, with the two class lines it passes over.
    const std::string before = FileBytes(h.dataPath());
    Form1& f = h.start();
    QStringList expected = kBuiltinNames;
    for (int i = 1; i <= 7; ++i) expected << "Classe" + QString::number(i);
    QCOMPARE(Entries(f.Cbox1), expected);
    QCOMPARE(f.catalogue.Templates()[9], LabelsPart(LabelsOf("Classe7")));
    h.chooseClass("Classe7");
    QCOMPARE(f.BLabel[0]->text(), QString("Classe7 0"));
    QCOMPARE(Entries(f.Cbox2), QStringList({"Settima"}));
    QCOMPARE(FileBytes(h.dataPath()), before);
}

QTEST_MAIN(CatalogueTest)
#include "test_catalogue.moc"
