#include "cli/export.h"

#include <QFile>
#include <QSet>
#include <QRandomGenerator>
#include <QXmlStreamWriter>

#include <algorithm>
#include <map>

#include "storage/builtin_classes.h"
#include "storage/cp1252.h"

namespace arcavo::cli {

namespace {

QString Text(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = QChar(Cp1252ToUnicode(static_cast<unsigned char>(bytes[i])));
    return text;
}

std::string Line(const Record& record) { return "riga " + std::to_string(record.lineNo + 1); }

// XML 1.0 holds no control character but tab, LF and CR: a damaged field's
// others are left out, and the user told where.
QString ForXml(std::string_view bytes, bool& dropped) {
    QString text = Text(bytes);
    dropped = false;
    text.removeIf([&](QChar c) {
        const bool out = c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
        dropped = dropped || out;
        return out;
    });
    return text;
}

bool IsStandardPlace(int classNo, int n) {
    return n == 0 || n == kFieldCount - 1 || (classNo == kCardClass && n == kCardPinField);
}

// A field whose text the program itself fills in on a card, and which says
// nothing of the card.
bool IsFixedCardText(const Record& record, int n) {
    return record.classNo == kCardClass && ((n == kCardPinButtonField && record.values[n] == kPinMark) ||
                                            (n == kCardFreeButtonField && record.values[n] == kFreeLabel));
}

// Random identifiers of entries and groups, from one generator seeded by
// the system's: a system call for each would cost more than the entry.
QString Uuid() {
    static QRandomGenerator64 generator(QRandomGenerator::system()->generate());
    std::array<quint64, 2> bits = {generator.generate(), generator.generate()};
    auto* bytes = reinterpret_cast<unsigned char*>(bits.data());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 1
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), 16).toBase64());
}

// The writer puts its many small pieces into a text, which goes out in large
// UTF-8 writes: a device write for each piece would cost more than the rest.
class Chunked {
public:
    explicit Chunked(QIODevice& out) : out_(out) {}
    QString* text() { return &text_; }
    bool drain(qsizetype atLeast = 0) {
        if (text_.size() < atLeast) return !failed_;
        const QByteArray bytes = text_.toUtf8();
        if (!bytes.isEmpty() && out_.write(bytes) != bytes.size()) failed_ = true;
        text_.resize(0);
        return !failed_;
    }
    bool write(const QString& piece) {
        text_ += piece;
        return drain(kChunk);
    }
    static constexpr qsizetype kChunk = 1 << 19;

private:
    QIODevice& out_;
    QString text_;
    bool failed_ = false;
};

// The name under which records of a class without a class line are filed.
StoreClass Unnamed(int classNo) {
    StoreClass c;
    c.number = classNo;
    c.name = "Classe " + std::to_string(classNo) + " senza riga di classe";
    return c;
}

class Writer {
public:
    Writer(const std::string& dataPath, const Warn& warn, ExportCounts& counts)
        : dataPath_(dataPath), pictures_(dataPath), warn_(warn), counts_(counts) {}

    QString value(const Record& record, int n) {
        bool dropped = false;
        QString text = ForXml(record.values[n], dropped);
        if (dropped)
            warn_(Line(record) + ": il campo " + std::to_string(n) +
                  " contiene caratteri di controllo, che non sono stati esportati.");
        return text;
    }

    void partly(const Record& record) {
        for (const int n : record.partlyDeciphered)
            warn_(Line(record) + ": il campo " + std::to_string(n) +
                  " non si pu\u00f2 decifrare per intero: \u00e8 stata esportata la parte decifrabile, come la mostra "
                  "il programma.");
    }

    // The picture beside the data file, or an empty name.
    std::pair<QString, QByteArray> picture(const Record& record) {
        const std::string file = pictures_.find(record.classNo, record.values[0]);
        if (file.empty()) return {};
        QFile in(QFile::decodeName(QByteArray::fromStdString(file)));
        if (!in.open(QIODevice::ReadOnly)) {
            warn_(Line(record) + ": l'immagine " + file + " non si pu\u00f2 leggere e non \u00e8 stata allegata.");
            return {};
        }
        QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError) {
            warn_(Line(record) + ": l'immagine " + file + " non si pu\u00f2 leggere e non \u00e8 stata allegata.");
            return {};
        }
        ++counts_.pictures;
        return {QFile::decodeName(QByteArray::fromStdString(file.substr(file.rfind('/') + 1))), bytes};
    }

    const std::string& dataPath_;
    const PictureFinder pictures_;
    const Warn& warn_;
    ExportCounts& counts_;
};

