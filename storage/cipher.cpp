#include "storage/cipher.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace arcavo {

namespace {

constexpr std::size_t kRowLength = kShiftTableLength;

const unsigned char* ShiftsOf(std::size_t length) { return ShiftTable(length); }

// Eight bytes at a time, each byte on its own: no carry or borrow crosses
// from one byte into the next.
using Word = std::uint64_t;
constexpr Word kHigh = 0x8080808080808080ULL;

Word Load(const void* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}
void Store(void* bytes, Word word) { std::memcpy(bytes, &word, sizeof word); }

// Each byte a + b, wrapping past 255.
Word AddBytes(Word a, Word b) { return ((a & ~kHigh) + (b & ~kHigh)) ^ ((a ^ b) & kHigh); }

unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// The byte-wise loops, for texts too short for a word and to find where
// deciphering stops.
void CifraBytes(char* p, const unsigned char* shifts, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<char>(Byte(p[i]) + shifts[i]);
}
std::size_t DecifraBytes(char* p, const unsigned char* shifts, std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < n; ++i) {
        if (Byte(p[i]) < shifts[i]) return i;
        p[i] = static_cast<char>(Byte(p[i]) - shifts[i]);
    }
    return n;
}

}  // namespace

// From eight bytes on, the text goes a word at a time; the last word ends at
// the text's end and so overlaps the word before it. It is computed from the
// bytes as they were, before any word is stored, and stored last.
void CifraInPlace(std::span<char> text) {
    const std::size_t n = text.size();
    char* p = text.data();
    if (n > kRowLength) {
        for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<char>(Byte(p[i]) + Shift(n, i + 1));
        return;
    }
    const unsigned char* shifts = ShiftsOf(n);
    if (n < sizeof(Word)) return CifraBytes(p, shifts, n);
    const std::size_t lastAt = n - sizeof(Word);
    const Word last = AddBytes(Load(p + lastAt), Load(shifts + lastAt));
    for (std::size_t i = 0; i < lastAt; i += sizeof(Word)) Store(p + i, AddBytes(Load(p + i), Load(shifts + i)));
    Store(p + lastAt, last);
}

std::size_t DecifraInPlace(std::span<char> text) {
    const std::size_t n = text.size();
    char* p = text.data();
    if (n > kRowLength) {
        for (std::size_t i = 0; i < n; ++i) {
            const int c = Byte(p[i]) - Shift(n, i + 1);
            if (c < 0) return i;
            p[i] = static_cast<char>(c);
        }
        return n;
    }
    const unsigned char* shifts = ShiftsOf(n);
    if (n < sizeof(Word)) return DecifraBytes(p, shifts, 0, n);
    // A word with a byte below its shift hands over to the byte-wise loop,
    // which finds the byte; everything from that word on is still as it was.
    const std::size_t lastAt = n - sizeof(Word);
    Word last;
    const bool lastWhole = DecifraEight(Load(p + lastAt), Load(shifts + lastAt), last);
    std::size_t i = 0;
    for (; i < lastAt; i += sizeof(Word)) {
        Word plain;
        if (!DecifraEight(Load(p + i), Load(shifts + i), plain)) return DecifraBytes(p, shifts, i, n);
        Store(p + i, plain);
    }
    if (!lastWhole) return DecifraBytes(p, shifts, i, n);
    Store(p + lastAt, last);
    return n;
}

std::string Cifra(std::string_view Cword) {
    std::string out(Cword);
    CifraInPlace(out);
    return out;
}

std::string Decifra(std::string_view Dword) {
    std::string out(Dword);
    out.resize(DecifraInPlace(out));
    return out;
}

std::size_t DecipherablePart(std::string_view Dword) {
    const std::size_t n = Dword.size();
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(Dword[i]) < Shift(n, i + 1)) return i;
    return n;
}

bool Decipherable(std::string_view Dword) { return DecipherablePart(Dword) == Dword.size(); }

std::optional<std::size_t> FirstUncipherable(std::string_view plain) {
    const std::size_t n = plain.size();
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(plain[i]) + Shift(n, i + 1) > 255) return i;
    return std::nullopt;
}

}  // namespace arcavo
