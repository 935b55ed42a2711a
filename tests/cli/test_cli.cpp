// The real arcavo-cli run as a process on small stores: exit statuses,
// what it prints and what it keeps back, the password, the export files,
// and its report on damaged files; and its units beside it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QXmlStreamReader>

#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "cli/export.h"
#include "cli/output.h"
#include "records/record_names.h"
#include "storage/record_order.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/bad_files.h"

using namespace cli_fixture;

namespace {

// Test values are written as Windows-1252 bytes while the command prints UTF-8; this brings them
// to text that can be compared, "\xe8" becoming è.
QString Cp(const std::string& bytes) { return Text(bytes); }

// What a reader of the XML export gets back for one record. The two maps have the same types as
// ExpectedStrings and ExpectedPictures, so a test compares them directly.
struct Entry {
    QMap<QString, QString> strings;
    QMap<QString, QByteArray> pictures;
};
using Groups = QMap<QString, QList<Entry>>;

// One forward pass over the XML. An entry is filled between its start and end tags and then
// appended to the group whose name was read last, so entries keep the order of the export.
// Malformed input gives a warning and whatever was read up to there, not a failure.
Groups ReadKeePassXml(const QByteArray& bytes) {
    Groups groups;
    QXmlStreamReader xml(bytes);
    QString group;
    // Points at the list of the current group inside `groups`. QMap keeps its values in nodes, so
    // adding later groups does not move the list.
    QList<Entry>* entries = nullptr;
    Entry entry;
    QString key;
    bool inBinary = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // The readNext inside the condition moves from the tag to its text. An empty name has
            // no Characters token, so the current group stays as it was.
            if (xml.name() == u"Name" && xml.readNext() == QXmlStreamReader::Characters) {
                group = xml.text().toString();
                entries = &groups[group];
            } else if (xml.name() == u"Entry") {
                entry = {};
            } else if (xml.name() == u"Binary") {
                inBinary = true;
            } else if (xml.name() == u"Key") {
                // readElementText also consumes the closing tag, so the end of a Key or a Value
                // does not come round as a token of its own.
                key = xml.readElementText();
            } else if (xml.name() == u"Value") {
                const QString value = xml.readElementText();
                // A picture's Key and Value use the same tag names as a text field's. The flag
                // raised at Binary tells which of the two maps the pair belongs in, and that a
                // picture's value is Base64.
                if (inBinary)
                    entry.pictures[key] = QByteArray::fromBase64(value.toLatin1());
                else
                    entry.strings[key] = value;
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == u"Binary") inBinary = false;
            // Appends a copy; `entry` is cleared when the next Entry starts, so a field missing
            // there cannot inherit this one's value.
            if (xml.name() == u"Entry" && entries) entries->append(entry);
        }
    }
    if (xml.hasError()) qWarning() << xml.errorString();
    return groups;
}

// A small CSV reader for the export: quoted fields may hold commas, line feeds and carriage
// returns, while a carriage return outside quotes is dropped as part of the line end.
QList<QStringList> ReadCsv(const QString& text) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one: "a""b" reads as a"b. Both characters
            // are consumed here, or the second would be taken for the closing quote.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += c, ++i;
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"')
            quoted = true;
        else if (c == ',')
            row << field, field.clear();
        else if (c == '\n')
            row << field, field.clear(), rows << row, row.clear();
        else if (c != '\r')
            field += c;
    }
    // A row is stored when its line feed is met, so text after the last line feed is not returned.
    // The tests that count rows rely on the export ending its last row.
    return rows;
}

// The line numbers in the order the report gives them. A report without the array yields an empty
// list, which is what a whole file is expected to have.
QList<int> DamagedLines(const QJsonObject& report) {
    QList<int> lines;
    for (const auto value : report["damagedLines"].toArray()) lines << value.toObject()["line"].toInt();
    return lines;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the one
// of the same name. The class has no fields: a test that needs a store makes its own in a
// temporary folder, so the tests do not depend on their order.
class CliTest : public QObject {
    Q_OBJECT
private slots:
    void checkReportsAWholeStore();
    void checkNamesTheLinesTheWindowPassesOver_data();
    void checkNamesTheLinesTheWindowPassesOver();
    void checkReportsClassLinesPastTheSeventh();
    void checkKeepsTheFirstOfManyDamagedLines();
    void checkTakesAnotherWritersTag_data();
    void checkTakesAnotherWritersTag();
    void checkCannotRead_data();
    void checkCannotRead();
    void checkNeverCrashesOnTheFuzzCorpus();
    void password_data();
    void password();
    void passwordWithoutTerminal();
    void passwordFromTheTerminalIsNotEchoed();
    void listGivesTheRecordListsOrder();
    void showCard();
    void showGridFindsTheFirstOfTwo();
    void picturesInAnotherLetterCase();
    void showUnknown_data();
    void showUnknown();
    void exportXmlHoldsEveryRecordAndPicture();
    void exportCsvInKeePassXcColumns();
    void exportCsvCountsWhatASpreadsheetTakesForFormulas();
    void exportIsOwnerOnlyAndNeverOverwrites_data();
    void exportIsOwnerOnlyAndNeverOverwrites();
    void exportTellsOfDamagedFieldsWithoutTheirValues_data();
    void exportTellsOfDamagedFieldsWithoutTheirValues();
    void exportStoppedHalfWayLeavesNoPlainText_data();
    void exportStoppedHalfWayLeavesNoPlainText();
    void exportOfAFileChangedWhileReadLeavesNothing_data();
    void exportOfAFileChangedWhileReadLeavesNothing();
    void exportKeepsEveryByteAValueHolds_data();
    void exportKeepsEveryByteAValueHolds();
    void wrongCommandLine_data();
    void wrongCommandLine();
    void helpForEachCommand();
    void filesAreCheckedBeforeThePassword_data();
    void filesAreCheckedBeforeThePassword();
    void exportToStandardOutput_data();
    void exportToStandardOutput();
    void exportRefusesTheTerminal();
    void fieldKeysAreUniqueAndApartFromStandardFields();
    void fieldsGoWhereTheirLabelsSay();
    void shownEscapesControlCharacters();
    void storageOrderIsTheWindowsTextOrder();
};

void CliTest::checkReportsAWholeStore() {
    Store store;
    store.write();
    // No password is given: check works on the enciphered lines and must succeed without one.
    const Run text = RunCli({"check", store.dataPath()});
    QCOMPARE(text.exitCode, 0);
    QVERIFY(text.out.contains("3  Banca  (riga 2)"));
    QVERIFY(text.out.contains("Il file \xc3\xa8 integro."));
    const Run json = RunCli({"check", "--json", store.dataPath()});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject report = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(report["whole"].toBool(), true);
    QCOMPARE(report["header"].toObject()["tag"].toString(), "creation");
    QCOMPARE(report["classes"].toArray().size(), 1);
    QCOMPARE(report["classes"].toArray()[0].toObject()["name"].toString(), "Banca");
    QList<int> perClass;
    for (const auto n : report["recordsPerClass"].toArray()) perClass << n.toInt();
    // Counted from Records(): two cards, two documents, one photograph and one record of the user
    // class. The list has ten places, one for each class number from 0 to 9, used or not.
    QCOMPARE(perClass, (QList<int>{2, 2, 1, 1, 0, 0, 0, 0, 0, 0}));
    // 1234 is the first card's PIN and also part of the document number U1234, so this looks for
    // two different values in one search.
    QVERIFY(!text.out.contains("1234") && !json.out.contains("1234"));  // nothing deciphered is printed
}

// Line numbers as check prints them: the header is line 1.
void CliTest::checkNamesTheLinesTheWindowPassesOver_data() {
    using bad_files::Kind;
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QList<int>>("damaged");
    QTest::addColumn<QList<int>>("withoutClass");
    // The kind goes into the table as an int and the test casts it back. The last argument,
    // records whose class the file does not have, is empty unless a row gives it.
    const auto row = [](const char* name, Kind kind, int exit, QList<int> damaged, QList<int> without = {}) {
        QTest::newRow(name) << int(kind) << exit << damaged << without;
    };
    row("empty file", Kind::EmptyFile, 1, {1});
    row("header without RS", Kind::HeaderWithoutRs, 1, {1});
    row("LF only: one line", Kind::LfOnly, 1, {1});
    row("a line of 50 MB, its free text not enciphered", Kind::LongLine, 1, {9});
    row("every byte in the header", Kind::EveryByteInHeader, 1, {1, 2});
    row("every byte in a class line", Kind::EveryByteInClassLine, 1, {3, 4});
    row("every byte but CR and RS in a free text", Kind::EveryByteButCrRsInRecord, 1, {9});
    row("every byte in a record line", Kind::EveryByteInRecordLine, 1, {9, 10});
    row("record line with twelve fields", Kind::OverLongRecordLine, 1, {5});
    row("class line after the records", Kind::ClassLinesAfterRecords, 1, {8}, {7});
    row("class characters outside 90..99", Kind::ClassCharactersOutOfRange, 1, {6, 7});
}

void CliTest::checkNamesTheLinesTheWindowPassesOver() {
    QFETCH(int, kind);
    QFETCH(int, exitCode);
    QFETCH(QList<int>, damaged);
    QFETCH(QList<int>, withoutClass);
    Store store;
    WriteFile(store.dataPath(), QByteArray::fromStdString(bad_files::BytesOf(bad_files::Kind(kind))));
    // check is a reading command: the same bytes must be there after it, however damaged they are.
    const QByteArray before = ReadFile(store.dataPath());
    const Run run = RunCli({"check", "--json", store.dataPath()});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, exitCode);
    const QJsonObject report = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(DamagedLines(report), damaged);
    QList<int> without;
    for (const auto value : report["recordsWithoutClass"].toArray()) without << value.toObject()["line"].toInt();
    QCOMPARE(without, withoutClass);
    QVERIFY(ReadFile(store.dataPath()) == before);
    // The text report names the same lines.
    const Run text = RunCli({"check", store.dataPath()});
    for (const int line : damaged) QVERIFY2(text.out.contains("  riga " + QByteArray::number(line) + ": "), text.out);
}

