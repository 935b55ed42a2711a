// The order of the record list: alphabetical, letter case aside, then as
// written. One order for the whole list, sorted once on the file's bytes,
// and for a single name inserted later.
#pragma once

#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

class QComboBox;

bool RecordNameLess(const QString& a, const QString& b);
// Sorts a whole list once, for filling the record list in one go.
void SortRecordNames(QStringList& names);
// The same order on Windows-1252 bytes, without making a QString of each.
void SortRecordNames(std::vector<std::string>& names);
// Puts a whole sorted list in the record list at once.
void FillRecordNames(QComboBox* list, const std::vector<std::string>& sortedNames);
// Adds one name at its alphabetical place.
void InsertRecordName(QComboBox* list, const QString& name);
