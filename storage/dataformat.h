// The lines of the data file: header, class lines and record lines.
// Everything here is bytes of Windows-1252, exactly as the file holds them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace arcavo {

inline constexpr char RS = '\x1e';  // record separator
inline constexpr int kFieldCount = 10;
inline constexpr int kMaxClasses = 10;
inline constexpr int kBuiltinClasses = 3;
// The labels a class line takes from its maker: every field but the last, "Free".
inline constexpr int kTypedLabels = kFieldCount - 1;
inline constexpr std::string_view kDataFileName = "Custa.dla";
inline constexpr std::string_view kBackupExtension = "Bak";

// The two fixed 25-character tags written after the password; never read back.
inline constexpr std::string_view kCreationTag = "Archivio Arcavo creato.  ";
inline constexpr std::string_view kChangeTag = "Password Arcavo cambiata.";
static_assert(kCreationTag.size() == 25 && kChangeTag.size() == 25);

// The last field label of every class.
inline constexpr std::string_view kFreeLabel = "Free";

using Fields = std::array<std::string, kFieldCount>;

// Header line: the enciphered password, RS, the tag.
std::string HeaderLine(std::string_view plainPassword, std::string_view tag);

// The enciphered password of a header line: the bytes before its first RS.
// Empty optional when the line holds no RS.
std::optional<std::string_view> HeaderPassword(std::string_view line);

// The class character of class c (code 90 + c).
inline char ClassChar(int classNo) { return static_cast<char>(90 + classNo); }

// The class number of a line: its first byte minus 90 (-90 for an empty line).
int ClassNumber(std::string_view line);

// A record line starts with a class character 90..99 and ends with a plain
// RS. A class line never ends in RS: its last byte is the enciphered "e" of
// "Free". This tells the two kinds apart by the format alone.
bool IsRecordLine(std::string_view line);

// Record line from ten enciphered values.
std::string RecordLine(int classNo, const Fields& enciphered);

// The enciphered name of a record line: position 2 up to the first RS.
std::string_view RecordNameField(std::string_view line);

// The fields of a record line, still enciphered, as the field walk takes
// them: cut at each RS, at most ten, stopping when nothing is left. The
// first field keeps the class character in front.
std::vector<std::string_view> SplitFields(std::string_view line);

// Joins fields, each followed by RS (a rebuilt record line).
std::string JoinFields(const Fields& fields);

// Class line: name, nine typed labels and "Free" joined by RS, enciphered
// as one text.
std::string ClassTemplate(std::string_view name, const std::array<std::string, kTypedLabels>& labels);
std::string ClassLine(std::string_view name, const std::array<std::string, kTypedLabels>& labels);

// The plain template of a class line, or nothing when the line is a record
// line or its decipherment does not end in "Free".
std::optional<std::string> ClassLineTemplate(std::string_view line);

}  // namespace arcavo