void CliTest::checkReportsClassLinesPastTheSeventh() {
    Store store;
    std::vector<std::string> lines = {arcavo::HeaderLine(kPassword, arcavo::kChangeTag)};
    for (int c = 0; c < 9; ++c) lines.push_back(arcavo::ClassLine("Classe " + std::to_string(c), kBancaLabels));
    // A record of class 9, which must go to the seventh class line, "Classe 6", and not to either
    // of the ignored ones. The values not given here are empty strings.
    lines.push_back(RecordLineOf({9, {"Ultimo"}}));
    WriteFile(store.dataPath(), Joined(lines));
    const Run run = RunCli({"check", "--json", store.dataPath()});
    // Class lines that are passed over make the file not whole, even though the record has its
    // class.
    QCOMPARE(run.exitCode, 1);
    const QJsonObject report = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(report["header"].toObject()["tag"].toString(), "change");
    const QJsonArray classes = report["classes"].toArray();
    QCOMPARE(classes.size(), 7);
    QCOMPARE(classes[6].toObject()["name"].toString(), "Classe 6");
    QCOMPARE(classes[6].toObject()["number"].toInt(), 9);
    QCOMPARE(report["ignoredClassLines"].toArray(), (QJsonArray{9, 10}));
    QCOMPARE(report["recordsWithoutClass"].toArray().size(), 0);
    QCOMPARE(report["recordsPerClass"].toArray()[9].toInt(), 1);
    // The window lists the seven it loads, and what it shows of class 9.
    const Run listed = RunCli({"list", "--password-stdin", store.dataPath(), "Classe 6"}, PasswordLine());
    QCOMPARE(listed.out, QByteArray("Ultimo\n"));
    // The eighth class line gives no class that can be asked for, so its name is as unknown as one
    // that is nowhere in the file.
    QCOMPARE(RunCli({"list", "--password-stdin", store.dataPath(), "Classe 7"}, PasswordLine()).exitCode, 1);
}

// However many lines are damaged, the report names the first twenty and
// counts the rest: its memory does not grow with the file.
void CliTest::checkKeepsTheFirstOfManyDamagedLines() {
    Store store;
    std::vector<std::string> lines = {arcavo::HeaderLine(kPassword, arcavo::kCreationTag)};
    for (int n = 0; n < 5000; ++n) lines.push_back("x");
    for (int n = 0; n < 30; ++n) lines.push_back(RecordLineOf({9, {"Senza classe"}}));
    WriteFile(store.dataPath(), Joined(lines));
    const Run run = RunCli({"check", "--json", store.dataPath()});
    QCOMPARE(run.exitCode, 1);
    const QJsonObject report = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(report["damagedLineCount"].toInt(), 5000);
    QList<int> first;
    for (int line = 2; line < 22; ++line) first << line;
    QCOMPARE(DamagedLines(report), first);
    QCOMPARE(report["recordWithoutClassCount"].toInt(), 30);
    // The limit of twenty holds for this list on its own, not for the two together, while the
    // count beside it still gives 30.
    QCOMPARE(report["recordsWithoutClass"].toArray().size(), 20);
    QCOMPARE(report["recordsWithoutClass"].toArray()[0].toObject()["line"].toInt(), 5002);
    const Run text = RunCli({"check", store.dataPath()});
    // The text report groups thousands with a point, as Italian does. The JSON count above is a
    // plain number.
    QVERIFY2(text.out.contains("Righe danneggiate: 5.000\n"), text.out);
    QVERIFY2(text.out.contains("  riga 21: ") && !text.out.contains("  riga 22: "), text.out);
    // 5000 damaged lines less the 20 listed leaves 4980.
    QVERIFY2(text.out.contains("... e altre 4.980 (sono elencate solo le prime 20)"), text.out);
}

void CliTest::checkTakesAnotherWritersTag_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("tag");
    // The password part is the same in the first three rows, so what changes between them is what
    // follows the separator.
    const QByteArray password = QByteArray::fromStdString(arcavo::Cifra(kPassword));
    QTest::newRow("another tag") << password + "\x1e" + "Scritto da un altro.     " << 0 << "other";
    QTest::newRow("no tag") << password + "\x1e" << 0 << "other";
    QTest::newRow("a tag of this program")
        << password + "\x1e" + QByteArray(arcavo::kChangeTag.data(), 25) << 0 << "change";
    // Bytes below the cipher's shifts: no typed password gives them.
    QTest::newRow("a password no login can match")
        << QByteArray("\x01\x01\x01\x1e") + "Scritto da un altro." << 1 << "other";
}

// The header's tag is its writer's choice: a store of another writer, or of
// another version, is whole when its lines are.
void CliTest::checkTakesAnotherWritersTag() {
    QFETCH(QByteArray, header);
    QFETCH(int, exitCode);
    QFETCH(QString, tag);
    Store store;
    std::vector<std::string> lines = StoreLines();
    // Only the header is exchanged. The class line and the records stay good, so a damaged line in
    // the report can come from nothing but the header.
    lines.front() = header.toStdString();
    WriteFile(store.dataPath(), Joined(lines));
    const Run json = RunCli({"check", "--json", store.dataPath()});
    QCOMPARE(json.exitCode, exitCode);
    const QJsonObject report = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(report["header"].toObject()["tag"].toString(), tag);
    QCOMPARE(DamagedLines(report), exitCode == 0 ? QList<int>{} : QList<int>{1});
    const Run text = RunCli({"check", store.dataPath()});
    QCOMPARE(text.exitCode, exitCode);
    // This holds for the row that exits with 1 too: its header does contain a password, though not
    // one that can be typed.
    if (tag == "other")
        QVERIFY2(text.out.contains("Intestazione: password presente, scritta di un altro programma\n"), text.out);
    if (exitCode == 0) QVERIFY2(text.out.contains("Il file \xc3\xa8 integro."), text.out);
}

void CliTest::checkCannotRead_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");  // in the message, in Italian
    QTest::newRow("missing") << "missing"
                             << "non esiste";
    QTest::newRow("a folder") << "folder"
                              << "\u00e8 una cartella";
    QTest::newRow("no permission") << "unreadable"
                                   << "(manca il permesso)";
    QTest::newRow("a socket") << "socket"
                              << "(al suo posto c'\u00e8 una FIFO, un dispositivo o un altro file speciale)";
    QTest::newRow("missing, with its backup") << "backup"
                                              << "non esiste, ma accanto c'\u00e8 il suo backup ";
    QTest::newRow("a FIFO") << "fifo"
                            << "(al suo posto c'\u00e8 una FIFO, un dispositivo o un altro file speciale)";
    QTest::newRow("a link to /dev/zero") << "zero"
                                         << "(al suo posto c'\u00e8 una FIFO, un dispositivo o un altro file speciale)";
}

