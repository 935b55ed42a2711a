// The record list's order: the whole list sorted once on the file's bytes
// and a single name put in its place later must agree, whatever the letters.
#include <QComboBox>
#include <QTest>

#include <algorithm>

#include "records/record_names.h"
#include "shell/qt_text.h"

class RecordNamesTest : public QObject {
    Q_OBJECT
private slots:
    void byteOrderIsTheTextOrder();
    void longListsWithSharedStartsKeepTheTextOrder();
    void letterCaseComesSecond();
    void insertedNameTakesItsPlaceInAFilledList();
};

namespace {
const QStringList kNames = {"zeta",     "Zeta",     "abc",       "Abc",         "ABC",    "ab",         "",
                            "\u00e0bc", "\u00c0bc", "\u20acuro", "\u00e9clair", "Eclair", "eclair",     "\u00df",
                            "\u00ff",   "a b",      "a\u00a0b",  "Z",           "9 vite", "\u0152uvre", "\u0153uvre"};

RecordNames AsBytes(const QStringList& names) {
    RecordNames bytes;
    for (const QString& name : names) bytes.add(*ToCp1252(name));
    return bytes;
}

// The names sorted as bytes, shown as texts, and the names sorted as texts.
std::pair<QStringList, QStringList> BothOrders(const QStringList& names) {
    QStringList byText = names;
    SortRecordNames(byText);
    RecordNames byBytes = AsBytes(names);
    SortRecordNames(byBytes);
    QStringList shown;
    for (std::size_t i = 0; i < byBytes.size(); ++i) shown << FromCp1252(byBytes.at(i));
    return {shown, byText};
}
}  // namespace

void RecordNamesTest::byteOrderIsTheTextOrder() {
    // Every character of the code page alone and after a letter, beside the
    // names above.
    QStringList names = kNames;
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        names << FromCp1252(std::string_view(&c, 1)) << "a" + FromCp1252(std::string_view(&c, 1));
    }
    const auto [shown, byText] = BothOrders(names);
    QCOMPARE(shown, byText);
    QVERIFY(std::is_sorted(byText.begin(), byText.end(), RecordNameLess));
}

void RecordNamesTest::longListsWithSharedStartsKeepTheTextOrder() {
    // Thousands of names, most sharing their first 8 or 16 letters, some
    // ending right at those lengths, in upper and lower case and with
    // accents, repeated: long runs of equal starts sorted chunk by chunk.
    const QStringList starts = {"Conto co",       "CONTO CO",         "conto corrente ",
                                "Conto Corrente", "Carta di credito", "carta di credito ",
                                "\u00c8lite",     "\u00e8lite club",  ""};
    const QStringList ends = {"", "a", "A", "\u00e0", "zz", "1", "10", "2", " banca", "Banca", "\u20ac", "ab", "aB"};
    QStringList names;
    unsigned seed = 7;
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 1103515245u + 12345u;
        QString name = starts[(seed >> 8) % starts.size()] + ends[(seed >> 16) % ends.size()];
        if ((seed >> 24) % 3 == 0) name += ends[(seed >> 4) % ends.size()];
        names << name;
    }
    const auto [shown, byText] = BothOrders(names);
    QCOMPARE(shown, byText);
}

void RecordNamesTest::letterCaseComesSecond() {
    QStringList names = {"abc", "Zeta", "ABC", "Abc", "ab"};
    SortRecordNames(names);
    QCOMPARE(names, QStringList({"ab", "abc", "Abc", "ABC", "Zeta"}));
}

void RecordNamesTest::insertedNameTakesItsPlaceInAFilledList() {
    QComboBox list;
    for (const QString& name : kNames) {
        QStringList others = kNames;
        others.removeOne(name);
        RecordNames sorted = AsBytes(others);
        SortRecordNames(sorted);
        FillRecordNames(&list, std::move(sorted));
        InsertRecordName(&list, name);
        QStringList all;
        for (int i = 0; i < list.count(); ++i) all << list.itemText(i);
        QStringList expected = kNames;
        SortRecordNames(expected);
        QCOMPARE(all, expected);
    }
}

QTEST_MAIN(RecordNamesTest)
#include "test_record_names.moc"
