// Both exports compared byte for byte with the outputs kept beside this
// test, on stores made here: every byte a field can hold at every length
// the cipher treats apart, fields cut short, control characters, pictures,
// all classes, user classes whose labels name logins, odd line ends.
// The identifiers are random: each is checked, then masked.
// ARCAVO_WRITE_EXPECTED=1 writes the expected outputs anew (after a change
// of the output that is meant).
#include <QBuffer>
#include <QRegularExpression>
#include <QTest>

#include <cstdint>
#include <set>

#include "cli/export.h"
#include "tests/cli/cli_fixture.h"

using namespace cli_fixture;

namespace {

// Deterministic on every platform: the expected outputs depend on it.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }

private:
    std::uint64_t state_;
};

// A plain value of `length` bytes drawn so that its enciphered form is a
// stored field's (no RS, CR or LF in it, nothing past 255).
std::string DrawValue(Draw& draw, std::size_t length) {
    std::string value(length, 'a');
    for (std::size_t i = 0; i < length; ++i) {
        const int shift = arcavo::Shift(length, i + 1);
        for (;;) {
            const int byte = static_cast<int>(draw.below(256));
            const int enciphered = byte + shift;
            if (enciphered > 255 || enciphered == '\r' || enciphered == '\n' || enciphered == arcavo::RS) continue;
            // Mostly text, as stored values are: the plain runs the eight-byte paths take.
            if (draw.below(16) != 0 && (byte < 0x20 || byte >= 0x7f)) continue;
            value[i] = static_cast<char>(byte);
            break;
        }
    }
    return value;
}

std::string Enciphered(const std::string& plain) { return arcavo::Cifra(plain); }

// An enciphered field whose byte at `at` falls below its shift.
std::string CutAt(const std::string& plain, std::size_t at) {
    std::string field = arcavo::Cifra(plain);
    field[at] = static_cast<char>(arcavo::Shift(field.size(), at + 1) - 1);
    if (field[at] == '\r' || field[at] == '\n' || field[at] == arcavo::RS) field[at] = '\x01';
    return field;
}

std::string Line(int classNo, const std::array<std::string, 10>& enciphered) {
    arcavo::Fields fields;
    for (std::size_t n = 0; n < 10; ++n) fields[n] = enciphered[n];
    return arcavo::RecordLine(classNo, fields);
}

struct Fixture {
    QByteArray data;
    std::map<QString, QByteArray> pictures;  // file name, bytes
};

// Every class, pictures, a user class: the command line's own store.
Fixture Classes() {
    Fixture f{Joined(StoreLines()), {}};
    f.pictures[Text(Records()[0].values[0]) + ".bmp"] = CardPicture();
    f.pictures[Text(Records()[2].values[0]) + ".jpg"] = PhotoPicture();
    return f;
}

// Each byte in a short value, then values of every length up to past the
// cipher's table (256), each in turn in every field, in every class, some
// cut short.
Fixture Bytes() {
    std::vector<std::string> lines = {arcavo::HeaderLine(kPassword, arcavo::kCreationTag),
                                      arcavo::ClassLine("Banca", kBancaLabels)};
    for (int byte = 0; byte < 256; ++byte) {
        const std::string value = std::string("x") + static_cast<char>(byte);
        const std::string enciphered = Enciphered(value);
        if (arcavo::FirstUncipherable(value) || enciphered.find_first_of("\r\n\x1e") != std::string::npos) continue;
        lines.push_back(
            Line(1, {Enciphered("Byte " + std::to_string(byte)), enciphered, "", "", "", "", "", "", "", enciphered}));
    }
    Draw draw(24);
    for (std::size_t length = 0; length <= 300; ++length) {
        std::array<std::string, 10> fields;
        for (std::size_t n = 0; n < 10; ++n) {
            const std::size_t size = n == length % 10 ? length : (length + 7 * n) % 23;
            fields[n] = Enciphered(DrawValue(draw, size));
        }
        const std::size_t cut = length % 10;
        if (length % 3 == 0 && fields[cut].size() > 1)
            fields[cut] = CutAt(DrawValue(draw, fields[cut].size()), length % fields[cut].size());
        lines.push_back(Line(static_cast<int>(length % 4), fields));
    }
    // A card whose button fields hold their fixed texts, and one whose do not.
    lines.push_back(Line(0, {Enciphered("Fissa"), "", "", "", "", "", Enciphered("Pin"), Enciphered("0000"),
                             Enciphered("Free"), ""}));
    lines.push_back(Line(0, {Enciphered("Mobile"), "", "", "", "", "", Enciphered("Pin?"), Enciphered("1111"),
                             Enciphered("Libero"), Enciphered("=1+1")}));
    return {Joined(lines), {}};
}

