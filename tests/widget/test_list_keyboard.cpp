// The drop-down lists from the keyboard: typing a name's first letters goes
// to the first name in the list's order that starts with them, End and Home
// go to the last and the first, Return takes the entry under the cursor.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

#include "records/record_names.h"
#include "tests/support/entry_steps.h"
#include "tests/support/harness.h"

using entry_steps::StartInClass;

namespace {

// More names than the list shows at once, in no order, with letter case,
// accents and repeated starts.
const QStringList kNames = {"Mario",  "banca",  "Zeta",    "marina",     "Banca Uno", "conto",   "Conto",  "\u00c8lite",
                            "eclair", "Amex",   "zattera", "Ma",         "Posta",     "posta 2", "Quadro", "\u00e8lica",
                            "Visa",   "visa 2", "Nexi",    "MasterCard", "Lotto",     "lago",    "Karma",  "iban",
                            "Hotel",  "gas",    "Fisco",   "Dentista",   "auto",      "Banco"};

StoreContent Cards() {
    StoreContent content;
    for (int i = 0; i < kNames.size(); ++i) {
        const QString n = QString::number(i);
        content.records.push_back(
            {0, {kNames[i], "Emessa " + n, "1234 " + n, "Titolare " + n, "01/2030", "800", "Pin", "1111", "x", ""}});
    }
    return content;
}

QStringList InListOrder(QStringList names) {
    SortRecordNames(names);
    return names;
}

// What the keys must reach: End the last entry, Home the first, letters the
// first entry that starts with them, letter case aside.
QString Expected(const QStringList& entries, const QString& typed, const QList<int>& keys) {
    if (!keys.isEmpty()) return keys.back() == Qt::Key_End ? entries.back() : entries.front();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const QString& entry) { return entry.startsWith(typed, Qt::CaseInsensitive); });
    return found == entries.end() ? QString() : *found;
}

QStringList Entries(const QComboBox* box) {
    QStringList entries;
    for (int i = 0; i < box->count(); ++i) entries << box->itemText(i);
    return entries;
}

// Opens the list, types into it and presses the keys; returns the entry
// under the cursor, the list still open.
QString KeysInOpenList(QComboBox* box, const QString& typed, const QList<int>& keys) {
    box->showPopup();
    QAbstractItemView* view = box->view();
    if (!view->isVisible()) return "(list not open)";
    Harness::type(view, typed);
    for (const int key : keys) QTest::keyClick(view, static_cast<Qt::Key>(key));
    return view->currentIndex().data().toString();
}

}  // namespace

class ListKeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void recordListFollowsTheKeys_data();
    void recordListFollowsTheKeys();
    void typedStartInTheRecordBoxShowsThatRecord_data();
    void typedStartInTheRecordBoxShowsThatRecord();
    void classAndFolderListsFollowTheKeys_data();
    void classAndFolderListsFollowTheKeys();
};

namespace {
void KeyRows() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("keys");
    QTest::newRow("one letter") << "b" << QList<int>{};
    QTest::newRow("two letters") << "ma" << QList<int>{};
    QTest::newRow("three letters past a shorter name") << "mas" << QList<int>{};
    QTest::newRow("upper-case letters") << "PO" << QList<int>{};
    QTest::newRow("accented letter") << "\u00e8l" << QList<int>{};
    QTest::newRow("last letter") << "z" << QList<int>{};
    QTest::newRow("End") << "" << QList<int>{Qt::Key_End};
    QTest::newRow("End, then Home") << "" << QList<int>{Qt::Key_End, Qt::Key_Home};
    QTest::newRow("letters, then End") << "co" << QList<int>{Qt::Key_End};
}
}  // namespace

void ListKeyboardTest::recordListFollowsTheKeys_data() { KeyRows(); }

void ListKeyboardTest::recordListFollowsTheKeys() {
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    Harness h;
    Form1& f = StartInClass(h, Cards(), "Carte Credito");
    const QStringList entries = Entries(f.Cbox2);
    QCOMPARE(entries, InListOrder(kNames));
    const QString target = Expected(entries, typed, keys);
    QVERIFY(!target.isEmpty());
    QCOMPARE(KeysInOpenList(f.Cbox2, typed, keys), target);
    // Return takes it: the list closes and the card shows that record.
    QTest::keyClick(f.Cbox2->view(), Qt::Key_Return);
    QTRY_VERIFY(!f.Cbox2->view()->isVisible());
    QCOMPARE(f.Cbox2->currentText(), target);
    QCOMPARE(f.CLabel[1]->text(), "Emessa " + QString::number(kNames.indexOf(target)));
}

void ListKeyboardTest::typedStartInTheRecordBoxShowsThatRecord_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("one letter") << "b";
    QTest::newRow("two letters") << "ma";
    QTest::newRow("upper-case letters") << "VI";
    QTest::newRow("accented letter") << "\u00c8";
}

void ListKeyboardTest::typedStartInTheRecordBoxShowsThatRecord() {
    QFETCH(QString, typed);
    Harness h;
    Form1& f = StartInClass(h, Cards(), "Carte Credito");
    const QString target = Expected(Entries(f.Cbox2), typed, {});
    // The box completes the typed start with the rest of the first name that
    // has it; Return shows that record.
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    f.Cbox2->setFocus();
    Harness::type(f.Cbox2->lineEdit(), typed);
    QCOMPARE(f.Cbox2->currentText().toCaseFolded(), target.toCaseFolded());
    QTest::keyClick(f.Cbox2->lineEdit(), Qt::Key_Return);
    QCOMPARE(f.CLabel[1]->text(), "Emessa " + QString::number(kNames.indexOf(target)));
}

void ListKeyboardTest::classAndFolderListsFollowTheKeys_data() { KeyRows(); }

void ListKeyboardTest::classAndFolderListsFollowTheKeys() {
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    // Folders named like the records, and no data file: a first run, whose
    // folder list shows them.
    Harness first;
    for (const QString& name : kNames) QVERIFY(QDir(QString::fromStdString(first.base())).mkdir(name));
    Form1& f = first.start();
    const QStringList folders = Entries(f.Combo1);
    QCOMPARE(folders.size(), kNames.size() + 1);  // and the base folder itself
    const QString folder = Expected(folders, typed, keys);
    if (!folder.isEmpty())
        QCOMPARE(KeysInOpenList(f.Combo1, typed, keys), folder);
    else
        QVERIFY(!KeysInOpenList(f.Combo1, typed, keys).isEmpty());
    QTest::keyClick(f.Combo1->view(), Qt::Key_Return);
    QTRY_VERIFY(!f.Combo1->view()->isVisible());
    if (!folder.isEmpty()) QCOMPARE(f.Combo1->currentText(), folder);

    // The class list, after a login on a store.
    Harness second;
    Form1& g = start_steps::StartConnected(second, Cards());
    const QStringList classes = Entries(g.Cbox1);
    const QString cls = Expected(classes, typed, keys);
    const QString reached = KeysInOpenList(g.Cbox1, typed, keys);
    if (!cls.isEmpty()) QCOMPARE(reached, cls);
    g.Cbox1->hidePopup();
}

QTEST_MAIN(ListKeyboardTest)
#include "test_list_keyboard.moc"
