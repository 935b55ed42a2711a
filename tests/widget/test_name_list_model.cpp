// The record list's model against Qt's plain string list: the same entries
// after the combo box's inserts and removals, and the same answers to every
// kind of search the box and its list make.
#include <QComboBox>
#include <QStringListModel>
#include <QTest>

#include <utility>

#include "records/name_list_model.h"
#include "records/record_names.h"
#include "shell/qt_text.h"
#include "storage/record_order.h"

namespace {

// Holds NameListModel to the answers of QStringListModel by giving both the same entries and
// comparing texts or row numbers. Sorted() turns names into the byte form the model takes,
// Entries() reads a model back as a view would, and Rows() makes search results comparable. Two
// tests edit through a QComboBox, the third calls match() directly for a table of searches. The
// names mix letter case, accents, ligatures, a sharp s, the euro sign and an empty name, because
// folding and ordering are where two such models could part.
const QStringList kNames = {"ab",         "Abc",    "abc",       "ABC",   "\u00e0bc", "\u00c0bc", "\u00e9clair",
                            "Eclair",     "eclair", "Ma",        "mario", "MARIO",    "marina",   "\u0152uvre",
                            "\u0153uvre", "\u00df", "\u20acuro", "Zeta",  "zeta",     "",         "k"};

// The encoded result is dereferenced directly, so whatever is added to kNames must exist in
// Windows-1252; a character such as U+0100 may appear only as search text.
RecordNames Sorted(QStringList names) {
    SortRecordNames(names);
    RecordNames bytes;
    for (const QString& name : names) bytes.add(*ToCp1252(name));
    return bytes;
}

QStringList Entries(const QAbstractItemModel& model) {
    QStringList entries;
    for (int row = 0; row < model.rowCount(); ++row) entries << model.index(row, 0).data().toString();
    return entries;
}

// Indexes carry a pointer to their model, so those of two models never compare equal; their row
// numbers do.
QList<int> Rows(const QModelIndexList& found) {
    QList<int> rows;
    for (const QModelIndex& index : found) rows << index.row();
    return rows;
}

}  // namespace

class NameListModelTest : public QObject {
    Q_OBJECT
private slots:
    void comboBoxEditsKeepTheEntries();
    void editsOfAListSortedInPlace();
    void searchesAnswerAsThePlainList_data();
    void searchesAnswerAsThePlainList();
};

void NameListModelTest::comboBoxEditsKeepTheEntries() {
    // Through the box, as the record entry and the deletion edit it: an
    // insert at every place, a removal at every place, then emptied.
    for (int at = 0; at <= kNames.size(); ++at) {
        QComboBox box;
        box.setModel(new NameListModel(&box));
        QComboBox plain;
        plain.setModel(new QStringListModel(&plain));
        FillRecordNames(&box, Sorted(kNames));
        // The plain list copies the filled box, so both start alike and a difference can only come
        // from the edits that follow.
        static_cast<QStringListModel*>(plain.model())->setStringList(Entries(*box.model()));
        box.insertItem(at, "nuovo \u00e8");
        plain.insertItem(at, "nuovo \u00e8");
        QCOMPARE(Entries(*box.model()), Entries(*plain.model()));
        // With 21 names the box now holds 22 rows, and 21 - at runs from the last row down to 0;
        // 21 being odd, the row removed is never the one just inserted.
        box.removeItem(kNames.size() - at);
        plain.removeItem(kNames.size() - at);
        QCOMPARE(Entries(*box.model()), Entries(*plain.model()));
        box.removeItem(0);
        plain.removeItem(0);
        QCOMPARE(Entries(*box.model()), Entries(*plain.model()));
    }
    QComboBox box;
    FillRecordNames(&box, Sorted(kNames));
    box.clear();
    QCOMPARE(box.count(), 0);
    box.insertItem(0, "solo");
    QCOMPARE(Entries(*box.model()), QStringList{"solo"});
}

