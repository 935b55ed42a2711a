// The real arcavo-cli run as a process on small stores: exit statuses,
// what it prints and what it keeps back, the password, the export files,
// and its report on damaged files; and its units beside it.
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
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
#include <QXmlStreamReader>

#include <map>
#include <set>

#include "cli/export.h"
#include "cli/output.h"
#include "records/record_names.h"
#include "storage/record_order.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/bad_files.h"

using namespace cli_fixture;

namespace {

QString Cp(const std::string& bytes) { return Text(bytes); }

struct Entry {
    QMap<QString, QString> strings;
    QMap<QString, QByteArray> pictures;
};
using Groups = QMap<QString, QList<Entry>>;

Groups ReadKeePassXml(const QByteArray& bytes) {
    Groups groups;
    QXmlStreamReader xml(bytes);
    QString group;
    QList<Entry>* entries = nullptr;
    Entry entry;
    QString key;
    bool inBinary = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"Name" && xml.readNext() == QXmlStreamReader::Characters) {
                group = xml.text().toString();
                entries = &groups[group];
            } else if (xml.name() == u"Entry") {
                entry = {};
            } else if (xml.name() == u"Binary") {
                inBinary = true;
            } else if (xml.name() == u"Key") {
                key = xml.readElementText();
            } else if (xml.name() == u"Value") {
                const QString value = xml.readElementText();
                if (inBinary)
                    entry.pictures[key] = QByteArray::fromBase64(value.toLatin1());
                else
                    entry.strings[key] = value;
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == u"Binary") inBinary = false;
            if (xml.name() == u"Entry" && entries) entries->append(entry);
        }
    }
    if (xml.hasError()) qWarning() << xml.errorString();
    return groups;
}

QList<QStringList> ReadCsv(const QString& text) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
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
    return rows;
}

QList<int> DamagedLines(const QJsonObject& report) {
    QList<int> lines;
    for (const auto value : report["damagedLines"].toArray()) lines << value.toObject()["line"].toInt();
    return lines;
}

}  // namespace

class CliTest : public QObject {
    Q_OBJECT
private slots:
    void checkReportsAWholeStore();
    void checkNamesTheLinesTheWindowPassesOver_data();
    void checkNamesTheLinesTheWindowPassesOver();
    void checkReportsClassLinesPastTheSeventh();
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
    void showUnknown_data();
    void showUnknown();
    void exportXmlHoldsEveryRecordAndPicture();
    void exportCsvInKeePassXcColumns();
    void exportIsOwnerOnlyAndNeverOverwrites_data();
    void exportIsOwnerOnlyAndNeverOverwrites();
    void exportTellsOfDamagedFieldsWithoutTheirValues_data();
    void exportTellsOfDamagedFieldsWithoutTheirValues();
    void exportStoppedHalfWayLeavesNoFile();
    void exportKeepsEveryByteAValueHolds_data();
    void exportKeepsEveryByteAValueHolds();
    void wrongCommandLine_data();
    void wrongCommandLine();
    void fieldKeysAreUniqueAndApartFromStandardFields();
    void shownEscapesControlCharacters();
    void storageOrderIsTheWindowsTextOrder();
};

void CliTest::checkReportsAWholeStore() {
    Store store;
    store.write();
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
    QCOMPARE(perClass, (QList<int>{2, 2, 1, 1, 0, 0, 0, 0, 0, 0}));
    QVERIFY(!text.out.contains("1234") && !json.out.contains("1234"));  // nothing deciphered is printed
}

// Line numbers as check prints them: the header is line 1.
void CliTest::checkNamesTheLinesTheWindowPassesOver_data() {
    using bad_files::Kind;
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QList<int>>("damaged");
    QTest::addColumn<QList<int>>("withoutClass");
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
    lines.push_back(RecordLineOf({9, {"Ultimo"}}));
    WriteFile(store.dataPath(), Joined(lines));
    const Run run = RunCli({"check", "--json", store.dataPath()});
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
    QCOMPARE(RunCli({"list", "--password-stdin", store.dataPath(), "Classe 7"}, PasswordLine()).exitCode, 1);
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
    QTest::newRow("a FIFO") << "fifo"
                            << "(al suo posto c'\u00e8 una FIFO, un dispositivo o un altro file speciale)";
    QTest::newRow("a link to /dev/zero") << "zero"
                                         << "(al suo posto c'\u00e8 una FIFO, un dispositivo o un altro file speciale)";
}

