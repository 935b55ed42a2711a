/*
 * Converts between Qt's UTF-16 text and one-byte code page text, and checks what the user typed
 * before it is stored. FromCp1252 has a character for every byte; ToCp1252 gives nothing as soon
 * as one character has no byte. CheckStorable is stricter: it also refuses control characters and
 * text the cipher cannot take, with the reason in its result.
 */
#include "shell/cp1252.h"

#include <array>

#include "storage/cipher.h"

namespace {
// Unicode of the bytes 0x80..0x9F; the five bytes the code page leaves
// undefined map to the C1 control of the same value, so every byte
// survives a round trip.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Byte 0x80 takes entry 0, 0x20AC; byte 0xE8 lies outside the table and is already 0x00E8.
char16_t ToUnicode(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : char16_t(byte);
}

// The range 0x80 to 0x9F must go through the table: 0x0081 is found at entry 1 and gives 0x81, but
// 0x0080 is not there and gives nothing.
std::optional<unsigned char> ToByte(char16_t unicode) {
    if (unicode < 0x80 || (unicode >= 0xA0 && unicode <= 0xFF)) return static_cast<unsigned char>(unicode);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == unicode) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

bool IsControl(char16_t unicode) { return unicode < 0x20 || (unicode >= 0x7F && unicode <= 0x9F); }
}  // namespace

QString FromCp1252(std::string_view bytes) {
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
            // A character outside the basic plane takes two QChars; both are shown, since half a
            // pair is unreadable.
            const QString shown = c.isHighSurrogate() && i + 1 < text.size() ? text.mid(i, 2) : QString(c);
            result.why = StorableText::Why::NoByte;
            result.problem = QStringLiteral("Il carattere \u00ab%1\u00bb non pu\u00f2 essere conservato "
                                            "nell'archivio: toglilo o sostituiscilo.").arg(shown);
            return result;
        }
        if (IsControl(c.unicode())) {
            result.why = StorableText::Why::Control;
            result.problem = QStringLiteral("Il testo contiene un carattere di controllo (codice %1), "
                                            "che non pu\u00f2 essere conservato nell'archivio.").arg(c.unicode());
            return result;
        }
    }
    // The loop has shown that each character has a byte, so the optional holds a value here.
    result.bytes = *ToCp1252(text);
    // One character makes one byte, so the byte's index also finds the character in the text. The
    // user counts from 1: index 0 is shown as position 1.
    if (const auto index = arcavo::FirstUncipherable(result.bytes)) {
        result.why = StorableText::Why::Uncipherable;
        result.problem = QStringLiteral("Il carattere \u00ab%1\u00bb in posizione %2 non pu\u00f2 essere cifrato "
                                        "in un testo di questa lunghezza: accorcia il testo o usa un altro "
                                        "carattere.").arg(text.at(static_cast<qsizetype>(*index))).arg(*index + 1);
        // Refused text leaves no bytes behind; the earlier refusals return before any are set.
        result.bytes.clear();
    }
    return result;
}