// User classes whose labels name logins, passwords and addresses, twice,
// among the standard fields' names, empty; a class with a slash; records
// of a class without a class line; formulas; lines that are not records.
Fixture Logins() {
    std::vector<std::string> lines = {
        arcavo::HeaderLine(kPassword, arcavo::kCreationTag),
        arcavo::ClassLine("Siti/Web",
                          {"Sito web", "Utente", "Password", "Password", "CVV", "Title", "", "Notes", "Indirizzo"}),
        arcavo::ClassLine("Accessi & <chiavi>",
                          {"Login", "Parola d'Ordine", "URL", "Utente", "Login", "PIN", "Nota \x80", "Campo 8", ""}),
        arcavo::ClassLine("\"Vuota\"", {"", "", "", "", "", "", "", "", ""}),
    };
    Draw draw(7);
    for (int i = 0; i < 40; ++i) {
        std::array<std::string, 10> fields;
        for (std::size_t n = 0; n < 10; ++n)
            fields[n] = (i + static_cast<int>(n)) % 5 == 0 ? "" : Enciphered(DrawValue(draw, 1 + draw.below(30)));
        if (fields[0].empty()) fields[0] = Enciphered("Nome " + std::to_string(i));
        if (i % 7 == 0) fields[2] = Enciphered("=SOMMA(A1)");
        if (i % 11 == 0) fields[9] = Enciphered("@chi");
        lines.push_back(Line(3 + i % 3, fields));
    }
    lines.push_back(Line(8, {Enciphered("Orfano"), Enciphered("a"), "", Enciphered("b"), "", "", "", "", "",
                             Enciphered("+libero")}));
    lines.push_back("");
    lines.push_back("riga qualunque");
    // Fewer fields than ten, and more.
    lines.push_back(arcavo::ClassChar(4) + Enciphered("Corta") + arcavo::RS + Enciphered("u") + arcavo::RS);
    lines.push_back(Line(5, {Enciphered("Lunga"), Enciphered("p"), "", "", "", "", "", "", "", Enciphered("n")}) +
                    Enciphered("oltre") + arcavo::RS);
    return {Joined(lines), {}};
}

// Values as people type them: quotes, markup, commas, line ends inside,
// leading formula signs, Windows-1252 letters, empty fields; a user class
// whose name and labels hold the same; specials at the ends of fields of
// seven, eight and nine bytes, where the eight-byte paths meet the last few.
Fixture Typed() {
    std::vector<std::string> lines = {
        arcavo::HeaderLine(kPassword, arcavo::kCreationTag),
        arcavo::ClassLine("Conti, \"cari\" & <altri>", {"=Formula", "Utente", "Password", "Sito", "Nota, con virgola",
                                                        "-meno", "+altro", "@chi", "\x80 \xe0"}),
    };
    const std::vector<std::pair<int, std::array<std::string, 10>>> records = {
        {3,
         {"Virgole, \"doppi\" apici", "mario,rossi", "pa\"ss\"", "https://a.b/?x=1&y=<2>", "riga1\nriga2", "", "=1+1",
          "-5", "@x", "\x80 \xe0 fine\r\nriga"}},
        {3, {"Solo nome", "", "", "", "", "", "", "", "", ""}},
        {3, {"=Nome", "", "", "", "", "", "", "", "", ""}},
        {3, {"Note vuote", "+39 333", "", "", "", "", "", "", "", ""}},
        {3, {"Chiave prima", "", "", "", "", "", "", "", "x", ""}},
        {3, {"\tTab", "-", "@", "+", "=", "", "", "", "", "\t"}},
        {1,
         {"<<<<<<<", "&&&&&&&&", "\"\"\"\"\"\"\"\"\"", ">>>>>>>>>", "abcdefg<", "abcdefgh&", "abcdefghi\"", ",,,,,,,,",
          "\x80\x80\x80\x80\x80\x80\x80\x80", "\xe0\xe0\xe0\xe0\xe0\xe0\xe0"}},
        {0, {"Carta \x80", "Banca, \"Uno\"", "4111", "Mario <Rossi>", "12/27", "", "Pin", "=1234", "Free", "-"}},
        {2, {"Foto & c.", "", "", "", "", "", "", "", "", "\r"}},
    };
    for (const auto& [classNo, values] : records) {
        std::array<std::string, 10> fields;
        for (std::size_t n = 0; n < 10; ++n) fields[n] = Enciphered(values[n]);
        lines.push_back(Line(classNo, fields));
    }
    return {Joined(lines), {}};
}

// Line ends the reader takes: CR alone, CR LF, a lone LF inside a line, a
// last line without its end.
Fixture LineEnds() {
    QByteArray data = QByteArray::fromStdString(arcavo::HeaderLine(kPassword, arcavo::kCreationTag)) + "\r";
    data += QByteArray::fromStdString(
                Line(1, {Enciphered("Uno"), Enciphered("a\nb"), "", "", "", "", "", "", "", Enciphered("c")})) +
            "\r\n";
    data += QByteArray::fromStdString(Line(1, {Enciphered("Due"), "", "", "", "", "", "", "", "", ""})) + "\n\r";
    data += QByteArray::fromStdString(Line(2, {Enciphered("Tre"), "", "", "", "", "", "", "", "", Enciphered("z")}));
    return {data, {}};
}

