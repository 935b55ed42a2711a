/*
 * Holds the settings of both programs. Each set is built on the first call and shared by later
 * ones, so callers may keep the reference.
 */
#include "shell/variant.h"

const BuildVariant& MainBuild() {
    static const BuildVariant build{"Arcavo6", "Arcavo2002-Vers.0.1 by Kelmor", "/ARCAVOHELP.hlp",
                                    QColor(128, 128, 128), QColor(128, 128, 128)};
    return build;
}

const BuildVariant& SecondBuild() {
    static const BuildVariant build{"Arcavo5", "Arcavo2002-Vers.1.1 by Kelmor", "/Arcavo2k2.hlp", QColor(0, 0, 255),
                                    QColor(0, 0, 255)};
    return build;
}
