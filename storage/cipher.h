// The program's keyless, length-preserving character-shifting cipher.
// It hides text from a casual look at the data file; it is not encryption.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace arcavo {

// Shift applied at 1-based position `position` of a text of `length` bytes.
constexpr int Shift(std::size_t length, std::size_t position) {
    const int addend = (position % 2 == 1) ? 7 : 2;
    return addend + static_cast<int>((length - position) / 2);
}

// Enciphers each byte by its shift. Bytes that would pass 255 wrap; callers
// check with FirstUncipherable first, so nothing wrapped is ever stored.
std::string Cifra(std::string_view Cword);

// Deciphers a whole enciphered text. A byte that would fall below 0 was not
// produced by Cifra over this length: the result stops before it.
std::string Decifra(std::string_view Dword);

// The same two in place, for callers that keep the bytes in a buffer of
// their own. DecifraInPlace returns how many bytes it deciphered: the whole
// length, or the index of the first byte that would fall below 0, where it
// stops; the bytes from there on are left as they were.
void CifraInPlace(std::span<char> text);
std::size_t DecifraInPlace(std::span<char> text);

// How many bytes from the start Decifra would undo: the whole length, or the
// index of the first byte it cannot; the text is not copied.
std::size_t DecipherablePart(std::string_view Dword);

// True when Decifra could undo every byte of the text.
bool Decipherable(std::string_view Dword);

// 0-based index of the first byte whose code plus shift exceeds 255.
std::optional<std::size_t> FirstUncipherable(std::string_view plain);

}  // namespace arcavo
