// The program's keyless, length-preserving character-shifting cipher.
// It hides text from a casual look at the data file; it is not encryption.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

// The shifts of a text of `length` bytes, position 1 first, for a caller
// that deciphers as it copies; `length` at most kShiftTableLength.
inline constexpr std::size_t kShiftTableLength = 256;

namespace cipher_detail {
// The shift at a position depends only on its distance from the end of the
// text and on the parity of the length. So the shifts of a text of n bytes,
// n up to kShiftTableLength, are the last n entries of one of two rows.
using ShiftRow = std::array<unsigned char, kShiftTableLength>;
constexpr std::array<ShiftRow, 2> MakeShiftRows() {
    std::array<ShiftRow, 2> rows{};
    for (std::size_t q = 0; q < kShiftTableLength; ++q) {
        rows[0][q] = static_cast<unsigned char>(Shift(kShiftTableLength, q + 1));
        rows[1][q] = q == 0 ? 0 : static_cast<unsigned char>(Shift(kShiftTableLength - 1, q));
    }
    return rows;
}
inline constexpr std::array<ShiftRow, 2> kShiftRows = MakeShiftRows();
}  // namespace cipher_detail

inline const unsigned char* ShiftTable(std::size_t length) {
    return cipher_detail::kShiftRows[length % 2].data() + (kShiftTableLength - length);
}

// Eight enciphered bytes less their eight shifts, each byte on its own (as
// loaded from memory, in either byte order): false when one falls below its
// shift, and `plain` is then not to be used.
inline bool DecifraEight(std::uint64_t enciphered, std::uint64_t shifts, std::uint64_t& plain) {
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    // No borrow crosses from one byte into the next.
    plain = ((enciphered | kHigh) - (shifts & ~kHigh)) ^ ((enciphered ^ ~shifts) & kHigh);
    return (((~enciphered & shifts) | (~(enciphered ^ shifts) & plain)) & kHigh) == 0;
}

// How many bytes from the start Decifra would undo: the whole length, or the
// index of the first byte it cannot; the text is not copied.
std::size_t DecipherablePart(std::string_view Dword);

// True when Decifra could undo every byte of the text.
bool Decipherable(std::string_view Dword);

// 0-based index of the first byte whose code plus shift exceeds 255.
std::optional<std::size_t> FirstUncipherable(std::string_view plain);

}  // namespace arcavo
