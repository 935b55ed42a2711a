// Windows-1252, the data file's code page, against Unicode. The five bytes
// the code page leaves undefined stand for the C1 control of the same value,
// so that every byte survives a round trip.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace arcavo {

char16_t Cp1252ToUnicode(unsigned char byte);
// The byte of a character, or nothing when the code page has none.
std::optional<unsigned char> UnicodeToCp1252(char32_t unicode);

// A control character: C0, DEL or C1.
bool IsControlCharacter(char32_t unicode);

std::string Cp1252ToUtf8(std::string_view bytes);
void AppendCp1252AsUtf8(std::string& out, std::string_view bytes);
// The Windows-1252 bytes of a UTF-8 text, or nothing when it is not valid
// UTF-8 or holds a character without a byte.
std::optional<std::string> Utf8ToCp1252(std::string_view utf8);

}  // namespace arcavo