// Nothing in place of a data file holds the command up or gets an English
// reason.
void CliTest::checkCannotRead() {
    QFETCH(QString, what);
    QFETCH(QString, reason);
    Store store;
    store.write();
    QString path = store.path("nessuno.dla");
    QStringList command = {ARCAVO_CLI_PATH, "check", path};
    if (what == "folder") QVERIFY(QDir(store.dir.path()).mkdir("nessuno.dla"));
    if (what == "fifo") QCOMPARE(::mkfifo(path.toLocal8Bit(), 0600), 0);
    if (what == "zero") QVERIFY(QFile::link("/dev/zero", path));
    if (what == "unreadable") {
        path = store.dataPath();
        command = {ARCAVO_CLI_PATH, "check", path};
        QVERIFY(::chmod(path.toLocal8Bit(), 0) == 0);
        // Permissions stop a normal user only: the superuser runs it as one.
        if (::geteuid() == 0) {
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
    process.start(command.takeFirst(), command);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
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
        QVERIFY2(run.exitCode == 0 || run.exitCode == 1, qPrintable(file));
        QJsonParseError error;
        QJsonDocument::fromJson(run.out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(file));
        ++checked;
    }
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
    QTest::newRow("three wrong") << "a\nb\nc\n" + right << 3 << 2;
    QTest::newRow("two wrong, then no more") << QByteArray("a\nb\n") << 3 << 2;
    QTest::newRow("nothing") << QByteArray() << 3 << 0;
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
    QCOMPARE(run.err.count("password errata, riprova"), wrongMessages);
    QCOMPARE(run.out.contains("Carte Credito"), exitCode == 0);
    QVERIFY(!run.err.contains(QByteArray::fromStdString(kPassword)));
}

void CliTest::passwordWithoutTerminal() {
    Store store;
    store.write();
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
    const QByteArray path = store.dataPath().toLocal8Bit();
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    QVERIFY(child >= 0);
    if (child == 0) {
        ::execl(ARCAVO_CLI_PATH, "arcavo-cli", "list", path.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    QByteArray seen;
    const auto readUntil = [&](const QByteArray& wanted) {
        QElapsedTimer timer;
        timer.start();
        while (!seen.contains(wanted) && timer.elapsed() < 5000) {
            pollfd ready{terminal, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got <= 0) break;
            seen.append(buffer, got);
        }
        return seen.contains(wanted);
    };
    QVERIFY2(readUntil("Password: "), seen.constData());
    // Typed as soon as the prompt shows: the echo must be off by then.
    const QByteArray typed = PasswordLine();
    QCOMPARE(::write(terminal, typed.constData(), size_t(typed.size())), ssize_t(typed.size()));
    QVERIFY2(readUntil("Fotografie"), seen.constData());
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    termios after{};
    QCOMPARE(::tcgetattr(terminal, &after), 0);
    ::close(terminal);
    QVERIFY(after.c_lflag & ECHO);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY2(!seen.contains(QByteArray::fromStdString(kPassword)), seen.constData());
}

void CliTest::listGivesTheRecordListsOrder() {
    Store store;
    std::vector<std::string> lines = StoreLines();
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
    QStringList expected = {"Patente", "Patente"};
    for (const auto& name : names) expected << Cp(name);
    SortRecordNames(expected);  // the window's own order of its record list
    QCOMPARE(QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts), expected);
    // By number too; a class with no records lists nothing.
    QCOMPARE(RunCli({"list", "--password-stdin", store.dataPath(), "1"}, PasswordLine()).out, run.out);
    const Run banca = RunCli({"list", "--password-stdin", store.dataPath(), "3"}, PasswordLine());
    QCOMPARE(banca.out, QByteArray("Conto\n"));
    const Run classes = RunCli({"list", "--password-stdin", store.dataPath()}, PasswordLine());
    QCOMPARE(classes.out, QByteArray("0\tCarte Credito\t2\n1\tDoc.Personali\t13\n2\tFotografie\t1\n3\tBanca\t1\n"));
}

void CliTest::showCard() {
    Store store;
    store.write();
    const QString card = Cp(Records()[0].values[0]);
    const Run hidden = RunCli({"show", "--password-stdin", store.dataPath(), "Carte Credito", card}, PasswordLine());
    QCOMPARE(hidden.exitCode, 0);
    const QStringList shown = QString::fromUtf8(hidden.out).split('\n');
    QVERIFY(shown.contains("| Banca Uno"));
    QVERIFY(shown.contains("| 4111 1111"));
    QVERIFY(shown.contains("| Mario Rossi   12/27"));
    QVERIFY(shown.contains("| Ph.800 123   [Pin]   (PIN nascosto: --show-pin per mostrarlo)"));
    QVERIFY(shown.contains("| [Free]   note \u00e8"));
    QVERIFY(shown.contains("Immagine: " + store.path(card + ".bmp")));
    QVERIFY(!hidden.out.contains("1234") && !hidden.err.contains("1234"));
    const Run pin = RunCli({"show", "--password-stdin", "--show-pin", store.dataPath(), "0", card}, PasswordLine());
    QCOMPARE(pin.exitCode, 0);
    QVERIFY(QString::fromUtf8(pin.out).split('\n').contains("| Ph.800 123   [Pin]   1234"));
}

void CliTest::showGridFindsTheFirstOfTwo() {
    Store store;
    store.write();
    const Run run = RunCli({"show", "--password-stdin", store.dataPath(), "Doc.Personali", "Patente"}, PasswordLine());
    QCOMPARE(run.exitCode, 0);
    const QString out = QString::fromUtf8(run.out);
    QVERIFY(out.contains(QRegularExpression("^  Nome Doc\\. +Patente$", QRegularExpression::MultilineOption)));
    QVERIFY(out.contains(QRegularExpression("^  Nr\\. Doc\\. +U1234$", QRegularExpression::MultilineOption)));
    QVERIFY(out.contains(QRegularExpression("^  Validit\u00e0 +2030$", QRegularExpression::MultilineOption)));
    QVERIFY(out.contains(QRegularExpression("^  Free +libera \u00df$", QRegularExpression::MultilineOption)));
    QVERIFY(!out.contains("SECONDA"));
    const Run photo =
        RunCli({"show", "--password-stdin", store.dataPath(), "2", Cp(Records()[2].values[0])}, PasswordLine());
    QVERIFY(QString::fromUtf8(photo.out).contains("Foto: " + store.path(Cp(Records()[2].values[0]) + ".jpg")));
}

void CliTest::showUnknown_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("name");
    QTest::newRow("no such record") << "Doc.Personali"
                                    << "Nessuno";
    QTest::newRow("name of another class") << "Carte Credito"
                                           << "Patente";
    QTest::newRow("no such class") << "Banche"
                                   << "Conto";
    QTest::newRow("class number without class") << "4"
                                                << "Conto";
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
    QVERIFY(run.out.isEmpty());
}

void CliTest::exportXmlHoldsEveryRecordAndPicture() {
    Store store;
    store.write();
    const QString output = store.path("uscita.xml");
    const Run run = Export(store, "keepass-xml", output);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.err.contains("NON \xc3\xa8 cifrato"));
    QVERIFY(!run.err.contains("1234"));
    const Groups groups = ReadKeePassXml(ReadFile(output));
    QMap<QString, QList<Entry>> expected;
    for (const auto& record : Records())
        expected[ClassNameOf(record.classNo)].append({ExpectedStrings(record), ExpectedPictures(record)});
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
    QCOMPARE(rows.size(), qsizetype(Records().size() + 1));
    QCOMPARE(rows[0], (QStringList{"Group", "Title", "Username", "Password", "URL", "Notes"}));
    for (std::size_t i = 0; i < Records().size(); ++i) {
        const auto& record = Records()[i];
        const QStringList& row = rows[qsizetype(i + 1)];
        const auto strings = ExpectedStrings(record);
        QCOMPARE(row[0], ClassNameOf(record.classNo));
        QCOMPARE(row[1], strings["Title"]);
        QCOMPARE(row[3], strings.value("Password"));
        // The notes: the free text, then each other value under its label.
        QStringList notes;
        if (!strings["Notes"].isEmpty()) notes << strings["Notes"];
        for (const auto& [key, value] : ExpectedFields(record)) notes << key + ": " + value;
        QCOMPARE(row[5], notes.join('\n'));
    }
}

