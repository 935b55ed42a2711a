// The order of the record list on the file's Windows-1252 bytes, the
// Italian alphabetical order: the letters first, with accents and case
// aside (a space before the digits, the digits before the letters); names
// with the same letters then by their accents (the plain letter first), then
// by case (small first); equal names in file order. A fixed table over the
// code page, whatever the machine's locale. Ligatures count as their two
// letters (æ as "ae", ß as "ss").
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "storage/recordlines.h"

namespace arcavo {

// Unicode's simple case folding of the character of a byte.
char32_t FoldedCharacter(unsigned char byte);

// Each byte's rank with letter case aside: two bytes rank alike when they
// are one letter in upper and lower case. For finding a typed name.
const std::array<unsigned char, 256>& FoldedByteRanks();

// Whether name `a` comes before name `b` in the list.
bool RecordNameLess(std::string_view a, std::string_view b);

// Sorts a whole list once, in place: a radix sort on packed chunks of four
// letters' weights, a byte a pass, that moves the rows alone; names that
// share a chunk are sorted by the next one. Equal names keep the order in
// which they were added, the file's for a list just read.
void SortRecordNames(RecordNames& names);
void SortRecordNames(std::vector<std::string>& names);

}  // namespace arcavo
