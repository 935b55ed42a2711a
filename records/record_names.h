// The order of the record list: alphabetical, letter case aside.
#pragma once

#include <QStringList>

class QComboBox;

bool RecordNameLess(const QString& a, const QString& b);
// Sorts a whole list once, for filling the record list in one go.
void SortRecordNames(QStringList& names);
// Adds one name at its alphabetical place.
void InsertRecordName(QComboBox* list, const QString& name);