void CliTest::exportIsOwnerOnlyAndNeverOverwrites_data() {
    QTest::addColumn<QString>("before");
    QTest::newRow("new file") << "";
    QTest::newRow("a file already there") << "file";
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
    const Run run = Export(store, "keepass-xml", output, true);
    if (before.isEmpty()) {
        QCOMPARE(run.exitCode, 0);
        struct stat info {};
        QVERIFY(::stat(output.toLocal8Bit(), &info) == 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        return;
    }
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains("non \xc3\xa8 stato toccato") || run.err.contains("non si pu\xc3\xb2 creare"));
    if (before == "file") QCOMPARE(ReadFile(output), QByteArray("da tenere"));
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
    lines.push_back(RecordLineOf({1, {"Rotto", "", "", "nascosto\x01valore"}}));
    WriteFile(store.dataPath(), Joined(lines));
    const QString output = store.path("uscita");
    const Run run = Export(store, format, output);
    QCOMPARE(run.exitCode, 0);
    const QByteArray line = "riga " + QByteArray::number(qsizetype(lines.size()));
    QVERIFY2(run.err.contains(line + ": "), run.err);
    QVERIFY(run.err.contains("caratteri di controllo"));
    QVERIFY(!run.err.contains("nascosto") && !run.err.contains("valore"));
    const QByteArray exported = ReadFile(output);
    QVERIFY(exported.contains("nascostovalore"));
    QVERIFY(!exported.contains('\x01'));
}

