// The order of the record list on the file's Windows-1252 bytes:
// alphabetical with letter case aside, then as written, then file order.
// It is the order of comparing the names as Unicode text, case-folded first.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "storage/recordlines.h"

namespace arcavo {

// Unicode's simple case folding of the character of a byte.
char32_t FoldedCharacter(unsigned char byte);

// Each byte's place in the order, letter case aside: two bytes rank alike
// when they are one letter in upper and lower case.
const std::array<unsigned char, 256>& FoldedByteRanks();

// Sorts a whole list once: a radix sort on packed chunks of eight folded
// byte ranks, split first by the first letter so that each part stays in the
// cache; names that share a chunk are sorted by the next one. Stable, so
// equal names keep their order in the file.
void SortRecordNames(RecordNames& names);
void SortRecordNames(std::vector<std::string>& names);

}  // namespace arcavo
