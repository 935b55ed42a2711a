// The order of the record list on the file's Windows-1252 bytes:
// alphabetical with letter case aside, then as written, then file order.
// It is the order of comparing the names as Unicode text, case-folded first.
#pragma once

#include <string>
#include <vector>

namespace arcavo {

// Unicode's simple case folding of the character of a byte.
char32_t FoldedCharacter(unsigned char byte);

// Sorts a whole list once.
void SortRecordNames(std::vector<std::string>& names);

}  // namespace arcavo