// A partial plain copy of the secrets must not stay behind a stopped export.
void CliTest::exportStoppedHalfWayLeavesNoFile() {
    Store store;
    QByteArray bytes = Joined(StoreLines());
    const QByteArray record = QByteArray::fromStdString(RecordLineOf(Records()[1])) + "\r\n";
    bytes += record.repeated(300000);
    WriteFile(store.dataPath(), bytes);
    const QString output = store.path("uscita.xml");
    QProcess process;
    process.start(ARCAVO_CLI_PATH, {"export", "--password-stdin", store.dataPath(), "--format", "keepass-xml", output});
    QVERIFY(process.waitForStarted(5000));
    process.write(PasswordLine());
    process.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 0 || process.state() == QProcess::NotRunning, 8000);
    QVERIFY2(process.state() == QProcess::Running, "the export ended before it could be stopped");
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);  // ended by the signal, as it asked
    QVERIFY(!QFile::exists(output));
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
        const bool control = byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
        if (control || arcavo::FirstUncipherable(value)) continue;
        const std::string title = "Byte " + std::to_string(byte);
        lines.push_back(RecordLineOf({1, {title, "", "", "", "", "", "", "", "", value}}));
        expected[QString::fromStdString(title)] = Text(value);
    }
    QCOMPARE(expected.size(), std::size_t{256 - 0x20 + 3 - 2});
    // "cut" enciphered over three bytes, then a byte below every shift.
    std::string cut = "cut";
    for (std::size_t i = 0; i < cut.size(); ++i) cut[i] = static_cast<char>(cut[i] + arcavo::Shift(4, i + 1));
    lines.push_back(arcavo::RecordLine(1, {arcavo::Cifra("Tagliato"), "", "", "", "", "", "", "", "", cut + '\x01'}));
    expected["Tagliato"] = "cut";
    WriteFile(store.dataPath(), Joined(lines));

    const std::string dataPath = store.dataPath().toStdString();
    QBuffer out;
    QVERIFY(out.open(QIODevice::WriteOnly));
    std::vector<std::string> warnings;
    arcavo::cli::ExportCounts counts;
    const auto status = arcavo::cli::ExportStore(
        dataPath, arcavo::cli::LoadCatalogue(dataPath),
        format == "csv" ? arcavo::cli::ExportFormat::Csv : arcavo::cli::ExportFormat::KeePassXml, out,
        [&](const std::string& w) { warnings.push_back(w); }, counts);
    QVERIFY(status.ok());
    QCOMPARE(counts.records, Records().size() + expected.size());
    QCOMPARE(warnings.size(), std::size_t{1});
    QVERIFY2(warnings[0].starts_with("riga " + std::to_string(lines.size()) + ": il campo 9 non si pu"),
             warnings[0].c_str());

    std::map<QString, QString> got;
    if (format == "csv") {
        for (const QStringList& row : ReadCsv(QString::fromUtf8(out.data())))
            if (expected.contains(row[1])) got[row[1]] = row[5];
    } else {
        QXmlStreamReader xml(out.data());
        while (!xml.atEnd()) xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        const Groups groups = ReadKeePassXml(out.data());
        for (const Entry& entry : groups[ClassNameOf(1)])
            if (expected.contains(entry.strings["Title"])) got[entry.strings["Title"]] = entry.strings["Notes"];
    }
    for (const auto& [title, text] : expected) {
        QVERIFY2(got.contains(title), qPrintable(title));
        QCOMPARE(got[title], text);
    }
}