// A list read in file order and sorted where it lies: the box's edits and
// a saved name put in at its place reach the rows the box shows.
void NameListModelTest::editsOfAListSortedInPlace() {
    RecordNames inFileOrder;
    // Added backwards, while expected is sorted from the forward list: names that differ only in
    // letter case must still land in the same order, so the sort may not lean on the input order.
    for (auto name = kNames.crbegin(); name != kNames.crend(); ++name) inFileOrder.add(*ToCp1252(*name));
    arcavo::SortRecordNames(inFileOrder);
    QComboBox box;
    FillRecordNames(&box, std::move(inFileOrder));
    QStringList expected = kNames;
    SortRecordNames(expected);
    QCOMPARE(Entries(*box.model()), expected);
    box.setItemText(3, "abcd");
    expected[3] = "abcd";
    box.removeItem(10);
    expected.removeAt(10);
    box.insertItem(0, "primo");
    expected.insert(0, "primo");
    QCOMPARE(Entries(*box.model()), expected);
    const int row = InsertRecordName(&box, "Marco");
    QCOMPARE(box.itemText(row), QString("Marco"));
    // Together the two checks want the row before not greater than "Marco" and the row after
    // strictly greater, which puts a new name behind its equals.
    QVERIFY(!RecordNameLess("Marco", box.itemText(row - 1)));
    QVERIFY(RecordNameLess("Marco", box.itemText(row + 1)));
    expected.insert(row, "Marco");
    QCOMPARE(Entries(*box.model()), expected);
}

void NameListModelTest::searchesAnswerAsThePlainList_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("hits");
    const int exact = Qt::MatchExactly | Qt::MatchCaseSensitive;
    const int fixed = Qt::MatchFixedString;
    const int starts = Qt::MatchStartsWith;
    const int wrap = Qt::MatchWrap;
    const int cs = Qt::MatchCaseSensitive;
    // A hits value of -1 asks match() for all the hits instead of the first few; start is the row
    // the search begins at.
    const struct {
        const char* row;
        QString text;
        int flags;
        int start;
        int hits;
    } rows[] = {
        {"exact, found", "mario", exact, 0, 1},
        {"exact, other case", "Mario", exact, 0, -1},
        {"exact without case flag", "abc", Qt::MatchExactly, 0, -1},
        {"exact, empty name", "", exact, 0, -1},
        {"fixed, letter case aside", "MARIO", fixed, 0, -1},
        {"fixed, accent folded", "\u00c9CLAIR", fixed, 0, -1},
        {"fixed, case kept", "abc", fixed | cs, 0, -1},
        {"starts, one letter", "m", starts, 0, 1},
        {"starts, from a later row", "m", starts, 11, 1},
        {"starts, wrapping", "a", starts | wrap, 15, 1},
        {"starts, wrapping, all", "e", starts | wrap, 8, -1},
        {"starts, not wrapping past the end", "a", starts, 15, 1},
        {"starts, ligature", "\u0153", starts, 0, -1},
        {"starts, sharp s", "\u00df", starts, 0, -1},
        {"starts, euro", "\u20ac", starts, 0, -1},
        {"starts, nothing", "q", starts | wrap, 3, -1},
        {"starts, empty text", "", starts, 4, 3},
        {"starts, case kept", "M", starts | cs, 0, -1},
        {"outside the code page, case kept", "\u0100", starts | cs, 0, -1},
        {"Kelvin sign, letter case aside", "\u212a", starts, 0, -1},
        {"longer than any name", "marinaio", starts, 0, -1},
    };
    for (const auto& r : rows) QTest::newRow(r.row) << r.text << r.flags << r.start << r.hits;
}

void NameListModelTest::searchesAnswerAsThePlainList() {
    QFETCH(QString, text);
    QFETCH(int, flags);
    QFETCH(int, startRow);
    QFETCH(int, hits);
    NameListModel model;
    model.setNames(Sorted(kNames));
    QStringListModel plain(Entries(model));
    // A view's typed search reads the display role, a completer by default the edit role, and both
    // must give the same rows.
    for (const int role : {int(Qt::DisplayRole), int(Qt::EditRole)}) {
        const auto ours = model.match(model.index(startRow), role, text, hits, Qt::MatchFlags(flags));
        const auto theirs = plain.match(plain.index(startRow), role, text, hits, Qt::MatchFlags(flags));
        // Rows are compared in the order found, so a search that wraps from row 8 must list 8 and
        // later before 0 to 7.
        QCOMPARE(Rows(ours), Rows(theirs));
    }
}

QTEST_MAIN(NameListModelTest)
#include "test_name_list_model.moc"