void WriteString(QXmlStreamWriter& xml, const QString& key, const QString& value, bool protect = false) {
    xml.writeStartElement(QStringLiteral("String"));
    xml.writeTextElement(QStringLiteral("Key"), key);
    xml.writeStartElement(QStringLiteral("Value"));
    if (protect) xml.writeAttribute(QStringLiteral("ProtectInMemory"), QStringLiteral("True"));
    xml.writeCharacters(value);
    xml.writeEndElement();
    xml.writeEndElement();
}

void WriteEntry(QXmlStreamWriter& xml, Writer& writer, const Record& record, const std::array<QString, kFieldCount>& keys) {
    writer.partly(record);
    xml.writeStartElement(QStringLiteral("Entry"));
    xml.writeTextElement(QStringLiteral("UUID"), Uuid());
    WriteString(xml, QStringLiteral("Title"), writer.value(record, 0));
    if (record.classNo == kCardClass) WriteString(xml, QStringLiteral("Password"), writer.value(record, kCardPinField), true);
    WriteString(xml, QStringLiteral("Notes"), writer.value(record, kFieldCount - 1));
    for (int n = 1; n < kFieldCount; ++n) {
        if (keys[n].isEmpty() || record.values[n].empty() || IsFixedCardText(record, n)) continue;
        WriteString(xml, keys[n], writer.value(record, n));
    }
    const auto [name, bytes] = writer.picture(record);
    if (!name.isEmpty()) {
        // The picture inside its entry: one pass over the file is enough.
        xml.writeStartElement(QStringLiteral("Binary"));
        xml.writeTextElement(QStringLiteral("Key"), name);
        xml.writeStartElement(QStringLiteral("Value"));
        xml.writeAttribute(QStringLiteral("Compressed"), QStringLiteral("False"));
        xml.writeCharacters(QString::fromLatin1(bytes.toBase64()));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
}


Status ExportXml(const std::string& dataPath, const Catalogue& catalogue, QIODevice& out, const Warn& warn,
                 ExportCounts& counts) {
    // Entries go by class, records of all classes are mixed in the file: the
    // record lines are kept per class, still enciphered, during the one pass.
    std::map<int, std::vector<std::pair<std::size_t, std::string>>> lines;
    std::size_t lineNo = 0;
    const Status read = ForEachLine(dataPath, [&](std::string_view line) {
        const std::size_t current = lineNo++;
        if (current != 0 && IsRecordLine(line)) lines[ClassNumber(line)].emplace_back(current, std::string(line));
        return true;
    });
    if (!read.ok()) return read;

    Chunked chunked(out);
    QXmlStreamWriter xml(chunked.text());
    // Without indentation the file is less than half as large and written
    // half again as fast; it is for a program to read.
    xml.setAutoFormatting(false);
    // The text carries no encoding of its own: the declaration names the one
    // it is written in.
    chunked.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    xml.writeStartElement(QStringLiteral("KeePassFile"));
    xml.writeStartElement(QStringLiteral("Meta"));
    xml.writeTextElement(QStringLiteral("Generator"), QStringLiteral("arcavo-cli"));
    xml.writeTextElement(QStringLiteral("DatabaseName"), QStringLiteral("Arcavo"));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Root"));
    xml.writeStartElement(QStringLiteral("Group"));
    xml.writeTextElement(QStringLiteral("UUID"), Uuid());
    xml.writeTextElement(QStringLiteral("Name"), QStringLiteral("Arcavo"));
    Writer writer(dataPath, warn, counts);
    for (int classNo = 0; classNo < kMaxClasses; ++classNo) {
        const StoreClass* known = nullptr;
        for (const auto& c : catalogue.classes)
            if (c.number == classNo) known = &c;
        const auto found = lines.find(classNo);
        if (!known && found == lines.end()) continue;
        const StoreClass storeClass = known ? *known : Unnamed(classNo);
        if (!known)
            warn(std::to_string(found->second.size()) + " record della classe " + std::to_string(classNo) +
                 ", che non ha una riga di classe, sono nel gruppo \u00ab" + storeClass.name + "\u00bb.");
        const auto keys = FieldKeys(storeClass);
        xml.writeStartElement(QStringLiteral("Group"));
        xml.writeTextElement(QStringLiteral("UUID"), Uuid());
        xml.writeTextElement(QStringLiteral("Name"), Text(storeClass.name));
        if (found != lines.end()) {
            for (auto& [number, line] : found->second) {
                WriteEntry(xml, writer, DecipherRecord(line, number), keys);
                ++counts.records;
                if (!chunked.drain(Chunked::kChunk)) return {Failure::Write, 0};
                std::string().swap(line);
            }
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();  // the root group
    xml.writeEndElement();  // Root
    xml.writeEndElement();  // KeePassFile
    xml.writeEndDocument();
    if (!chunked.drain() || xml.hasError()) return {Failure::Write, 0};
    return read;
}

// A CSV field in UTF-8, quoted, with the same control characters left out
// as in the XML, so that both exports hold the same.
void AppendCsvField(std::string& row, std::string_view bytes, bool& dropped) {
    row += '"';
    std::size_t plain = 0;  // start of the run of ASCII bytes that go as they are
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x80 && byte != '"') continue;
        row.append(bytes.data() + plain, i - plain);
        plain = i + 1;
        if (byte == '"') row += "\"\"";
        else if (byte == '\t' || byte == '\n' || byte == '\r') row += static_cast<char>(byte);
        else if (byte < 0x20) dropped = true;
        else AppendCp1252AsUtf8(row, bytes.substr(i, 1));
    }
    row.append(bytes.data() + plain, bytes.size() - plain);
    row += '"';
}

Status ExportCsv(const std::string& dataPath, const Catalogue& catalogue, QIODevice& out, const Warn& warn,
                 ExportCounts& counts) {
    struct CsvClass {
        std::string group;                         // UTF-8, quoted
        std::array<std::string, kFieldCount> keys;  // Windows-1252, as the values
    };
    std::map<int, CsvClass> classes;
    const auto add = [&](const StoreClass& c) {
        CsvClass& csv = classes[c.number];
        bool dropped = false;
        // A slash would make nested groups of one class name.
        AppendCsvField(csv.group, c.name, dropped);
        std::replace(csv.group.begin(), csv.group.end(), '/', '-');
        const auto keys = FieldKeys(c);
        // Made of a class's labels, so they have their bytes.
        for (int n = 0; n < kFieldCount; ++n) csv.keys[n] = Utf8ToCp1252(keys[n].toStdString()).value_or("");
        return classes.find(c.number);
    };
    for (const auto& c : catalogue.classes) add(c);
    Writer writer(dataPath, warn, counts);
    std::string chunk = "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\r\n";
    bool failed = false;
    const auto drain = [&] {
        if (!failed && out.write(chunk.data(), static_cast<qint64>(chunk.size())) != static_cast<qint64>(chunk.size()))
            failed = true;
        chunk.clear();
    };
    const Status read = ForEachRecord(dataPath, -1, [&](const Record& record) {
        if (failed) return;
        auto known = classes.find(record.classNo);
        if (known == classes.end()) known = add(Unnamed(record.classNo));
        const CsvClass& csv = known->second;
        writer.partly(record);
        bool dropped = false;
        chunk += csv.group;
        chunk += ',';
        AppendCsvField(chunk, record.values[0], dropped);
        chunk += ",\"\",";
        AppendCsvField(chunk, record.classNo == kCardClass ? std::string_view(record.values[kCardPinField]) : "",
                       dropped);
        chunk += ",\"\",";
        // The CSV import knows no fields of its own: they go into the notes,
        // one "label: value" line each, after the free text.
        std::string notes = record.values[kFieldCount - 1];
        for (int n = 1; n < kFieldCount; ++n) {
            if (csv.keys[n].empty() || record.values[n].empty() || IsFixedCardText(record, n)) continue;
            if (!notes.empty()) notes += '\n';
            notes += csv.keys[n] + ": " + record.values[n];
        }
        AppendCsvField(chunk, notes, dropped);
        chunk += "\r\n";
        if (dropped)
            warn(Line(record) + ": un campo contiene caratteri di controllo, che non sono stati esportati.");
        if (chunk.size() >= (1u << 20)) drain();
        ++counts.records;
    });
    if (!read.ok()) return read;
    drain();
    if (failed) return {Failure::Write, 0};
    return read;
}

}  // namespace

std::array<QString, kFieldCount> FieldKeys(const StoreClass& storeClass) {
    std::array<QString, kFieldCount> keys;
    QSet<QString> taken = {"Title", "UserName", "Password", "URL", "Notes"};
    for (int n = 0; n < kFieldCount; ++n) {
        if (IsStandardPlace(storeClass.number, n)) continue;
        QString key = Text(storeClass.labels[n]).trimmed();
        if (key.isEmpty()) key = QString("Campo %1").arg(n);
        if (taken.contains(key)) key += QString(" (campo %1)").arg(n);
        taken.insert(key);
        keys[n] = key;
    }
    return keys;
}

Status ExportStore(const std::string& dataPath, const Catalogue& catalogue, ExportFormat format, QIODevice& out,
                   const Warn& warn, ExportCounts& counts) {
    return format == ExportFormat::KeePassXml ? ExportXml(dataPath, catalogue, out, warn, counts)
                                              : ExportCsv(dataPath, catalogue, out, warn, counts);
}

}  // namespace arcavo::cli