// Nothing in place of a data file holds the command up or gets an English
// reason.
void CliTest::checkCannotRead() {
    // Sets up one obstacle in place of the data file and then runs the same check on it. Unless a
    // branch below changes `path`, the file asked for is one that does not exist.
    QFETCH(QString, what);
    QFETCH(QString, reason);
    Store store;
    store.write();
    QString path = store.path("nessuno.dla");
    QStringList command = {ARCAVO_CLI_PATH, "check", path};
    if (what == "folder") QVERIFY(QDir(store.dir.path()).mkdir("nessuno.dla"));
    if (what == "fifo") QCOMPARE(::mkfifo(path.toLocal8Bit(), 0600), 0);
    if (what == "zero") QVERIFY(QFile::link("/dev/zero", path));
    // Made for all the rows, so that one guard can close it; just the socket row binds it to the
    // path, which creates the socket's file in the folder.
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (what == "socket") {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // A Unix socket address holds its path in a short fixed array. Strictly less leaves the
        // zero byte that ends it, which the zeroed structure supplies.
        QVERIFY(name.size() < qsizetype(sizeof address.sun_path));
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        QCOMPARE(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    const auto closeSocket = qScopeGuard([listening] { ::close(listening); });
    if (what == "backup") {
        // Another program's password change, between its two renames.
        QVERIFY(QFile::rename(store.dataPath(), store.path("Custa.Bak")));
        path = store.dataPath();
        command = {ARCAVO_CLI_PATH, "check", path};
        // The message must name the backup by its full path, which is known only once the
        // temporary folder exists and so cannot stand in the table.
        reason += store.path("Custa.Bak");
    }
    if (what == "unreadable") {
        path = store.dataPath();
        command = {ARCAVO_CLI_PATH, "check", path};
        // With no permission bits the owner cannot open the file either.
        QVERIFY(::chmod(path.toLocal8Bit(), 0) == 0);
        // Permissions stop a normal user only: the superuser runs it as one.
        if (::geteuid() == 0) {
            // QTemporaryDir makes a folder that its owner alone can enter. Without this, the other
            // user would be stopped at the folder and not at the file the row is about.
            QVERIFY(::chmod(store.dir.path().toLocal8Bit(), 0755) == 0);
            // A copy nobody can run: the build folder may lie where nobody
            // cannot go (under /root, for one).
            const QString copy = store.path("arcavo-cli");
            QVERIFY(QFile::copy(ARCAVO_CLI_PATH, copy));
            QVERIFY(::chmod(copy.toLocal8Bit(), 0755) == 0);
            command =
                QStringList{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", copy, "check", path};
        }
    }
    QProcess process;
    // `start` takes the list by reference, so it sees it after takeFirst has removed the program,
    // whichever argument is evaluated first.
    process.start(command.takeFirst(), command);
    // The time limit is part of the test: opening a FIFO that has no writer can wait for ever, and
    // /dev/zero has no end to read up to.
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Status 2 means the file could not be read, as against 1 for a file that was read and found
    // damaged.
    QCOMPARE(process.exitCode(), 2);
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(error.startsWith("arcavo-cli: ") && error.contains(reason), qPrintable(error));
}

void CliTest::checkNeverCrashesOnTheFuzzCorpus() {
    QDirIterator files(ARCAVO_SOURCE_DIR "/tests/fuzz/corpus", QDir::Files);
    int checked = 0;
    while (files.hasNext()) {
        const QString file = files.next();
        const Run run = RunCli({"check", "--json", file});
        QVERIFY2(!run.crashed, qPrintable(file));
        // The corpus files can all be opened, so a status of 2 or above would mean that content
        // was taken for a failure to read.
        QVERIFY2(run.exitCode == 0 || run.exitCode == 1, qPrintable(file));
        QJsonParseError error;
        // Damaged bytes must not leak into the report in a form that breaks its JSON, so the
        // output is parsed whatever the exit status.
        QJsonDocument::fromJson(run.out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(file));
        ++checked;
    }
    // Guards against a wrong or empty folder, where the loop would run no times and the test would
    // pass with nothing checked.
    QVERIFY(checked >= 5);
}

void CliTest::password_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("wrongMessages");
    const QByteArray right = PasswordLine();
    QTest::newRow("right") << right << 0 << 0;
    QTest::newRow("wrong, then right") << "sbagliata\n" + right << 0 << 1;
    QTest::newRow("two wrong, then right") << "a\nb\n" + right << 0 << 2;
    // There are three tries. The message invites another one, so it comes after the first and the
    // second but not after the third: two messages, and the right password on the fourth line
    // comes too late.
    QTest::newRow("three wrong") << "a\nb\nc\n" + right << 3 << 2;
    // Input that ends after two wrong lines gives the same status and count as three wrong ones,
    // since both were followed by an invitation.
    QTest::newRow("two wrong, then no more") << QByteArray("a\nb\n") << 3 << 2;
    QTest::newRow("nothing") << QByteArray() << 3 << 0;
    // A password that merely begins with the right one is wrong. It gets one message, and then the
    // input ends.
    QTest::newRow("the password and more after it") << QByteArray::fromStdString(kPassword) + "x\n" << 3 << 1;
    // A character the file cannot hold is not counted, as at the login.
    QTest::newRow("uncountable, then three wrong") << QByteArray("\xc5\x82\na\nb\nc\n") << 3 << 2;
    QTest::newRow("uncountable, two wrong, right") << "\xc5\x82\na\nb\n" + right << 0 << 2;
}

void CliTest::password() {
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(int, wrongMessages);
    Store store;
    store.write();
    const Run run = RunCli({"list", "--password-stdin", store.dataPath()}, input);
    QCOMPARE(run.exitCode, exitCode);
    // Counts the wording that invites another try, so the message about a character the file
    // cannot hold is not among them.
    QCOMPARE(run.err.count("password errata, riprova"), wrongMessages);
    QCOMPARE(run.out.contains("Carte Credito"), exitCode == 0);
    // Covers the row that types the right password with a letter more, where echoing the wrong
    // input back would show the real one.
    QVERIFY(!run.err.contains(QByteArray::fromStdString(kPassword)));
}

void CliTest::passwordWithoutTerminal() {
    Store store;
    store.write();
    // RunCli starts the command in a session without a terminal. The password waiting on standard
    // input must not be taken unasked: the command refuses and names the option that allows it.
    const Run run = RunCli({"list", store.dataPath()}, PasswordLine());
    QCOMPARE(run.exitCode, 4);
    QVERIFY(run.err.contains("--password-stdin"));
    QVERIFY(run.out.isEmpty());
}

// On a real terminal (a pseudo-terminal the test holds): the prompt comes,
// the typed password is not echoed, and the terminal gets its echo back.
void CliTest::passwordFromTheTerminalIsNotEchoed() {
    Store store;
    store.write();
    // Prepared before the fork, so that the child has nothing left to do but call exec.
    const QByteArray path = store.dataPath().toLocal8Bit();
    int terminal = -1;
    // The child gets the new terminal as its controlling terminal and as its three standard
    // streams; the test keeps the other end, through which it types and sees the screen.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    QVERIFY(child >= 0);
    if (child == 0) {
        ::execl(ARCAVO_CLI_PATH, "arcavo-cli", "list", path.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Gathers what comes over the whole run. An echo may come at any moment, so the last check
    // needs all of it and not just the latest piece.
    QByteArray seen;
    const auto readUntil = [&](const QByteArray& wanted) {
        QElapsedTimer timer;
        timer.start();
        // Waits in steps of at most 100 ms and gives up after five seconds, so a prompt that does
        // not come fails the test and does not hang it.
        while (!seen.contains(wanted) && timer.elapsed() < 5000) {
            pollfd ready{terminal, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            // On Linux, reading this end fails once the child has closed its own; that is the
            // normal end of the output.
            if (got <= 0) break;
            seen.append(buffer, got);
        }
        return seen.contains(wanted);
    };
    QVERIFY2(readUntil("Password: "), seen.constData());
    // Typed as soon as the prompt shows: the echo must be off by then.
    const QByteArray typed = PasswordLine();
    QCOMPARE(::write(terminal, typed.constData(), size_t(typed.size())), ssize_t(typed.size()));
    // A class name from the listing shows that the password was taken and that the command got
    // past the prompt.
    QVERIFY2(readUntil("Fotografie"), seen.constData());
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    termios after{};
    // Asked after the child has ended and before the terminal is closed: the settings are lost
    // with it.
    QCOMPARE(::tcgetattr(terminal, &after), 0);
    ::close(terminal);
    QVERIFY(after.c_lflag & ECHO);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY2(!seen.contains(QByteArray::fromStdString(kPassword)), seen.constData());
}

void CliTest::listGivesTheRecordListsOrder() {
    Store store;
    std::vector<std::string> lines = StoreLines();
    // Capitals, accented letters, digits and a sign, in no order. The literals are split after
    // some escapes because a hexadecimal escape takes all the hex digits that follow: in
    // "\xc9clair" the c would be read as part of the number.
    const std::vector<std::string> names = {"patente",
                                            "Zeta",
                                            "abete",
                                            "\xc9"
                                            "clair",
                                            "\xe8"
                                            "dera",
                                            "Abete",
                                            "\x8a"
                                            "imun",
                                            "zeta",
                                            "10",
                                            "9",
                                            "\xb5"
                                            "m"};
    for (const auto& name : names) lines.push_back(RecordLineOf({1, {name}}));
    WriteFile(store.dataPath(), Joined(lines));
    const Run run = RunCli({"list", "--password-stdin", store.dataPath(), "Doc.Personali"}, PasswordLine());
    QCOMPARE(run.exitCode, 0);
    // The fixture already has two documents of this name, and the list must show both.
    QStringList expected = {"Patente", "Patente"};
    for (const auto& name : names) expected << Cp(name);
    // The expected order comes from the window's own function on text, while the command sorts
    // bytes; a difference between the two shows here.
    SortRecordNames(expected);  // the window's own order of its record list
    QCOMPARE(QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts), expected);
    // By number too; a class with no records lists nothing.
    QCOMPARE(RunCli({"list", "--password-stdin", store.dataPath(), "1"}, PasswordLine()).out, run.out);
    const Run banca = RunCli({"list", "--password-stdin", store.dataPath(), "3"}, PasswordLine());
    QCOMPARE(banca.out, QByteArray("Conto\n"));
    const Run classes = RunCli({"list", "--password-stdin", store.dataPath()}, PasswordLine());
    // Number, name and record count, separated by tabs. The second class has the fixture's 2
    // documents and the 11 added here, hence 13.
    QCOMPARE(classes.out, QByteArray("0\tCarte Credito\t2\n1\tDoc.Personali\t13\n2\tFotografie\t1\n3\tBanca\t1\n"));
}

void CliTest::showCard() {
    Store store;
    store.write();
    // The name holds a euro sign, so this also checks that a UTF-8 argument finds a name stored as
    // Windows-1252.
    const QString card = Cp(Records()[0].values[0]);
    const Run hidden = RunCli({"show", "--password-stdin", store.dataPath(), "Carte Credito", card}, PasswordLine());
    QCOMPARE(hidden.exitCode, 0);
    const QStringList shown = QString::fromUtf8(hidden.out).split('\n');
    QVERIFY(shown.contains("| Banca Uno"));
    QVERIFY(shown.contains("| 4111 1111"));
    QVERIFY(shown.contains("| Mario Rossi   12/27"));
    // The PIN's place says that it is hidden and how to see it, so an absent PIN cannot be
    // mistaken for an empty one.
    QVERIFY(shown.contains("| Ph.800 123   [Pin]   (PIN nascosto: --show-pin per mostrarlo)"));
    QVERIFY(shown.contains("| [Free]   note \u00e8"));
    QVERIFY(shown.contains("Immagine: " + store.path(card + ".bmp")));
    QVERIFY(!hidden.out.contains("1234") && !hidden.err.contains("1234"));
    // The class is given by its number this time. With the option, the same line of the card must
    // carry the PIN in place of the notice.
    const Run pin = RunCli({"show", "--password-stdin", "--show-pin", store.dataPath(), "0", card}, PasswordLine());
    QCOMPARE(pin.exitCode, 0);
    QVERIFY(QString::fromUtf8(pin.out).split('\n').contains("| Ph.800 123   [Pin]   1234"));
}

// A picture named in other letters, as files from Windows often are, is
// found by show and attached by the export, as the window shows it.
void CliTest::picturesInAnotherLetterCase() {
    Store store;
    store.write();
    // Different from the first card's picture, so the comparison at the end tells which of the two
    // files was attached.
    const QByteArray picture = CardPicture() + "AMEX";
    WriteFile(store.path("AMEX.BMP"), picture);
    const Run shown = RunCli({"show", "--password-stdin", store.dataPath(), "0", "Amex"}, PasswordLine());
    QCOMPARE(shown.exitCode, 0);
    QVERIFY2(shown.out.contains("Immagine: " + store.path("AMEX.BMP").toUtf8() + "\n"), shown.out);
    const Run exported = Export(store, "keepass-xml", store.path("uscita.xml"));
    QCOMPARE(exported.exitCode, 0);
    // The two pictures that the store comes with and the one added here.
    QVERIFY2(exported.err.contains("e 3 immagini"), exported.err);
    const Groups groups = ReadKeePassXml(ReadFile(store.path("uscita.xml")));
    const QList<Entry> cards = groups[ClassNameOf(0)];
    const auto amex =
        std::find_if(cards.begin(), cards.end(), [](const Entry& e) { return e.strings["Title"] == "Amex"; });
    QVERIFY(amex != cards.end());
    // The attachment carries the name of the file found, in its own capitals, and not the one made
    // from the record's name.
    QCOMPARE(amex->pictures, (QMap<QString, QByteArray>{{"AMEX.BMP", picture}}));
}

void CliTest::showGridFindsTheFirstOfTwo() {
    Store store;
    store.write();
    const Run run = RunCli({"show", "--password-stdin", store.dataPath(), "Doc.Personali", "Patente"}, PasswordLine());
    QCOMPARE(run.exitCode, 0);
    const QString out = QString::fromUtf8(run.out);
    // Anchored to whole lines, with the run of spaces left open: the label and the value are
    // checked, the width of the column is not.
    QVERIFY(out.contains(QRegularExpression("^  Nome Doc\\. +Patente$", QRegularExpression::MultilineOption)));
    QVERIFY(out.contains(QRegularExpression("^  Nr\\. Doc\\. +U1234$", QRegularExpression::MultilineOption)));
    QVERIFY(out.contains(QRegularExpression("^  Validit\u00e0 +2030$", QRegularExpression::MultilineOption)));
    QVERIFY(out.contains(QRegularExpression("^  Free +libera \u00df$", QRegularExpression::MultilineOption)));
    // The number of the second record of the same name. Seeing it would mean that the look-up went
    // past the first or merged the two.
    QVERIFY(!out.contains("SECONDA"));
    const Run photo =
        RunCli({"show", "--password-stdin", store.dataPath(), "2", Cp(Records()[2].values[0])}, PasswordLine());
    // A photograph's picture is the .jpg named after the record, here with ß in its name.
    QVERIFY(QString::fromUtf8(photo.out).contains("Foto: " + store.path(Cp(Records()[2].values[0]) + ".jpg")));
}

void CliTest::showUnknown_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("name");
    QTest::newRow("no such record") << "Doc.Personali"
                                    << "Nessuno";
    // The record exists, but in another class: the look-up must stay inside the class that was
    // asked for.
    QTest::newRow("name of another class") << "Carte Credito"
                                           << "Patente";
    QTest::newRow("no such class") << "Banche"
                                   << "Conto";
    // 4 is a number that a user class could have, but this store has just one user class, number
    // 3.
    QTest::newRow("class number without class") << "4"
                                                << "Conto";
    // ł has no place in Windows-1252, so no stored name can match. It must count as not found, and
    // not be replaced by some similar character that could match.
    QTest::newRow("a name the file cannot hold") << "3"
                                                 << "Conto \u0142";
}

void CliTest::showUnknown() {
    QFETCH(QString, className);
    QFETCH(QString, name);
    Store store;
    store.write();
    const Run run = RunCli({"show", "--password-stdin", store.dataPath(), className, name}, PasswordLine());
    QCOMPARE(run.exitCode, 1);
    // Nothing goes to standard output on a failed look-up, so a script that reads it gets no half
    // answer.
    QVERIFY(run.out.isEmpty());
}

void CliTest::exportXmlHoldsEveryRecordAndPicture() {
    Store store;
    store.write();
    const QString output = store.path("uscita.xml");
    const Run run = Export(store, "keepass-xml", output);
    QCOMPARE(run.exitCode, 0);
    // The warning and the counts go to the error stream; standard output is kept for an export
    // sent there.
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.err.contains("NON \xc3\xa8 cifrato"));
    QVERIFY(!run.err.contains("1234"));
    const Groups groups = ReadKeePassXml(ReadFile(output));
    // Built by going through the records in file order, and the groups are compared entry by
    // entry, so the export must keep that order: "Carta €uro" comes before "Amex", though sorting
    // would turn them round.
    QMap<QString, QList<Entry>> expected;
    for (const auto& record : Records())
        expected[ClassNameOf(record.classNo)].append({ExpectedStrings(record), ExpectedPictures(record)});
    // Goes through the expected groups alone, so a further group in the XML does not make the test
    // fail.
    for (auto group = expected.begin(); group != expected.end(); ++group) {
        QVERIFY2(groups.contains(group.key()), qPrintable(group.key()));
        const auto& got = groups[group.key()];
        QCOMPARE(got.size(), group->size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].strings, (*group)[i].strings);
            QCOMPARE(got[i].pictures, (*group)[i].pictures);
        }
    }
}

