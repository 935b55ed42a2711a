// The real arcavo-cli on a store with a sync client's conflict copy beside
// it: check names the copy, merge joins it to the store and removes it, and
// every refusal leaves both files as they were.
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/cli/cli_fixture.h"

using namespace cli_fixture;

namespace {

// The stamp in the name, 20261225-011005, is what check must report as 25/12/2026 01:10:05, so
// changing it here means changing the dates expected below.
const QString kCopyName = "Custa.sync-conflict-20261225-011005-ABCDEFG.dla";

// Only the first two of the ten fields are filled; the other eight stay empty.
std::string Line(int classNo, const std::string& name, const std::string& value) {
    return RecordLineOf({classNo, {name, value, "", "", "", "", "", "", "", ""}});
}

// The fixture's store and a copy with one record more and one changed.
std::vector<std::string> CopyLines(const std::string& header) {
    // Starting from the store's own lines leaves exactly two differences in the records: Diners,
    // which check counts as only in the copy, and Conto, which it counts as differing. The header
    // sits at index 0, so a caller can give the copy another password without touching the
    // records.
    std::vector<std::string> lines = StoreLines();
    lines[0] = header;
    lines.push_back(Line(0, "Diners", "3056"));
    lines.push_back(Line(3, "Conto", "IT99"));  // a record of the store's name, other values
    return lines;
}

const std::string kHeader = arcavo::HeaderLine(kPassword, arcavo::kCreationTag);

}  // namespace

// Each test starts from a fresh store and copy, because Qt Test calls init before every test
// function and before every data row. A merge that deletes the copy or rewrites the store
// therefore cannot affect the next case.
class CliMergeTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        store = std::make_unique<Store>();
        store->write();
        WriteFile(copy(), Joined(CopyLines(kHeader)));
    }
    void checkNamesEachConflictCopy();
    void checkTellsCopiesAndDamageApart();
    void mergeExitStatuses_data();
    void mergeExitStatuses();
    void mergeWithoutACopyToRead();

private:
    QString copy() const { return store->path(kCopyName); }
    std::unique_ptr<Store> store;
};

void CliMergeTest::checkNamesEachConflictCopy() {
    // Status 5 stands for a conflict copy beside a store that is otherwise whole; the text must
    // also suggest the merge command.
    const Run text = RunCli({"check", store->dataPath()});
    QCOMPARE(text.exitCode, 5);
    QVERIFY2(text.out.contains(copy().toUtf8() + " (Syncthing, 25/12/2026 01:10:05)"), text.out);
    QVERIFY2(text.out.contains("record solo nella copia: 1; record diversi: 1"), text.out);
    QVERIFY(text.out.contains("arcavo-cli merge"));

    const Run json = RunCli({"check", "--json", store->dataPath()});
    QCOMPARE(json.exitCode, 5);
    const QJsonArray copies = QJsonDocument::fromJson(json.out).object()["conflictCopies"].toArray();
    QCOMPARE(copies.size(), 1);
    const QJsonObject item = copies[0].toObject();
    QCOMPARE(item["file"].toString(), copy());
    QCOMPARE(item["date"].toString(), QString("25/12/2026 01:10:05"));
    QCOMPARE(item["recordsOnlyInCopy"].toInt(), 1);
    QCOMPARE(item["recordsThatDiffer"].toInt(), 1);
    // True because the copy's header was built from the same password as the store's.
    QCOMPARE(item["samePassword"].toBool(), true);

    // Without a copy, the report and the status are those of a whole file.
    QVERIFY(QFile::remove(copy()));
    const Run alone = RunCli({"check", "--json", store->dataPath()});
    QCOMPARE(alone.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(alone.out).object()["conflictCopies"].toArray().size(), 0);
}

// Damage and a copy have separate statuses and a joint one: 6 when both are present, 1 once the
// copy is removed and only the damage is left. With the test above, that makes 0 for neither and 5
// for a copy alone.
void CliMergeTest::checkTellsCopiesAndDamageApart() {
    QByteArray bytes = Joined(StoreLines());
    bytes += "\r\n";  // an empty line among the records
    WriteFile(store->dataPath(), bytes);
    QCOMPARE(RunCli({"check", store->dataPath()}).exitCode, 6);
    QVERIFY(QFile::remove(copy()));
    QCOMPARE(RunCli({"check", store->dataPath()}).exitCode, 1);
}

