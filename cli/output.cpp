/*
 * Turns a check report or a single record into UTF-8 text for the terminal, and the report also
 * into JSON. Stored bytes are in code page 1252 and pass through Shown for the terminal or through
 * Unicode for JSON. Line numbers are zero-based in the report and get one added on output. Long
 * lists arrive as samples, a full count with the first entries: the text closes them with More,
 * the JSON puts the count beside the list.
 */
#include "cli/output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstring>

#include "storage/builtin_classes.h"
#include "storage/cp1252.h"
#include "storage/system_reasons.h"

namespace arcavo::cli {

namespace {

// Line index 0 becomes "riga 1". CheckJson adds its own one, so a change here must be made there
// too.
std::string Row(std::size_t lineNo) { return "riga " + std::to_string(lineNo + 1); }

const char* TagName(HeaderTag tag) {
    switch (tag) {
    case HeaderTag::Creation: return "creazione";
    case HeaderTag::Change: return "cambio password";
    case HeaderTag::Other: return "un altro programma";
    }
    return "";
}

// Control characters are not escaped as in Shown, because the JSON writer does its own escaping
// and a script then gets the stored text back.
QString Unicode(std::string_view bytes) { return QString::fromStdString(Cp1252ToUtf8(bytes)); }

// Numbers below kBuiltinClasses index the built-in table directly, so classNo must not be
// negative. Higher ones are searched by number, not by position, and one without a class line gets
// the placeholder.
std::string ClassName(const CheckReport& report, int classNo) {
    if (classNo < kBuiltinClasses) return Shown(kBuiltinClassList[classNo].name);
    for (const auto& c : report.classes)
        if (c.number == classNo) return Shown(c.name);
    return "(senza riga di classe)";
}

// The line telling that only the first lines of a sample are listed.
template <typename T>
std::string More(const Sample<T>& sample) {
    // This test also protects the unsigned subtraction below. With count = 25 and 20 entries held,
    // the line says "altre 5"; with 20 and 20 there is no line.
    if (sample.count <= sample.first.size()) return {};
    return "  ... e altre " + ItalianNumber(sample.count - sample.first.size()) + " (sono elencate solo le prime " +
           std::to_string(sample.first.size()) + ")\n";
}

std::size_t Width(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// A text wider than the column is returned whole; without the comparison the unsigned difference
// would wrap to a huge padding.
std::string Padded(const std::string& utf8, std::size_t width) {
    return utf8 + std::string(width > Width(utf8) ? width - Width(utf8) : 0, ' ');
}

}  // namespace

std::string ItalianNumber(std::size_t n) {
    std::string digits = std::to_string(n);
    // Dots go in from the right, so an insertion does not shift the places still to come: 1234567
    // becomes 1234.567 at 4, then 1.234.567 at 1, and -2 ends the loop. The position must be
    // signed, as "12" starts at -1; "123" starts at 0 and gets no leading dot.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, '.');
    return digits;
}

std::string Shown(std::string_view bytes) {
    std::string clean;
    clean.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The test is on the mapped character, but the escape shows the original byte, so a byte
        // 07 appears as \x07 and can be found in the file.
        if (IsControlCharacter(Cp1252ToUnicode(byte))) {
            // Room for the backslash, the x, two hex digits and the closing null.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            clean += escaped;
        } else {
            clean += Cp1252ToUtf8(std::string_view(&c, 1));
        }
    }
    return clean;
}

std::string CheckText(const std::string& path, const CheckReport& report) {
    std::string out = "File: " + path + "\n";
    // A failed read does not end the report: the part that was read is still described, and the
    // verdict on the whole file at the end is left out.
    if (!report.read.ok()) {
        out += "Il file non si pu\u00f2 leggere per intero (" + ReadReason(report.read) +
               "): quello che segue \u00e8 solo la parte letta.\n";
    }
    out += "Righe: " + ItalianNumber(report.lineCount) + "\n";
    if (!report.headerPresent)
        out += "Intestazione: assente\n";
    else if (!report.passwordPresent)
        out += "Intestazione: senza password\n";
    else
        out += "Intestazione: password presente, scritta di " + std::string(TagName(report.tag)) + "\n";

    out += "Classi dell'utente: " + ItalianNumber(report.classes.size()) + "\n";
    for (const auto& c : report.classes)
        out += "  " + std::to_string(c.number) + "  " + Shown(c.name) + "  (" + Row(c.lineNo) + ")\n";
    for (const auto lineNo : report.ignoredClassLines.first)
        out += "  " + Row(lineNo) + ": riga di classe oltre la settima, il programma la ignora\n";
    out += More(report.ignoredClassLines);

    out += "Record per classe:\n";
    for (int classNo = 0; classNo < kMaxClasses; ++classNo) {
        const auto count = report.recordsPerClass[static_cast<std::size_t>(classNo)];
        // Built-in and user classes are listed even with no records. Numbers past them appear just
        // when records use them, so that such records are not lost from the table; ClassName then
        // gives the placeholder.
        if (classNo >= kBuiltinClasses + static_cast<int>(report.classes.size()) && count == 0) continue;
        out += "  " + std::to_string(classNo) + "  " + ClassName(report, classNo) + ": " + ItalianNumber(count) + "\n";
    }
    if (!report.withoutClass.empty()) {
        out += "Record di una classe senza riga di classe (il programma non li mostra): " +
               ItalianNumber(report.withoutClass.count) + "\n";
        for (const auto& r : report.withoutClass.first)
            out += "  " + Row(r.lineNo) + ": classe " + std::to_string(r.classNo) + "\n";
        out += More(report.withoutClass);
    }
    if (!report.damaged.empty()) {
        out += "Righe danneggiate: " + ItalianNumber(report.damaged.count) + "\n";
        for (const auto& d : report.damaged.first) out += "  " + Row(d.lineNo) + ": " + d.why + "\n";
        out += More(report.damaged);
    }
    // A verdict needs a complete read, since the unread part could hold damaged lines.
    if (report.read.ok())
        out += report.whole() ? "Il file \u00e8 integro.\n"
                              : "Il file contiene righe che il programma salta o legge solo in parte; il file non "
                                "\u00e8 stato modificato.\n";
    return out;
}

// Gives the facts of CheckText under fixed English keys. The three sampled lists may be shorter
// than the count beside them, so a script must take totals from the count keys and not from the
// array lengths.
std::string CheckJson(const std::string& path, const CheckReport& report) {
    QJsonObject root;
    root["file"] = QString::fromStdString(path);
    root["readable"] = report.read.ok();
    if (!report.read.ok()) root["error"] = QString::fromStdString(ReadReason(report.read));
    root["lines"] = static_cast<qint64>(report.lineCount);
    // Being readable is part of the condition: a read that stopped early may have met no damage,
    // yet the file cannot be called whole.
    root["whole"] = report.read.ok() && report.whole();
    QJsonObject header;
    header["present"] = report.headerPresent;
    header["password"] = report.passwordPresent;
    // The tag is written even when the header is absent, so it has meaning just together with
    // "present" and "password".
    header["tag"] = report.tag == HeaderTag::Creation ? "creation"
                    : report.tag == HeaderTag::Change ? "change"
                                                      : "other";
    root["header"] = header;
    QJsonArray classes;
    for (const auto& c : report.classes)
        classes.append(QJsonObject{{"number", c.number}, {"name", Unicode(c.name)}, {"line", qint64(c.lineNo + 1)}});
    root["classes"] = classes;
    QJsonArray ignored;
    for (const auto lineNo : report.ignoredClassLines.first) ignored.append(qint64(lineNo + 1));
    root["ignoredClassLines"] = ignored;
    root["ignoredClassLineCount"] = qint64(report.ignoredClassLines.count);
    QJsonArray records;
    // The array index is the class number, so zeros are kept: leaving one out would shift the
    // classes after it.
    for (int classNo = 0; classNo < kMaxClasses; ++classNo)
        records.append(qint64(report.recordsPerClass[static_cast<std::size_t>(classNo)]));
    root["recordsPerClass"] = records;
    QJsonArray without;
    for (const auto& r : report.withoutClass.first)
        without.append(QJsonObject{{"line", qint64(r.lineNo + 1)}, {"class", r.classNo}});
    root["recordsWithoutClass"] = without;
    root["recordWithoutClassCount"] = qint64(report.withoutClass.count);
    QJsonArray damaged;
    for (const auto& d : report.damaged.first)
        damaged.append(QJsonObject{{"line", qint64(d.lineNo + 1)}, {"reason", QString::fromStdString(d.why)}});
    root["damagedLines"] = damaged;
    root["damagedLineCount"] = qint64(report.damaged.count);
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

// A card is drawn as rows inside a frame, any other class as a two-column grid of labels and
// values. The picture line and the warnings follow in both cases.
std::string ShowText(const StoreClass& storeClass, const Record& record, bool showPin, const std::string& picture) {
    std::string out;
    // A record may hold fewer fields than the layout asks for. With fieldCount = 3, value(2) reads
    // the last field and value(3) gives an empty text instead of reading past the record's fields.
    const auto value = [&](int n) { return n < static_cast<int>(record.fieldCount) ? Shown(record.values[n]) : ""; };
    if (record.classNo == kCardClass) {
        // The card as the window draws it, row by row; its name is the
        // entry chosen in the record list.
        out += Shown(storeClass.name) + ": " + value(0) + "\n";
        const std::string edge = "+" + std::string(40, '-') + "\n";
        out += edge;
        for (const auto& row : kCardRows) {
            std::string line;
            for (const int n : row) {
                // Negative entries in the row table stand for no field and must be skipped before
                // value uses the number as an index.
                if (n < 0) continue;
                std::string text = value(n);
                if (n == kCardPhoneField) text = std::string(kCardPhonePrefix) + text;
                // The free button shows its fixed label in place of the stored value, while the
                // PIN button keeps its value and gets the brackets.
                if (n == kCardFreeButtonField) text = "[" + std::string(kFreeLabel) + "]";
                if (n == kCardPinButtonField) text = "[" + text + "]";
                // The notice replaces the whole value, even an empty one, so its length does not
                // show either.
                if (n == kCardPinField && !showPin) text = "(PIN nascosto: --show-pin per mostrarlo)";
                // The gap depends on text already in the line, not on the column: after an empty
                // first field the next one starts at the left edge.
                if (!line.empty()) line += "   ";
                line += text;
            }
            out += "| " + line + "\n";
        }
        out += edge;
    } else {
        std::size_t width = 0;
        // Widths are measured on the labels as shown, because escaping lengthens them: one control
        // byte takes four columns.
        for (const auto& label : storeClass.labels) width = std::max(width, Width(Shown(label)));
        out += Shown(storeClass.name) + "\n";
        // Goes through the full set of labels, so a field the record lacks still gets its row,
        // with an empty value.
        for (int n = 0; n < kFieldCount; ++n)
            out += "  " + Padded(Shown(storeClass.labels[n]), width) + "  " + value(n) + "\n";
    }
    if (!picture.empty()) out += (record.classNo == kCardClass ? "Immagine: " : "Foto: ") + picture + "\n";
    // These fields were already printed above with what could be deciphered; the warnings come
    // last so that they do not break up the layout.
    for (const int n : record.partlyDeciphered)
        out += "Attenzione: il campo " + std::to_string(n) +
               " non si pu\u00f2 decifrare per intero: ne \u00e8 mostrata la parte decifrabile.\n";
    return out;
}

}  // namespace arcavo::cli
