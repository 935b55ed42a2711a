// The data file's bytes are Windows-1252; the window shows and takes
// QString. This is the one place where the two meet.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

QString FromCp1252(std::string_view bytes);

// The Windows-1252 bytes of a text, or nothing when a character has no byte.
std::optional<std::string> ToCp1252(const QString& text);

// A typed text checked for storing in the data file: it must be Windows-1252,
// hold no control character, and every character must survive the cipher.
struct StorableText {
    enum class Why { None, NoByte, Control, Uncipherable };
    std::string bytes;    // valid when `problem` is empty
    QString problem;      // an Italian sentence telling the user what is wrong
    Why why = Why::None;  // the same, for a caller that words it otherwise
    bool ok() const { return problem.isEmpty(); }
};
StorableText CheckStorable(const QString& text);
