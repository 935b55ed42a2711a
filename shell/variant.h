// The settings in which the two programs differ, fixed when each is built.
#pragma once

#include <QColor>
#include <QString>

struct BuildVariant {
    QString programName;    // "Arcavo6" or "Arcavo5"
    QString caption;        // the window's caption
    QString helpFile;       // the help file opened by "Come fare...", with its leading separator
    QColor freeCardColour;  // background of the card's "Free" tag, CLabel(8)
    QColor freeRowColour;   // background of the grid's "Free" row, BLabel(9)
};

// The variant of the program being built; each program links its own.
const BuildVariant& ThisBuild();

// Both variants, for tests that check each build's settings.
const BuildVariant& MainBuild();
const BuildVariant& SecondBuild();
