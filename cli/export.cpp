#include "cli/export.h"

#include <QFile>
#include <QSet>
#include <QUuid>
#include <QXmlStreamWriter>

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

QString Uuid() { return QString::fromLatin1(QUuid::createUuid().toRfc4122().toBase64()); }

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
        : dataPath_(dataPath), warn_(warn), counts_(counts) {}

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
        const std::string file = PictureOf(dataPath_, record.classNo, record.values[0]);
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
    const Warn& warn_;
    ExportCounts& counts_;
};

void WriteString(QXmlStreamWriter& xml, const QString& key, const QString& value, bool protect = false) {
    xml.writeStartElement("String");
    xml.writeTextElement("Key", key);
    xml.writeStartElement("Value");
    if (protect) xml.writeAttribute("ProtectInMemory", "True");
    xml.writeCharacters(value);
    xml.writeEndElement();
    xml.writeEndElement();
}

void WriteEntry(QXmlStreamWriter& xml, Writer& writer, const Record& record, const std::array<QString, kFieldCount>& keys) {
    writer.partly(record);
    xml.writeStartElement("Entry");
    xml.writeTextElement("UUID", Uuid());
    WriteString(xml, "Title", writer.value(record, 0));
    if (record.classNo == kCardClass) WriteString(xml, "Password", writer.value(record, kCardPinField), true);
    WriteString(xml, "Notes", writer.value(record, kFieldCount - 1));
    for (int n = 1; n < kFieldCount; ++n) {
        if (keys[n].isEmpty() || record.values[n].empty() || IsFixedCardText(record, n)) continue;
        WriteString(xml, keys[n], writer.value(record, n));
    }
    const auto [name, bytes] = writer.picture(record);
    if (!name.isEmpty()) {
        // The picture inside its entry: one pass over the file is enough.
        xml.writeStartElement("Binary");
        xml.writeTextElement("Key", name);
        xml.writeStartElement("Value");
        xml.writeAttribute("Compressed", "False");
        xml.writeCharacters(QString::fromLatin1(bytes.toBase64()));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

QString CsvField(const QString& text) {
    QString quoted = text;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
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

    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument("1.0", true);
    xml.writeStartElement("KeePassFile");
    xml.writeStartElement("Meta");
    xml.writeTextElement("Generator", "arcavo-cli");
    xml.writeTextElement("DatabaseName", "Arcavo");
    xml.writeEndElement();
    xml.writeStartElement("Root");
    xml.writeStartElement("Group");
    xml.writeTextElement("UUID", Uuid());
    xml.writeTextElement("Name", "Arcavo");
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
        xml.writeStartElement("Group");
        xml.writeTextElement("UUID", Uuid());
        xml.writeTextElement("Name", Text(storeClass.name));
        if (found != lines.end()) {
            for (auto& [number, line] : found->second) {
                WriteEntry(xml, writer, DecipherRecord(line, number), keys);
                ++counts.records;
                std::string().swap(line);
            }
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();  // the root group
    xml.writeEndElement();  // Root
    xml.writeEndElement();  // KeePassFile
    xml.writeEndDocument();
    if (xml.hasError()) return {Failure::Write, out.errorString().isEmpty() ? 5 : 0};
    return read;
}

Status ExportCsv(const std::string& dataPath, const Catalogue& catalogue, QIODevice& out, const Warn& warn,
                 ExportCounts& counts) {
    std::map<int, std::pair<QString, std::array<QString, kFieldCount>>> classes;
    for (const auto& c : catalogue.classes) classes[c.number] = {Text(c.name), FieldKeys(c)};
    Writer writer(dataPath, warn, counts);
    bool failed = !out.write("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\r\n");
    const Status read = ForEachRecord(dataPath, -1, [&](const Record& record) {
        if (failed) return;
        auto known = classes.find(record.classNo);
        if (known == classes.end()) {
            const StoreClass unnamed = Unnamed(record.classNo);
            known = classes.emplace(record.classNo, std::pair{Text(unnamed.name), FieldKeys(unnamed)}).first;
        }
        const auto& [group, keys] = known->second;
        writer.partly(record);
        // The CSV import knows no fields of its own: they go into the notes,
        // one "label: value" line each, after the free text.
        QString notes = writer.value(record, kFieldCount - 1);
        for (int n = 1; n < kFieldCount; ++n) {
            if (keys[n].isEmpty() || record.values[n].empty() || IsFixedCardText(record, n)) continue;
            if (!notes.isEmpty()) notes += '\n';
            notes += keys[n] + ": " + writer.value(record, n);
        }
        const QString password = record.classNo == kCardClass ? writer.value(record, kCardPinField) : QString();
        QString row = CsvField(QString(group).replace('/', u'\u2215')) + ',' + CsvField(writer.value(record, 0)) +
                      ",\"\"," + CsvField(password) + ",\"\"," + CsvField(notes) + "\r\n";
        failed = out.write(row.toUtf8()) < 0;
        ++counts.records;
    });
    if (!read.ok()) return read;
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