void CliTest::exportCsvInKeePassXcColumns() {
    Store store;
    store.write();
    const QString output = store.path("uscita.csv");
    const Run run = Export(store, "csv", output);
    QCOMPARE(run.exitCode, 0);
    const auto rows = ReadCsv(QString::fromUtf8(ReadFile(output)));
    // The six records and the row of column names.
    QCOMPARE(rows.size(), qsizetype(Records().size() + 1));
    QCOMPARE(rows[0], (QStringList{"Group", "Title", "Username", "Password", "URL", "Notes"}));
    for (std::size_t i = 0; i < Records().size(); ++i) {
        const auto& record = Records()[i];
        const QStringList& row = rows[qsizetype(i + 1)];
        const auto strings = ExpectedStrings(record);
        QCOMPARE(row[0], ClassNameOf(record.classNo));
        QCOMPARE(row[1], strings["Title"]);
        // A class without a password has no such key, and `value` then gives an empty string,
        // which is what the column must hold.
        QCOMPARE(row[3], strings.value("Password"));
        // The notes: the free text, then each other value under its label.
        QStringList notes;
        // An empty free text adds no line; otherwise the notes of the second card would begin with
        // an empty one.
        if (!strings["Notes"].isEmpty()) notes << strings["Notes"];
        for (const auto& [key, value] : ExpectedFields(record)) notes << key + ": " + value;
        QCOMPARE(row[5], notes.join('\n'));
    }
}

