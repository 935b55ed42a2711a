// The XML export checked against a real client: imported with
// keepassxc-cli, then every entry and picture read back and compared with
// the store's own values.
#include <QStandardPaths>

#include "tests/cli/cli_fixture.h"

using namespace cli_fixture;

namespace {

const QByteArray kVaultPassword = "cassaforte";

QByteArray KeePassXc(const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.start("keepassxc-cli", arguments);
    if (!process.waitForStarted(5000)) return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(20000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << arguments << process.readAllStandardError();
        return {};
    }
    return process.readAllStandardOutput();
}

// "Key: value" lines of `show --all`; values hold no line break here.
QMap<QString, QString> Attributes(const QByteArray& shown) {
    QMap<QString, QString> attributes;
    for (const QString& line : QString::fromUtf8(shown).split('\n', Qt::SkipEmptyParts)) {
        const auto colon = line.indexOf(": ");
        if (colon > 0)
            attributes[line.left(colon)] = line.mid(colon + 2);
        else if (line.endsWith(':'))
            attributes[line.chopped(1)] = QString();
    }
    return attributes;
}

}  // namespace

class CliKeePassXcTest : public QObject {
    Q_OBJECT
private slots:
    void importReadsBackEveryValueAndPicture();
    void loginsLandInTheClientsOwnFields();
};

void CliKeePassXcTest::importReadsBackEveryValueAndPicture() {
    if (QStandardPaths::findExecutable("keepassxc-cli").isEmpty())
        QFAIL("keepassxc-cli is missing: scripts/setup.sh installs keepassxc");
    Store store;
    store.write();
    const QString xml = store.path("uscita.xml");
    const Run run = Export(store, "keepass-xml", xml);
    QCOMPARE(run.exitCode, 0);
    const QString vault = store.path("arcavo.kdbx");
    KeePassXc({"import", "-q", "-p", "-t", "100", xml, vault}, kVaultPassword + "\n" + kVaultPassword + "\n");
    QVERIFY(QFile::exists(vault));

    int compared = 0;
    for (const auto& record : Records()) {
        const QString title = Text(record.values[0]);
        const QString entry = ClassNameOf(record.classNo) + "/" + title;
        // Two records of one name make two entries of one path: the client
        // finds one of them by path, so only names that occur once count.
        int same = 0;
        for (const auto& other : Records())
            same += other.classNo == record.classNo && other.values[0] == record.values[0];
        if (same > 1) continue;
        const auto attributes =
            Attributes(KeePassXc({"show", "-q", "--all", "-s", vault, entry}, kVaultPassword + "\n"));
        const auto expected = ExpectedStrings(record);
        for (auto value = expected.begin(); value != expected.end(); ++value)
            QCOMPARE(attributes.value(value.key(), "(missing)"), value.value());
        // Nothing more than expected beside the client's own attributes.
        for (auto got = attributes.begin(); got != attributes.end(); ++got)
            if (!expected.contains(got.key()) && got.value() != "")
                QVERIFY2(got.key() == "Uuid", qPrintable(got.key()));
        const auto pictures = ExpectedPictures(record);
        for (auto picture = pictures.begin(); picture != pictures.end(); ++picture) {
            const QString file = store.path("allegato");
            QFile::remove(file);
            KeePassXc({"attachment-export", "-q", vault, entry, picture.key(), file}, kVaultPassword + "\n");
            QCOMPARE(ReadFile(file), picture.value());
        }
        ++compared;
    }
    QCOMPARE(compared, int(Records().size()) - 2);
    // The group of the two records of one name holds both.
    const QByteArray listed = KeePassXc({"ls", "-q", vault, "Doc.Personali"}, kVaultPassword + "\n");
    QCOMPARE(listed.count("Patente"), 2);
}

// A class of web logins: its user, password and address are the entry's
// own UserName, Password and URL in the client, so that copying the
// password and opening the address work; a second secret is protected.
void CliKeePassXcTest::loginsLandInTheClientsOwnFields() {
    if (QStandardPaths::findExecutable("keepassxc-cli").isEmpty())
        QFAIL("keepassxc-cli is missing: scripts/setup.sh installs keepassxc");
    Store store;
    const std::array<std::string, 9> labels = {"Sito", "Indirizzo", "UTENTE", "Parola d'ordine", "PIN", "Nota",
                                               "",     "",          ""};
    const FixtureRecord login = {3,
                                 {"Banca Online", "https://banca.example/entra", "mario.rossi", "s3gr3t0!", "4321",
                                  "conto cointestato", "", "", "", "note \xe8"}};
    WriteFile(store.dataPath(), Joined({arcavo::HeaderLine(kPassword, arcavo::kCreationTag),
                                        arcavo::ClassLine("Siti Web", labels), RecordLineOf(login)}));
    const QString xml = store.path("uscita.xml");
    QCOMPARE(Export(store, "keepass-xml", xml).exitCode, 0);
    const QString vault = store.path("arcavo.kdbx");
    KeePassXc({"import", "-q", "-p", "-t", "100", xml, vault}, kVaultPassword + "\n" + kVaultPassword + "\n");
    QVERIFY(QFile::exists(vault));
    const QString entry = "Siti Web/Banca Online";
    const QByteArray standard =
        KeePassXc({"show", "-q", "-s", "-a", "UserName", "-a", "Password", "-a", "URL", "-a", "Notes", vault, entry},
                  kVaultPassword + "\n");
    QCOMPARE(QString::fromUtf8(standard).split('\n', Qt::SkipEmptyParts),
             (QStringList{"mario.rossi", "s3gr3t0!", "https://banca.example/entra", Text("note \xe8")}));
    const auto shown = Attributes(KeePassXc({"show", "-q", "--all", vault, entry}, kVaultPassword + "\n"));
    QCOMPARE(shown.value("Nota"), "conto cointestato");
    QCOMPARE(shown.value("PIN"), "PROTECTED");  // held back unless asked for
    QVERIFY(!shown.contains("Indirizzo") && !shown.contains("UTENTE") && !shown.contains("Parola d'ordine"));
    const auto all = Attributes(KeePassXc({"show", "-q", "--all", "-s", vault, entry}, kVaultPassword + "\n"));
    QCOMPARE(all.value("PIN"), "4321");

    // The CSV has the same fields in its own columns.
    const QString csv = store.path("uscita.csv");
    QCOMPARE(Export(store, "csv", csv).exitCode, 0);
    const QList<QByteArray> rows = ReadFile(csv).split('\n');
    QVERIFY2(rows.size() > 1 && rows[1].startsWith("\"Siti Web\",\"Banca Online\",\"mario.rossi\",\"s3gr3t0!\","
                                                   "\"https://banca.example/entra\",\"note "),
             rows.value(1));
}

QTEST_GUILESS_MAIN(CliKeePassXcTest)
#include "test_cli_keepassxc.moc"
