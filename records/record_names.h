// The order of the record list: alphabetical, letter case aside, then as
// written. One order for the whole list, sorted once on the file's bytes,
// and for a single name inserted later.
#pragma once

#include <QStringList>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/datafile.h"

class QComboBox;

// Names of Windows-1252 bytes end to end in one buffer: a few bytes for
// each name beside its own, where a string per name would cost dozens.
struct RecordNames {
    std::string bytes;
    std::vector<std::uint32_t> ends;  // name i ends at ends[i] and starts where name i - 1 ends

    std::size_t size() const { return ends.size(); }
    std::size_t start(std::size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
    std::string_view at(std::size_t i) const { return std::string_view(bytes).substr(start(i), ends[i] - start(i)); }
    // False, with nothing added, when the buffer would pass what the ends can
    // address (4 GiB).
    bool add(std::string_view name);
};

// The deciphered names of one class's records, in file order.
arcavo::Status ReadRecordNames(const std::string& path, int classNo, RecordNames& names);

// Each byte's place in the order, letter case aside: two bytes rank alike
// when they are one letter in upper and lower case.
const std::array<unsigned char, 256>& FoldedByteRanks();

bool RecordNameLess(const QString& a, const QString& b);
// Sorts a whole list once, for filling the record list in one go.
void SortRecordNames(QStringList& names);
// The same order on Windows-1252 bytes, without making a QString of each.
void SortRecordNames(RecordNames& names);
// Puts a whole sorted list in the record list at once; the list takes the
// buffer over.
void FillRecordNames(QComboBox* list, RecordNames&& sortedNames);
// Adds one name at its alphabetical place.
void InsertRecordName(QComboBox* list, const QString& name);