void CliMergeTest::mergeExitStatuses_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("copyBytes");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("storeChanged");
    QTest::addColumn<bool>("copyStays");
    const QByteArray same = Joined(CopyLines(kHeader));
    // Same records under another password, so these rows differ from the merged one only in the
    // header.
    const QByteArray other = Joined(CopyLines(arcavo::HeaderLine("altra", arcavo::kChangeTag)));
    std::vector<std::string> damaged = CopyLines(kHeader);
    // Merge takes the two good records but cannot place this line, so the row expects a changed
    // store, a copy that stays and status 5.
    damaged.push_back("]" + arcavo::Cifra("senza separatore finale"));
    const QByteArray password = PasswordLine();
    QTest::newRow("merged") << QStringList{} << same << password << 0 << true << false;
    QTest::newRow("dry run") << QStringList{"--dry-run"} << same << password << 0 << false << true;
    QTest::newRow("another password") << QStringList{} << other << password << 1 << false << true;
    QTest::newRow("another password, dry run") << QStringList{"--dry-run"} << other << password << 1 << false << true;
    QTest::newRow("another password, the user's word")
        << QStringList{"--different-password"} << other << password << 0 << true << false;
    // Three wrong entries, one per line, end in status 3.
    QTest::newRow("wrong password") << QStringList{} << same << QByteArray("no\nno\nno\n") << 3 << false << true;
    QTest::newRow("a line it cannot place") << QStringList{} << Joined(damaged) << password << 5 << true << true;
}

void CliMergeTest::mergeExitStatuses() {
    QFETCH(QStringList, options);
    QFETCH(QByteArray, copyBytes);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(bool, storeChanged);
    QFETCH(bool, copyStays);
    // Replaces the copy that init wrote with the row's own.
    WriteFile(copy(), copyBytes);
    const QByteArray before = ReadFile(store->dataPath());
    const Run run = RunCli(QStringList{"merge", "--password-stdin", store->dataPath(), copy()} + options, input);
    QVERIFY2(run.exitCode == exitCode, run.out + run.err);
    QCOMPARE(ReadFile(store->dataPath()) != before, storeChanged);
    QCOMPARE(QFileInfo::exists(copy()), copyStays);
    if (storeChanged) {
        // The store keeps its own header and gains the copy's two records.
        QVERIFY(ReadFile(store->dataPath()).startsWith(Joined({kHeader})));
        // For the row with --different-password this also shows that the copy's records arrive
        // while its header, made from "altra", does not.
        QVERIFY(ReadFile(store->dataPath()).contains(QByteArray::fromStdString(Line(0, "Diners", "3056"))));
        QVERIFY2(run.out.contains("record aggiunti dalla copia: 2"), run.out);
        // Merged again, a copy of the same content changes nothing.
        const QByteArray merged = ReadFile(store->dataPath());
        // A successful merge has removed the copy, so it must be written again before the second
        // run.
        WriteFile(copy(), copyBytes);
        RunCli(QStringList{"merge", "--password-stdin", store->dataPath(), copy()} + options, input);
        QCOMPARE(ReadFile(store->dataPath()), merged);
    } else if (options.contains("--dry-run") && exitCode == 0) {
        // Only a dry run that would succeed gets here; the one with another password ends with 1
        // and has no such report to check.
        QVERIFY2(run.out.contains("(prova: nulla \u00e8 stato scritto)"), run.out);
        QVERIFY(run.out.contains("record aggiunti dalla copia: 2"));
    }
}

void CliMergeTest::mergeWithoutACopyToRead() {
    const QByteArray before = ReadFile(store->dataPath());
    // The copy from init lies beside the store, yet merge does not pick it up by itself: with no
    // copy named it ends with 4.
    QCOMPARE(RunCli({"merge", "--password-stdin", store->dataPath()}, PasswordLine()).exitCode, 4);
    const Run missing =
        RunCli({"merge", "--password-stdin", store->dataPath(), store->path("nessuna.dla")}, PasswordLine());
    QCOMPARE(missing.exitCode, 2);
    QVERIFY2(missing.err.contains("nessuna.dla non esiste"), missing.err);
    // Naming the store as its own copy is refused.
    const Run itself = RunCli({"merge", "--password-stdin", store->dataPath(), store->dataPath()}, PasswordLine());
    QCOMPARE(itself.exitCode, 1);
    // One comparison after all three runs covers every refusal above.
    QCOMPARE(ReadFile(store->dataPath()), before);
}

// No GUI application is needed, as the tests only run the command line and read files.
QTEST_GUILESS_MAIN(CliMergeTest)
#include "test_cli_merge.moc"