// Values go out as they are, for the password manager's import; the user is
// told how many a spreadsheet would run as formulas, and never which.
void CliTest::exportCsvCountsWhatASpreadsheetTakesForFormulas() {
    Store store;
    std::vector<std::string> lines = {arcavo::HeaderLine(kPassword, arcavo::kCreationTag)};
    // Six values begin with a sign that a spreadsheet acts on: =SOMMA(A1), +39, @nota, the one
    // with a tab, -1 and the single -. In a=b and x+y the sign is not first, so they do not count.
    const std::vector<FixtureRecord> records = {
        {1, {"=SOMMA(A1)", "", "", "", "", "", "", "", "", "nota"}},
        {0, {"Visa", "", "", "", "", "", "Pin", "+39", "Free", ""}},
        {1, {"Nota", "", "", "", "", "", "", "", "", "@nota"}},
        {1, {"Tab", "", "", "", "", "", "", "", "", "\tx"}},
        {1, {"-1", "", "", "", "", "", "", "", "", "-"}},
        {1, {"Innocuo", "a=b", "", "", "", "", "", "", "", "x+y"}},
    };
    for (const auto& record : records) lines.push_back(RecordLineOf(record));
    WriteFile(store.dataPath(), Joined(lines));
    const Run run = Export(store, "csv", store.path("uscita.csv"));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains("arcavo-cli: 6 valori cominciano con =, +, -, @"), run.err);
    // Looks for values and for a record's title alike: a title beside the count would already tell
    // where to look.
    for (const char* name : {"SOMMA", "Visa", "+39", "@nota"}) QVERIFY2(!run.err.contains(name), run.err);
    const auto rows = ReadCsv(QString::fromUtf8(ReadFile(store.path("uscita.csv"))));
    QCOMPARE(rows.size(), qsizetype(records.size() + 1));
    QCOMPARE(rows[1][1], "=SOMMA(A1)");
    // The PIN keeps its plus sign. An apostrophe put before it, as is often done for spreadsheets,
    // would make the imported password a wrong one.
    QCOMPARE(rows[2][3], "+39");
    QCOMPARE(rows[3][5], "@nota");
    QCOMPARE(rows[4][5], "\tx");
    QCOMPARE(rows[5][1], "-1");
    // A carriage return counts as a first character too, while a space before the sign makes the
    // value plain text.
    QVERIFY(arcavo::cli::LooksLikeFormula("\r1") && !arcavo::cli::LooksLikeFormula(" =1"));
    QVERIFY(!arcavo::cli::LooksLikeFormula(""));
}

void CliTest::exportIsOwnerOnlyAndNeverOverwrites_data() {
    QTest::addColumn<QString>("before");
    QTest::newRow("new file") << "";
    QTest::newRow("a file already there") << "file";
    // The link points at a name that does not exist, so a check that follows it would find nothing
    // there and let the export go ahead.
    QTest::newRow("a link to a file not yet there") << "link";
}

void CliTest::exportIsOwnerOnlyAndNeverOverwrites() {
    QFETCH(QString, before);
    Store store;
    store.write();
    const QString output = store.path("uscita.xml");
    const QString target = store.path("bersaglio");
    if (before == "file") WriteFile(output, "da tenere");
    if (before == "link") QVERIFY(QFile::link(target, output));
    // Run with umask 0, so that the permissions seen below are those the command asks for and not
    // what the test's own umask left of them.
    const Run run = Export(store, "keepass-xml", output, true);
    if (before.isEmpty()) {
        QCOMPARE(run.exitCode, 0);
        struct stat info {};
        QVERIFY(::stat(output.toLocal8Bit(), &info) == 0);
        // Exactly reading and writing for the owner, with no bit for the group, for others or of
        // the special kind.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        return;
    }
    QCOMPARE(run.exitCode, 2);
    // Either wording will do: one says that the file there was left alone, the other that the
    // output could not be made.
    QVERIFY(run.err.contains("non \xc3\xa8 stato toccato") || run.err.contains("non si pu\xc3\xb2 creare"));
    if (before == "file") QCOMPARE(ReadFile(output), QByteArray("da tenere"));
    // Writing through the link would have created its target.
    QVERIFY(!QFile::exists(target));
    QVERIFY(!run.err.contains("1234"));
}

void CliTest::exportTellsOfDamagedFieldsWithoutTheirValues_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("xml") << "keepass-xml";
    QTest::newRow("csv") << "csv";
}

// A control character in a value (which the window never stores) is left
// out of the export; the user learns the line and field, never the value.
void CliTest::exportTellsOfDamagedFieldsWithoutTheirValues() {
    QFETCH(QString, format);
    Store store;
    std::vector<std::string> lines = StoreLines();
    // Byte 1 stands between two words that can be told apart, so the test sees both that the byte
    // is gone and that the text on either side is kept.
    lines.push_back(RecordLineOf({1, {"Rotto", "", "", "nascosto\x01valore"}}));
    WriteFile(store.dataPath(), Joined(lines));
    const QString output = store.path("uscita");
    const Run run = Export(store, format, output);
    // A damaged field does not stop the export: it is reported, and the command still ends with
    // success.
    QCOMPARE(run.exitCode, 0);
    // The record was added last and lines count from 1, so its number is the size of the list.
    const QByteArray line = "riga " + QByteArray::number(qsizetype(lines.size()));
    QVERIFY2(run.err.contains(line + ": "), run.err);
    QVERIFY(run.err.contains("caratteri di controllo"));
    QVERIFY(!run.err.contains("nascosto") && !run.err.contains("valore"));
    const QByteArray exported = ReadFile(output);
    // The two parts join up with nothing put in the byte's place.
    QVERIFY(exported.contains("nascostovalore"));
    QVERIFY(!exported.contains('\x01'));
}

