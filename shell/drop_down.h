// The window's drop-down lists open in the same time whatever they hold: the
// open list lays out and measures only the entries it shows.
#pragma once

class QAbstractItemModel;
class QComboBox;

// Sets the box up, with `model` for its entries when one is given.
void ShowOnlyVisibleEntries(QComboBox* box, QAbstractItemModel* model = nullptr);
