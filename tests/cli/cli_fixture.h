// A small store for the command line's tests, with all three built-in
// classes, a user class, letters of Windows-1252 beyond ASCII and pictures
// beside the data file; and a way to run the real arcavo-cli on it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <string>
#include <vector>

#include <QMap>

#include "storage/builtin_classes.h"
#include "storage/cipher.h"
#include "storage/cp1252.h"
#include "storage/dataformat.h"

namespace cli_fixture {

inline const std::string kPassword = "segreto";

struct FixtureRecord {
    int classNo;
    std::array<std::string, 10> values;  // Windows-1252
};

// Labels of the user class "Banca", class 3.
inline const std::array<std::string, 9> kBancaLabels = {"Conto", "IBAN", "Filiale", "", "Nota \x80", "", "", "", ""};

inline const std::vector<FixtureRecord>& Records() {
    static const std::vector<FixtureRecord> records = {
        {0,
         {"Carta \x80uro", "Banca Uno", "4111 1111", "Mario Rossi", "12/27", "800 123", "Pin", "1234", "Free",
          "note \xe8"}},
        {1, {"Patente", "U1234", "Motorizzazione", "01/02/2000", "2030", "a", "b", "c", "d", "libera \xdf"}},
        {2,
         {"Stra\xdf"
          "e",
          "01/05/2020", "Roma", "Reflex", "", "", "", "", "", "foto"}},
        {3, {"Conto", "IT60X", "Centro & <Nord> \"Sud\" 'Est'", "", "100 \x80", "", "", "", "", "\xe8 chiuso]]>"}},
        {0, {"Amex", "Banca Due", "3714 4963", "Anna Bianchi", "01/30", "", "Pin", "9876", "Free", ""}},
        // The same name again: the look-up finds the first.
        {1, {"Patente", "SECONDA", "", "", "", "", "", "", "", ""}},
    };
    return records;
}

inline std::string Utf8(const std::string& cp1252) { return arcavo::Cp1252ToUtf8(cp1252); }
inline QString Text(const std::string& cp1252) { return QString::fromStdString(Utf8(cp1252)); }

inline std::string RecordLineOf(const FixtureRecord& record) {
    arcavo::Fields fields;
    for (std::size_t n = 0; n < fields.size(); ++n) fields[n] = arcavo::Cifra(record.values[n]);
    return arcavo::RecordLine(record.classNo, fields);
}

inline std::vector<std::string> StoreLines() {
    std::vector<std::string> lines = {arcavo::HeaderLine(kPassword, arcavo::kCreationTag),
                                      arcavo::ClassLine("Banca", kBancaLabels)};
    for (const auto& record : Records()) lines.push_back(RecordLineOf(record));
    return lines;
}

inline QByteArray Joined(const std::vector<std::string>& lines) {
    QByteArray bytes;
    for (const auto& line : lines) bytes += QByteArray::fromStdString(line) + "\r\n";
    return bytes;
}

// Picture files beside the data file, by record name (UTF-8 file names, as
// the window makes them from the record list's text).
inline QByteArray CardPicture() {
    QByteArray bytes = "BM";
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}
inline QByteArray PhotoPicture() { return QByteArray("\xff\xd8\xff\xe0 foto di prova \x00\x01\x02", 22); }

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Store {
    QTemporaryDir dir;
    QString dataPath() const { return dir.filePath("Custa.dla"); }
    QString path(const QString& name) const { return dir.filePath(name); }
    void write() {
        WriteFile(dataPath(), Joined(StoreLines()));
        WriteFile(path(Text(Records()[0].values[0]) + ".bmp"), CardPicture());
        WriteFile(path(Text(Records()[2].values[0]) + ".jpg"), PhotoPicture());
    }
};

struct Run {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

// Runs arcavo-cli in its own session (no controlling terminal) with the
// given standard input.
inline Run RunCli(const QStringList& arguments, const QByteArray& input = {}, const QString& folder = {},
                  bool clearUmask = false) {
    QProcess process;
    process.setProgram(ARCAVO_CLI_PATH);
    process.setArguments(arguments);
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    process.setChildProcessModifier([clearUmask] {
        ::setsid();
        if (clearUmask) ::umask(0);
    });
    process.start();
    Run run;
    if (!process.waitForStarted(5000)) return run;
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(20000);
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline QString ClassNameOf(int classNo) {
    return classNo == 3 ? QString("Banca") : Text(std::string(arcavo::kBuiltinClassList[classNo].name));
}

// The fields of a record that are exported under their labels, in field
// order: every non-empty one but the name, the PIN, the free text and a
// card's two fixed texts.
inline QList<std::pair<QString, QString>> ExpectedFields(const FixtureRecord& record) {
    QList<std::pair<QString, QString>> fields;
    for (int n = 1; n < 9; ++n) {
        const std::string& value = record.values[n];
        if (value.empty() ||
            (record.classNo == 0 && (n == 7 || (n == 6 && value == "Pin") || (n == 8 && value == "Free"))))
            continue;
        const std::string label =
            record.classNo == 3 ? kBancaLabels[n] : std::string(arcavo::kBuiltinClassList[record.classNo].labels[n]);
        fields.append({label.empty() ? QString("Campo %1").arg(n) : Text(label), Text(value)});
    }
    return fields;
}

// What a password manager must hold for a record after the import.
inline QMap<QString, QString> ExpectedStrings(const FixtureRecord& record) {
    QMap<QString, QString> strings;
    strings["Title"] = Text(record.values[0]);
    strings["Notes"] = Text(record.values[9]);
    if (record.classNo == 0) strings["Password"] = Text(record.values[7]);
    for (const auto& [key, value] : ExpectedFields(record)) strings[key] = value;
    return strings;
}

inline QMap<QString, QByteArray> ExpectedPictures(const FixtureRecord& record) {
    if (&record == &Records()[0]) return {{Text(record.values[0]) + ".bmp", CardPicture()}};
    if (&record == &Records()[2]) return {{Text(record.values[0]) + ".jpg", PhotoPicture()}};
    return {};
}

inline QByteArray PasswordLine() { return QByteArray::fromStdString(kPassword) + "\n"; }

// Exports the store with the right password; `clearUmask` runs it under umask 0.
inline Run Export(const Store& store, const QString& format, const QString& output, bool clearUmask = false) {
    return RunCli({"export", "--password-stdin", store.dataPath(), "--format", format, output}, PasswordLine(), {},
                  clearUmask);
}

}  // namespace cli_fixture
