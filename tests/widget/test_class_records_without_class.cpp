// Record lines whose class line is missing: a new class that took their
// number would take them for its own records, so the save is refused,
// wherever in the file they lie; records of higher numbers do not stand in
// the way.
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include "tests/support/class_steps.h"
#include "tests/support/harness.h"

using namespace class_steps;

namespace {

// One user class, "Auto" (class 3), and records of the built-in classes and of it.
StoreContent OneClassStore() {
    StoreContent content;
    content.classes = {UserClass("Auto")};
    content.records = {{3, {"Fiat", "targa"}}, {0, {"Visa", "Banca"}}, {3, {"Opel"}}, {1, {"Patente"}}};
    return content;
}

// A record line of class `classNo`, built as the window builds it.
std::string RecordOf(int classNo, const QString& name) {
    StoreContent content;
    content.records = {{classNo, {name, "valore"}}};
    return StoreLines(content).back();
}

// The class line of a class named `name` with its LabelsOf labels.
std::string ClassLineOf(const QString& name) {
    StoreContent content;
    content.classes = {UserClass(name)};
    return StoreLines(content)[1];
}

}  // namespace

class ClassRecordsWithoutClassTest : public QObject {
    Q_OBJECT
private slots:
    void saveIsRefusedOrDone_data();
    void saveIsRefusedOrDone();
};

void ClassRecordsWithoutClassTest::saveIsRefusedOrDone_data() {
    QTest::addColumn<int>("classNo");  // of the record without class line
    QTest::addColumn<int>("at");       // its place among the record lines; -1: the last line, without line end
    QTest::addColumn<bool>("refused");
    QTest::newRow("new class's number, first record line") << 4 << 0 << true;
    QTest::newRow("new class's number, among the records") << 4 << 2 << true;
    QTest::newRow("new class's number, last line without line end") << 4 << -1 << true;
    QTest::newRow("a higher number") << 5 << 2 << false;
}

void ClassRecordsWithoutClassTest::saveIsRefusedOrDone() {
    QFETCH(int, classNo);
    QFETCH(int, at);
    QFETCH(bool, refused);
    std::vector<std::string> lines = StoreLines(OneClassStore());
    const std::string orphan = RecordOf(classNo, "Orfano");
    const std::size_t firstRecord = 2;  // the header, then "Auto"
    if (at >= 0) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(firstRecord + at), orphan);
    const std::string before = at >= 0 ? JoinLines(lines) : JoinLines(lines) + orphan;
    Harness h;
    WriteBytes(h.dataPath(), before);
    Form1& f = h.start();
    h.login("segreto");
    QCOMPARE(f.Cbox1->count(), 4);

    CreateClass(h, "Nuova", LabelsOf("Nuova"));

    if (refused) {
        QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
        QVERIFY(h.dialogs.last().text.contains("record della classe numero 4"));
        QVERIFY(h.dialogs.last().text.contains("Nessuna classe \u00e8 stata aggiunta."));
        QCOMPARE(FileBytes(h.dataPath()), before);
        QCOMPARE(f.Cbox1->count(), 4);
        QCOMPARE(f.Abut->text(), QString("SALVA"));
        QCOMPARE(QDir(QString::fromStdString(h.current())).entryList(QDir::Files), QStringList({"Custa.dla"}));
        return;
    }
    QVERIFY(h.dialogs.shown.empty());
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(firstRecord), ClassLineOf("Nuova"));
    QCOMPARE(FileBytes(h.dataPath()), JoinLines(lines));
    QCOMPARE(Entries(f.Cbox1).last(), QString("Nuova"));
}

QTEST_MAIN(ClassRecordsWithoutClassTest)
#include "test_class_records_without_class.moc"
