/*
 * Converts between stored bytes and on-screen text one unit at a time: one byte is one QChar, so
 * positions in both agree. CheckStorable tests typed text in stages, first each character for a
 * byte and for being a control character, then the whole for the cipher; the first hit ends it
 * with a reason and a sentence, and the bytes stay empty.
 */
#include "shell/qt_text.h"

#include "storage/cipher.h"
#include "storage/cp1252.h"

namespace {
char16_t ToUnicode(unsigned char byte) { return arcavo::Cp1252ToUnicode(byte); }
std::optional<unsigned char> ToByte(char16_t unicode) { return arcavo::UnicodeToCp1252(unicode); }
bool IsControl(char16_t unicode) { return arcavo::IsControlCharacter(unicode); }
}  // namespace

QString FromCp1252(std::string_view bytes) {
    // Left uninitialised because the loop writes every place in it.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = QChar(ToUnicode(static_cast<unsigned char>(bytes[i])));
    return text;
}

std::optional<std::string> ToCp1252(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        const auto byte = ToByte(c.unicode());
        // One character without a byte refuses the whole text; nothing is dropped or replaced.
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

StorableText CheckStorable(const QString& text) {
    StorableText result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() || c.isLowSurrogate() || !ToByte(c.unicode())) {
            // A character beyond U+FFFF takes two QChars, so both go into the message: for U+1F600
            // at i = 0, mid(0, 2) shows it whole.
            const QString shown = c.isHighSurrogate() && i + 1 < text.size() ? text.mid(i, 2) : QString(c);
            result.why = StorableText::Why::NoByte;
            result.problem = QStringLiteral(
                                 "Il carattere \u00ab%1\u00bb non pu\u00f2 essere conservato "
                                 "nell'archivio: toglilo o sostituiscilo.")
                                 .arg(shown);
            return result;
        }
        if (IsControl(c.unicode())) {
            result.why = StorableText::Why::Control;
            result.problem = QStringLiteral(
                                 "Il testo contiene un carattere di controllo (codice %1), "
                                 "che non pu\u00f2 essere conservato nell'archivio.")
                                 .arg(c.unicode());
            return result;
        }
    }
    // Holds a value here: the loop has already found a byte for each character.
    result.bytes = *ToCp1252(text);
    if (const auto index = arcavo::FirstUncipherable(result.bytes)) {
        result.why = StorableText::Why::Uncipherable;
        // The byte index serves as the character index too; index 0 is told as position 1.
        result.problem = QStringLiteral(
                             "Il carattere \u00ab%1\u00bb in posizione %2 non pu\u00f2 essere cifrato "
                             "in un testo di questa lunghezza: accorcia il testo o usa un altro "
                             "carattere.")
                             .arg(text.at(static_cast<qsizetype>(*index)))
                             .arg(*index + 1);
        result.bytes.clear();
    }
    return result;
}