// A partial plain copy of the secrets must not stay behind a stopped export.
namespace {

// An export of a store large enough to be caught half-way, with a watch on
// its folder: the kernel reports writes to a file of the folder, even one
// without a name, so the test sees when the export has written its first
// bytes, without looking into the process.
class WatchedExport {
public:
    explicit WatchedExport(Store& store) : store_(store) {
        // Writes the data file alone, without the pictures of Store::write, so that "Custa.dla" is
        // the one name FolderAfter should find once an export has been stopped.
        QByteArray bytes = Joined(StoreLines());
        const QByteArray record = QByteArray::fromStdString(RecordLineOf(Records()[1])) + "\r\n";
        // 300000 more copies of one document, so that the export is still at work when the test
        // acts on it.
        bytes += record.repeated(300000);
        // Written before the watch is set, so that the test's own writing is not among the events.
        WriteFile(store.dataPath(), bytes);
        watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(watch_, QFile::encodeName(store.dir.path()).constData(), IN_MODIFY);
    }
    ~WatchedExport() {
        // A check that fails returns from the test early and leaves the command running. It is
        // ended here, while the store's folder, declared before this object, still exists.
        if (process.state() != QProcess::NotRunning) process.kill(), process.waitForFinished(5000);
        ::close(watch_);
    }
    QString output() const { return store_.path("uscita.xml"); }
    void start() {
        process.start(ARCAVO_CLI_PATH,
                      {"export", "--password-stdin", store_.dataPath(), "--format", "keepass-xml", output()});
        process.waitForStarted(5000);
        process.write(PasswordLine());
        process.closeWriteChannel();
    }
    // True once a file other than the data file is written to.
    bool waitForWriting() {
        QElapsedTimer timer;
        timer.start();
        // Asks with no wait whether the command has ended, so an export that fails at once does
        // not use up the ten seconds.
        while (timer.elapsed() < 10000 && !process.waitForFinished(0)) {
            pollfd ready{watch_, POLLIN, 0};
            if (::poll(&ready, 1, 10) != 1) continue;
            // The bytes are read as inotify_event below, which needs that type's alignment; a
            // plain char array does not promise it.
            alignas(inotify_event) char buffer[4096];
            const ssize_t got = ::read(watch_, buffer, sizeof buffer);
            // One read may return several events, and they differ in length: the next begins after
            // the fixed part and `len` bytes of name, padding included.
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event about the folder itself has no name and a `len` of 0. Otherwise the
                // name ends in a zero byte, so it can be compared as a string.
                if (event->len > 0 && std::string_view(event->name) != "Custa.dla") return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }
    // Public because the tests signal the command and read its state, exit status and messages
    // themselves.
    QProcess process;

private:
    // A reference: the store must be declared before the export that uses it.
    Store& store_;
    int watch_ = -1;
};

// The names in the folder, hidden ones too, and whether any file there holds
// a value of the store in plain text.
std::pair<QStringList, bool> FolderAfter(const Store& store) {
    // Hidden and System bring in names starting with a point, links that lead nowhere and special
    // files, so that a leftover of any such kind is seen.
    const QStringList names =
        QDir(store.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool plain = false;
    // Searches for "Motorizzazione", a value of the record repeated all through the store. The
    // data file holds it enciphered, so finding it as it is means plain text was left behind.
    for (const QString& name : names)
        plain = plain || ReadFile(store.path(name)).contains(QByteArray::fromStdString(Records()[1].values[2]));
    return {names, plain};
}

}  // namespace

void CliTest::exportStoppedHalfWayLeavesNoPlainText_data() {
    QTest::addColumn<int>("signal");
    // This signal cannot be caught, so no clean-up in the command can run: the partial file must
    // be one that goes away with the process.
    QTest::newRow("SIGKILL") << SIGKILL;
    QTest::newRow("SIGQUIT") << SIGQUIT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

// Stopped by any signal once it has written part of the export, the command
// leaves no file under the output's name, nor any other file in the folder,
// nor a value of the store in plain text anywhere there.
void CliTest::exportStoppedHalfWayLeavesNoPlainText() {
    QFETCH(int, signal);
    Store store;
    WatchedExport exporting(store);
    exporting.start();
    QVERIFY2(exporting.waitForWriting(), "the export wrote nothing before it ended");
    // Without this the signal might reach a command that had already ended, and the test would say
    // nothing about a partial export.
    QVERIFY2(exporting.process.state() == QProcess::Running, "the export ended before it could be stopped");
    ::kill(static_cast<pid_t>(exporting.process.processId()), signal);
    QVERIFY(exporting.process.waitForFinished(5000));
    // Ended by the signal, not by an exit of its own: a shell or script that started the command
    // can tell that it was stopped.
    QCOMPARE(exporting.process.exitStatus(), QProcess::CrashExit);  // ended by the signal
    QVERIFY(!QFile::exists(exporting.output()));
    const auto [names, plain] = FolderAfter(store);
    QCOMPARE(names, QStringList{"Custa.dla"});
    QVERIFY(!plain);
}

void CliTest::exportOfAFileChangedWhileReadLeavesNothing_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("replaced") << "replaced";
}

// A data file changed under the export gives an export of neither content:
// the command fails, says so, and writes nothing.
void CliTest::exportOfAFileChangedWhileReadLeavesNothing() {
    QFETCH(QString, change);
    Store store;
    WatchedExport exporting(store);
    exporting.start();
    QVERIFY2(exporting.waitForWriting(), "the export wrote nothing before it ended");
    if (change == "truncated") {
        // Cuts the file that the command has open: what was still to be read is no longer there.
        QVERIFY(QFile::resize(store.dataPath(), 1000));
    } else {
        WriteFile(store.path("nuovo.dla"), Joined(StoreLines()));
        // The rename puts another file at the path while the command's open one keeps the old
        // content. Reading alone would go on without an error, so the change has to be looked for
        // at the path.
        QVERIFY(::rename(QFile::encodeName(store.path("nuovo.dla")).constData(),
                         QFile::encodeName(store.dataPath()).constData()) == 0);
    }
    QVERIFY(exporting.process.waitForFinished(20000));
    QCOMPARE(exporting.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(exporting.process.exitCode(), 2);
    const QByteArray err = exporting.process.readAllStandardError();
    // The message gives the cause and also says that no file was made, so that nobody looks for a
    // partial one.
    QVERIFY2(err.contains("\xc3\xa8 cambiato mentre veniva letto") && err.contains("nessun file"), err);
    QVERIFY(!QFile::exists(exporting.output()));
    // "nuovo.dla" is gone from the folder because the rename moved it over the data file.
    QCOMPARE(FolderAfter(store).first, QStringList{"Custa.dla"});
}

void CliTest::exportKeepsEveryByteAValueHolds_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("xml") << "keepass-xml";
    QTest::newRow("csv") << "csv";
}

// Each byte a stored value can hold, in the free text of a record of its
// own, comes back as its character from a reader of the format: the
// characters the format escapes, tab, LF and CR, the euro sign and the
// other high bytes. A field cut short by a byte that cannot be deciphered
// goes out as the part before it, and the user is told.
void CliTest::exportKeepsEveryByteAValueHolds() {
    QFETCH(QString, format);
    Store store;
    std::vector<std::string> lines = StoreLines();
    std::map<QString, QString> expected;  // title, free text
    for (int byte = 0; byte < 256; ++byte) {
        // The second of two bytes has the cipher's least shift: all but the
        // last two bytes fit there.
        const std::string value = std::string("x") + static_cast<char>(byte);
        // Below 0x20 only tab, line feed and carriage return are kept: the export leaves the other
        // control characters out, so they could not come back.
        const bool control = byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
        if (control || arcavo::FirstUncipherable(value)) continue;
        const std::string title = "Byte " + std::to_string(byte);
        lines.push_back(RecordLineOf({1, {title, "", "", "", "", "", "", "", "", value}}));
        expected[QString::fromStdString(title)] = Text(value);
    }
    // Bytes from 0x20 on are 224; with the 3 control characters kept they are 227, and the 2 that
    // cannot be enciphered leave 225. A change in the cipher's reach shows here before any export
    // is made.
    QCOMPARE(expected.size(), std::size_t{256 - 0x20 + 3 - 2});
    // "cut" enciphered over three bytes, then a byte below every shift.
    std::string cut = "cut";
    // The stored field is four bytes long, these three letters and the byte added on the next
    // line, so 4 is the length given to Shift, with positions counted from 1.
    for (std::size_t i = 0; i < cut.size(); ++i) cut[i] = static_cast<char>(cut[i] + arcavo::Shift(4, i + 1));
    // The free text goes in as raw bytes, since Cifra would encipher the bad byte along with the
    // rest. The other fields are empty but for the name.
    lines.push_back(arcavo::RecordLine(1, {arcavo::Cifra("Tagliato"), "", "", "", "", "", "", "", "", cut + '\x01'}));
    // Expected back is the part before the bad byte.
    expected["Tagliato"] = "cut";
    WriteFile(store.dataPath(), Joined(lines));

    const std::string dataPath = store.dataPath().toStdString();
    QBuffer out;
    QVERIFY(out.open(QIODevice::WriteOnly));
    std::vector<std::string> warnings;
    arcavo::cli::ExportCounts counts;
    // Called in this process and not through the command, so that the warnings and counts can be
    // checked as values and the output stays in memory.
    const auto status = arcavo::cli::ExportStore(
        dataPath, arcavo::cli::LoadCatalogue(dataPath),
        format == "csv" ? arcavo::cli::ExportFormat::Csv : arcavo::cli::ExportFormat::KeePassXml, out,
        [&](const std::string& w) { warnings.push_back(w); }, counts);
    QVERIFY(status.ok());
    // The 6 records of the fixture, the 225 of one byte each and the cut one: 232.
    QCOMPARE(counts.records, Records().size() + expected.size());
    // One warning for the cut field and none for the rest, so ordinary high bytes, tabs and line
    // ends are not taken for damage.
    QCOMPARE(warnings.size(), std::size_t{1});
    QVERIFY2(warnings[0].starts_with("riga " + std::to_string(lines.size()) + ": il campo 9 non si pu"),
             warnings[0].c_str());

    std::map<QString, QString> got;
    if (format == "csv") {
        // Looking up the title passes over the header row and the fixture's own records. These
        // records have just a title and a free text, so the notes column holds the free text
        // alone.
        for (const QStringList& row : ReadCsv(QString::fromUtf8(out.data())))
            if (expected.contains(row[1])) got[row[1]] = row[5];
    } else {
        // A first pass that only reads to the end: ReadKeePassXml merely warns about malformed
        // XML, and here that must fail the test.
        QXmlStreamReader xml(out.data());
        while (!xml.atEnd()) xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        const Groups groups = ReadKeePassXml(out.data());
        for (const Entry& entry : groups[ClassNameOf(1)])
            if (expected.contains(entry.strings["Title"])) got[entry.strings["Title"]] = entry.strings["Notes"];
    }
    // Goes by the expected titles, so a missing record is named. The one with byte 13 is telling
    // in XML: a reader turns a bare carriage return into a line feed, so it comes back unchanged
    // only if written as a character reference.
    for (const auto& [title, text] : expected) {
        QVERIFY2(got.contains(title), qPrintable(title));
        QCOMPARE(got[title], text);
    }
}

void CliTest::wrongCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");  // quotes what was typed
    const auto row = [](const char* name, QStringList arguments, const char* message) {
        QTest::newRow(name) << arguments << QString::fromUtf8(message);
    };
    row("nothing", {}, "manca il comando.");
    row("unknown option", {"check", "--bogus", "Custa.dla"}, "opzione sconosciuta: --bogus.");
    row("unknown option, one dash", {"check", "-bogus", "Custa.dla"}, "opzione sconosciuta: -bogus.");
    row("unknown command", {"apri", "Custa.dla"}, "comando «apri» sconosciuto.");
    row("help for an unknown command", {"help", "apri"}, "comando «apri» sconosciuto.");
    row("check with more", {"check", "Custa.dla", "altro"}, "argomenti sbagliati per check: check FILE [--json].");
    row("show without a name", {"show", "Custa.dla", "0"}, "argomenti sbagliati per show");
    // The message spans two lines: the second sends the user to the help of the command that was
    // typed.
    row("no data file", {"list"}, "manca il file dati.\nProva: arcavo-cli help list");
    row("export without format", {"export", "Custa.dla", "uscita"}, "manca --format (keepass-xml o csv).");
    row("format without value", {"export", "Custa.dla", "uscita", "--format"}, "manca il formato dopo --format");
    row("unknown format", {"export", "--password-stdin", "Custa.dla", "--format", "pdf", "x"},
        "formato «pdf» sconosciuto: keepass-xml o csv.");
    row("list --json", {"list", "--json", "Custa.dla"},
        "l'opzione --json non vale per list.\nProva: arcavo-cli help list");
    // The option is quoted with the single dash it was typed with.
    row("check -show-pin", {"check", "-show-pin", "Custa.dla"}, "l'opzione -show-pin non vale per check.");
    row("check --password-stdin", {"check", "--password-stdin", "Custa.dla"}, "l'opzione --password-stdin non vale");
    row("show --format", {"show", "--format", "csv", "Custa.dla", "0", "Visa"},
        "l'opzione --format non vale per show.");
}

// Refused in Italian, before anything is read or written.
void CliTest::wrongCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    Store store;
    store.write();
    // Run inside the store's folder, so that "Custa.dla" in the rows is a real file. A mistake in
    // the command line must be found even though the file and the password are good.
    const Run run = RunCli(arguments, PasswordLine(), store.dir.path());
    QCOMPARE(run.exitCode, 4);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith("arcavo-cli: ") && run.err.contains(message.toUtf8()), run.err);
    // Words from the English messages of Qt's command-line parser, which must not reach the user.
    QVERIFY2(!run.err.contains("Unknown") && !run.err.contains("Missing"), run.err);
    // No "uscita" or "x" was created by the rows that name an output.
    QCOMPARE(QDir(store.dir.path()).entryList(QDir::Files).size(), 3);  // the store and its two pictures
}