struct Output {
    QByteArray bytes;
    QByteArray report;  // status, counts and warnings, a line each
};

Output Exported(const Store& store, arcavo::cli::ExportFormat format) {
    const std::string dataPath = store.dataPath().toStdString();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    Output output;
    arcavo::cli::ExportCounts counts;
    const auto status = arcavo::cli::ExportStore(
        dataPath, arcavo::cli::LoadCatalogue(dataPath), format, out,
        [&](const std::string& w) { output.report += QByteArray::fromStdString(w) + "\n"; }, counts);
    output.report = QByteArray("ok ") + (status.ok() ? "1" : "0") + " records " +
                    QByteArray::number(qulonglong(counts.records)) + " pictures " +
                    QByteArray::number(qulonglong(counts.pictures)) + " formulas " +
                    QByteArray::number(qulonglong(counts.formulaLike)) + "\n" + output.report;
    output.bytes = out.data();
    return output;
}

// Checks each identifier (24 base64 digits of 16 bytes, version 4, all
// different) and puts a mark in its place.
QByteArray MaskedUuids(const QByteArray& xml) {
    static const QRegularExpression uuid("<UUID>([^<]*)</UUID>");
    const QString text = QString::fromUtf8(xml);
    std::set<QByteArray> seen;
    QString masked;
    qsizetype at = 0;
    for (auto it = uuid.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QByteArray digits = match.captured(1).toLatin1();
        const auto decoded = QByteArray::fromBase64Encoding(digits, QByteArray::AbortOnBase64DecodingErrors);
        const QByteArray bytes = decoded ? *decoded : QByteArray();
        if (digits.size() != 24 || bytes.size() != 16 || (bytes[6] & 0xF0) != 0x40 || (bytes[8] & 0xC0) != 0x80 ||
            !seen.insert(digits).second)
            return "bad identifier " + digits;
        masked += text.mid(at, match.capturedStart() - at) + "<UUID>-</UUID>";
        at = match.capturedEnd();
    }
    masked += text.mid(at);
    return masked.toUtf8();
}

class ExportOutputTest : public QObject {
    Q_OBJECT

private slots:
    void sameBytesAsExpected_data();
    void sameBytesAsExpected();
};

void ExportOutputTest::sameBytesAsExpected_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("xml");
    for (const char* name : {"classes", "bytes", "logins", "line_ends", "typed"}) {
        QTest::newRow(qPrintable(QString("%1 xml").arg(name))) << QString(name) << true;
        QTest::newRow(qPrintable(QString("%1 csv").arg(name))) << QString(name) << false;
    }
}

void ExportOutputTest::sameBytesAsExpected() {
    QFETCH(QString, fixture);
    QFETCH(bool, xml);
    const Fixture f = fixture == "classes"  ? Classes()
                      : fixture == "bytes"  ? Bytes()
                      : fixture == "logins" ? Logins()
                      : fixture == "typed"  ? Typed()
                                            : LineEnds();
    Store store;
    WriteFile(store.dataPath(), f.data);
    for (const auto& [name, bytes] : f.pictures) WriteFile(store.path(name), bytes);
    Output got = Exported(store, xml ? arcavo::cli::ExportFormat::KeePassXml : arcavo::cli::ExportFormat::Csv);
    if (xml) got.bytes = MaskedUuids(got.bytes);
    // The folder's name differs from run to run.
    got.report.replace(store.dir.path().toUtf8(), "<cartella>");

    const QString base = QString(ARCAVO_SOURCE_DIR) + "/tests/cli/export_output/" + fixture + (xml ? ".xml" : ".csv");
    if (qEnvironmentVariableIsSet("ARCAVO_WRITE_EXPECTED")) {
        WriteFile(base, got.bytes);
        WriteFile(base + ".report", got.report);
    }
    const QByteArray expected = ReadFile(base);
    QVERIFY2(!expected.isEmpty(), qPrintable(base));
    if (got.bytes != expected) {
        qsizetype at = 0;
        while (at < got.bytes.size() && at < expected.size() && got.bytes[at] == expected[at]) ++at;
        QFAIL(qPrintable(QString("first difference at byte %1: got \"%2\", expected \"%3\"")
                             .arg(at)
                             .arg(QString::fromUtf8(got.bytes.mid(std::max<qsizetype>(0, at - 40), 120)))
                             .arg(QString::fromUtf8(expected.mid(std::max<qsizetype>(0, at - 40), 120)))));
    }
    QCOMPARE(got.report, ReadFile(base + ".report"));
}

}  // namespace

QTEST_GUILESS_MAIN(ExportOutputTest)
#include "test_cli_export_output.moc"