void CliTest::wrongCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("unknown option") << QStringList{"check", "--bogus", "Custa.dla"};
    QTest::newRow("unknown command") << QStringList{"apri", "Custa.dla"};
    QTest::newRow("check with more") << QStringList{"check", "Custa.dla", "altro"};
    QTest::newRow("show without a name") << QStringList{"show", "Custa.dla", "0"};
    QTest::newRow("export without format") << QStringList{"export", "Custa.dla", "uscita"};
    QTest::newRow("format without value") << QStringList{"export", "Custa.dla", "uscita", "--format"};
    QTest::newRow("unknown format") << QStringList{"export", "--password-stdin", "Custa.dla", "--format", "pdf", "x"};
}

// Refused in Italian, before anything is read or written.
void CliTest::wrongCommandLine() {
    QFETCH(QStringList, arguments);
    Store store;
    store.write();
    const Run run = RunCli(arguments, PasswordLine(), store.dir.path());
    QCOMPARE(run.exitCode, 4);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith("arcavo-cli: ") && !run.err.contains("Unknown") && !run.err.contains("Missing"),
             run.err);
    QCOMPARE(QDir(store.dir.path()).entryList(QDir::Files).size(), 3);  // the store and its two pictures
    const Run help = RunCli({"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("Uso: arcavo-cli"));
}

void CliTest::fieldKeysAreUniqueAndApartFromStandardFields() {
    arcavo::cli::StoreClass c;
    c.number = 5;
    c.labels = {"Nome", "Password", "Nota", "Nota", "", " Nota ", "Title", "Notes", "x", "Free"};
    const auto keys = arcavo::cli::FieldKeys(c);
    QCOMPARE(keys[0], QString());  // the title
    QCOMPARE(keys[9], QString());  // the notes
    std::set<QString> distinct;
    for (int n = 1; n < 9; ++n) {
        QVERIFY(!keys[n].isEmpty());
        QVERIFY(distinct.insert(keys[n]).second);
        QVERIFY(!QStringList({"Title", "UserName", "Password", "URL", "Notes"}).contains(keys[n]));
    }
    QCOMPARE(keys[2], "Nota");
    QCOMPARE(keys[4], "Campo 4");
    c.number = 0;
    QCOMPARE(arcavo::cli::FieldKeys(c)[7], QString());  // a card's PIN is the password
}

void CliTest::shownEscapesControlCharacters() {
    QCOMPARE(arcavo::cli::Shown("a\x1b[2Jb\x81\x80"), std::string("a\\x1B[2Jb\\x81\xe2\x82\xac"));
}

// The record order on bytes, without Qt, against comparing the names as
// QString text the way the window compares one name it inserts.
void CliTest::storageOrderIsTheWindowsTextOrder() {
    for (int byte = 0; byte < 256; ++byte)
        QCOMPARE(char32_t(arcavo::FoldedCharacter(static_cast<unsigned char>(byte))),
                 char32_t(QChar(arcavo::Cp1252ToUnicode(static_cast<unsigned char>(byte))).toCaseFolded().unicode()));
    std::vector<std::string> names;
    for (int a = 0; a < 256; a += 3)
        for (const char b : std::string("aAzZ\xe8\xc8\xdf\xb5\x8a\x9a 1"))
            names.push_back(std::string(1, static_cast<char>(a)) + b);
    QStringList texts;
    for (const auto& name : names) texts << Cp(name);
    arcavo::SortRecordNames(names);
    std::stable_sort(texts.begin(), texts.end(), RecordNameLess);
    QStringList sorted;
    for (const auto& name : names) sorted << Cp(name);
    QCOMPARE(sorted, texts);
}

QTEST_GUILESS_MAIN(CliTest)
#include "test_cli.moc"
