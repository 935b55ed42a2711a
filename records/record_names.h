// The order of the record list: Italian alphabetical order, the storage
// layer's on the names' Windows-1252 bytes. One order for the whole list, sorted once on the file's bytes,
// and for a single name inserted later.
#pragma once

#include <QStringList>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/record_order.h"
#include "storage/recordlines.h"

class QComboBox;

// The names, Windows-1252 bytes end to end, as the data file's reader gives them.
using arcavo::RecordNames;

using arcavo::FoldedByteRanks;

bool RecordNameLess(const QString& a, const QString& b);
// Sorts a whole list once, for filling the record list in one go.
void SortRecordNames(QStringList& names);
// The same order on Windows-1252 bytes, without making a QString of each,
// is the storage layer's SortRecordNames(RecordNames&).
// Puts a whole sorted list in the record list at once; the list takes the
// buffer over.
void FillRecordNames(QComboBox* list, RecordNames&& sortedNames);
// Adds one name at its alphabetical place, after the names equal to it;
// returns that place.
int InsertRecordName(QComboBox* list, const QString& name);