// The same help whichever way it is asked for; a command's own for a command.
void CliTest::helpForEachCommand() {
    const Run general = RunCli({"--help"});
    QCOMPARE(general.exitCode, 0);
    QVERIFY(general.out.startsWith("Uso: arcavo-cli COMANDO"));
    // "help" and "--help" must print the same bytes, so one text serves both.
    QCOMPARE(RunCli({"help"}).out, general.out);
    for (const char* command : {"check", "list", "show", "export"}) {
        const Run asked = RunCli({"help", command});
        QCOMPARE(asked.exitCode, 0);
        QVERIFY2(asked.out.startsWith("Uso: arcavo-cli " + QByteArray(command) + " FILE"), asked.out);
        // Without this, a command that answered with the general help could pass unnoticed in the
        // comparison that follows.
        QVERIFY(asked.out != general.out);
        QCOMPARE(RunCli({command, "--help"}).out, asked.out);
        QVERIFY2(general.out.contains("  " + QByteArray(command) + " FILE"), general.out);
    }
}

void CliTest::filesAreCheckedBeforeThePassword_data() {
    QTest::addColumn<QStringList>("arguments");  // DIR is the store's folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const auto row = [](const char* name, QStringList arguments, int exit, const char* message) {
        QTest::newRow(name) << arguments << exit << QString::fromUtf8(message);
    };
    row("missing data file", {"list", "DIR/nessuno.dla"}, 2, "non esiste.");
    // The test writes this file without the separator that ends the password in a header, so there
    // is nothing a typed password could be compared with.
    row("data file without a password", {"show", "DIR/vuoto.dla", "0", "Visa"}, 2, "non contiene una password valida");
    row("unknown format", {"export", "DIR/Custa.dla", "--format", "pdf", "DIR/uscita"}, 4, "formato «pdf» sconosciuto");
    // The output named is the data file itself, which is already there and must be left alone like
    // any other file.
    row("output already there", {"export", "DIR/Custa.dla", "--format", "csv", "DIR/Custa.dla"}, 2,
        "esiste già: non è stato toccato.");
    row("output in a missing folder", {"export", "DIR/Custa.dla", "--format", "csv", "DIR/manca/uscita"}, 2,
        "non si può creare (la cartella non esiste)");
    row("output a folder", {"export", "DIR/Custa.dla", "--format", "csv", "DIR"}, 2, "è una cartella");
}

// Without a terminal, a command that asked for the password would fail for
// the want of one: these fail for what is wrong, so they never asked.
void CliTest::filesAreCheckedBeforeThePassword() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    Store store;
    store.write();
    WriteFile(store.path("vuoto.dla"), "senza separatore\r\n");
    // QFETCH gives the test its own copy of the row, so the folder's name can be put in here; it
    // is not known when the table is filled.
    for (QString& argument : arguments) argument.replace("DIR", store.dir.path());
    const Run run = RunCli(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // The message about a missing terminal would mean that the command got as far as asking for
    // the password.
    QVERIFY2(run.err.contains(message.toUtf8()) && !run.err.contains("terminale"), run.err);
    QVERIFY(!run.err.contains("Password"));
    // The data file, its two pictures and "vuoto.dla": no output was made.
    QCOMPARE(QDir(store.dir.path()).entryList(QDir::Files).size(), 4);
}

void CliTest::exportToStandardOutput_data() {
    QTest::addColumn<QString>("output");
    QTest::newRow("-") << "-";
    QTest::newRow("/dev/stdout") << "/dev/stdout";
}

// "-" is standard output, as for other programs: the export goes through a
// pipe to its reader and no file of it is made.
void CliTest::exportToStandardOutput() {
    QFETCH(QString, output);
    Store store;
    store.write();
    const Run run = Export(store, "keepass-xml", output);
    QCOMPARE(run.exitCode, 0);
    qsizetype entries = 0;
    // Sums over the groups: the export must be complete on standard output as well.
    for (const auto& group : ReadKeePassXml(run.out)) entries += group.size();
    QCOMPARE(entries, qsizetype(Records().size()));
    // The warning names standard output in place of a file, and goes to the error stream, where it
    // cannot mix with the XML.
    QVERIFY2(run.err.contains("lo standard output NON \xc3\xa8 cifrato"), run.err);
    // A file called "-" in the folder would be a fourth.
    QCOMPARE(QDir(store.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    // A device or a FIFO is written as it is, never refused as a file
    // already there.
    QCOMPARE(Export(store, "csv", "/dev/null").exitCode, 0);
    const QString fifo = store.path("tubo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray read;
    // Opening a FIFO to write waits for a reader and the other way round, so the reader needs its
    // own thread while this one runs the command.
    std::thread reader([&] {
        QFile in(fifo);
        if (in.open(QIODevice::ReadOnly)) read = in.readAll();
    });
    const Run piped = Export(store, "csv", fifo);
    // A reader still waiting, had the command never opened the FIFO, is let go.
    if (const int unblock = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK); unblock >= 0)
        ::close(unblock);
    // `read` belongs to the other thread until it has ended; only after the join can it be looked
    // at.
    reader.join();
    QCOMPARE(piped.exitCode, 0);
    QCOMPARE(ReadCsv(QString::fromUtf8(read)).size(), qsizetype(Records().size() + 1));
}

// On a terminal the plain text would be on the screen and in its history.
void CliTest::exportRefusesTheTerminal() {
    Store store;
    store.write();
    int terminal = -1;
    // The command's standard output is a terminal here, which RunCli, with its pipes, cannot give
    // it.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        const QByteArray data = QFile::encodeName(store.dataPath());
        ::execl(ARCAVO_CLI_PATH, ARCAVO_CLI_PATH, "export", data.constData(), "--format", "csv", "-", nullptr);
        ::_exit(127);
    }
    QVERIFY(child > 0);
    QByteArray said;
    char buffer[4096];
    // Reads until the read fails or returns nothing, which happens when the child has ended and
    // its side of the terminal is closed. The output is thus taken in full before the wait.
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) said.append(buffer, got);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    ::close(terminal);
    QCOMPARE(WEXITSTATUS(status), 4);
    // There is a terminal to ask on, so the absent prompt shows that the output is refused before
    // the password is asked for.
    QVERIFY2(said.contains("lo standard output \xc3\xa8 il terminale") && !said.contains("Password"), said);
}

void CliTest::fieldKeysAreUniqueAndApartFromStandardFields() {
    arcavo::cli::StoreClass c;
    c.number = 5;
    // Labels that would clash as keys: the same one twice and once more with spaces around it, an
    // empty one, and two that are names of standard fields.
    c.labels = {"Nome", "Conto", "Nota", "Nota", "", " Nota ", "Title", "Notes", "x", "Free"};
    const auto keys = arcavo::cli::FieldKeys(c);
    QCOMPARE(keys[0], QString());  // the title
    QCOMPARE(keys[9], QString());  // the notes
    std::set<QString> distinct;
    for (int n = 1; n < 9; ++n) {
        QVERIFY(!keys[n].isEmpty());
        // `second` is false when the key was already in the set.
        QVERIFY(distinct.insert(keys[n]).second);
        QVERIFY(!QStringList({"Title", "UserName", "Password", "URL", "Notes"}).contains(keys[n]));
    }
    // The first of the equal labels keeps its bare text, and it is the later ones that are
    // changed.
    QCOMPARE(keys[2], "Nota");
    // An empty label gives way to the field's number, as ExpectedFields also assumes.
    QCOMPARE(keys[4], "Campo 4");
    c.number = 0;
    QCOMPARE(arcavo::cli::FieldKeys(c)[7], QString());  // a card's PIN is the password
}

// A label names its field's place whatever its case, accents, spaces and
// punctuation; the first of each kind takes the standard field.
void CliTest::fieldsGoWhereTheirLabelsSay() {
    using arcavo::cli::LabelRole;
    using arcavo::cli::RoleOfLabel;
    // A label counts as a whole: "Utente" is a user name but "Utente 2" is not, or a second
    // account's field could take the place of the first.
    const std::vector<std::pair<std::string, LabelRole>> roles = {
        {"Utente", LabelRole::User},
        {"NOME  UTENTE", LabelRole::User},
        {"User name:", LabelRole::User},
        {"Parola chiave", LabelRole::Password},
        {"Parola d'Ordine", LabelRole::Password},
        {"P\xe0ssword", LabelRole::Password},
        {"Nr. Pin", LabelRole::Password},
        {"Indir\xeczzo Web", LabelRole::Address},
        {"URL", LabelRole::Address},
        {"CVV:", LabelRole::Secret},
        {"Utente 2", LabelRole::None},
        {"Citt\xe0", LabelRole::None},
        {"Nota", LabelRole::None},
        {"", LabelRole::None},
    };
    for (const auto& [label, role] : roles) QVERIFY2(RoleOfLabel(label) == role, label.c_str());

    using arcavo::cli::Place;
    arcavo::cli::StoreClass c;
    c.number = 4;
    // Fields 1 to 3 take the address, user name and password. PIN at 4 also names a password, but
    // the place is taken by then, so it becomes an attribute.
    c.labels = {"Nome sito",           "Indirizzo", "Utente", "Parola chiave", "PIN",
                "Codice di sicurezza", "E-mail",    "Sito",   "Login",         "Free"};
    const auto places = arcavo::cli::FieldPlaces(c);
    const std::array<Place, 10> expected = {Place::Title,     Place::Url,       Place::UserName,  Place::Password,
                                            Place::Attribute, Place::Attribute, Place::Attribute, Place::Attribute,
                                            Place::Attribute, Place::Notes};
    // The mark is for attributes that need hiding: PIN and the security code have it, while field
    // 3, which sits in the password's own place, does not.
    const std::array<bool, 10> secret = {false, false, false, false, true, true, false, false, false, false};
    for (int n = 0; n < 10; ++n) {
        QVERIFY2(places[n].place == expected[n], qPrintable(QString::number(n)));
        QCOMPARE(places[n].secret, secret[n]);
    }
    QCOMPARE(places[4].key, "PIN");
    // A card's PIN is its password, whatever else its labels say.
    c.number = 0;
    // With number 0 field 7 is the password even though its label here is "Sito". Field 3, which
    // held that place a moment ago, gives way and must then be marked as secret.
    QVERIFY(arcavo::cli::FieldPlaces(c)[7].place == Place::Password);
    QVERIFY(arcavo::cli::FieldPlaces(c)[3].secret);  // a second password-like label
}

void CliTest::shownEscapesControlCharacters() {
    // ESC [2J would clear the terminal if printed raw. Byte 0x81 stands for no character in
    // Windows-1252 and is escaped as well, while 0x80, the euro sign, comes out as UTF-8.
    QCOMPARE(arcavo::cli::Shown("a\x1b[2Jb\x81\x80"), std::string("a\\x1B[2Jb\\x81\xe2\x82\xac"));
}

// The record order on bytes, without Qt, against comparing the names as
// QString text the way the window compares one name it inserts.
void CliTest::storageOrderIsTheWindowsTextOrder() {
    // All 256 bytes are compared with Qt's own case folding, so a fault in the table is shown by
    // itself before the sorting below depends on it.
    for (int byte = 0; byte < 256; ++byte)
        QCOMPARE(char32_t(arcavo::FoldedCharacter(static_cast<unsigned char>(byte))),
                 char32_t(QChar(arcavo::Cp1252ToUnicode(static_cast<unsigned char>(byte))).toCaseFolded().unicode()));
    // 86 first bytes, 0 to 255 in steps of 3, each with 12 second characters: 1032 names. They
    // include a zero byte, letters in both cases and names that differ in the second character
    // alone.
    std::vector<std::string> names;
    for (int a = 0; a < 256; a += 3)
        for (const char b : std::string("aAzZ\xe8\xc8\xdf\xb5\x8a\x9a 1"))
            names.push_back(std::string(1, static_cast<char>(a)) + b);
    QStringList texts;
    // Taken before the sort, so that both lists start from the same order.
    for (const auto& name : names) texts << Cp(name);
    arcavo::SortRecordNames(names);
    // Stable, so that names the comparison holds equal keep their starting order. The byte sort
    // must agree on those too for the lists to match.
    std::stable_sort(texts.begin(), texts.end(), RecordNameLess);
    QStringList sorted;
    for (const auto& name : names) sorted << Cp(name);
    QCOMPARE(sorted, texts);
}

// Runs the tests without a display. The class is declared in a source file, so the code moc makes
// for it is included below.
QTEST_GUILESS_MAIN(CliTest)
#include "test_cli.moc"
