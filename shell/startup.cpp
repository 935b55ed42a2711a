/*
 * Finds the data file as the window loads and settles whether the next login creates a password or
 * checks one. Form_Load leaves the paths found in f.shared, where SyncroFirstStep later reads
 * DataPath, so Form_Load has to run first.
 */
#include "shell/startup.h"

#include <QComboBox>
#include <QFile>

#include "shell/controls.h"
#include "shell/file_messages.h"
#include "shell/file_names.h"
#include "shell/session.h"
#include "shell/titles.h"
#include "shell/window.h"
#include "storage/locate.h"

void Startup::Form_Load() {
    f.Narrow();
    f.Ckey->setEnabled(false);
    const arcavo::DataFileSearch search = arcavo::FindDataFile(f.places.currentDir, f.places.baseDir);
    f.shared.BaseDir = search.BaseDir;
    f.shared.DataPath = search.DataPath;
    for (const auto& entry : search.folderList) f.Combo1->addItem(FromFileName(entry));
    // A choose-only list selects its first entry by itself; nothing is chosen
    // until the user picks a folder, so that a first run without a choice
    // lands in the current folder.
    f.Combo1->setCurrentIndex(-1);

    // The three lists are told apart because the user's next move differs: log in with the earlier
    // password, look after a backup left alone, or close and wait for the other program. Each path
    // gets its own box, and an empty list shows nothing.
    for (const auto& path : search.restored)
        f.Say(QString("Un cambio di password non si era concluso: il file dati\r\n%1\r\n"
                      "\u00e8 stato ripristinato dal suo backup. Si apre con la password di prima.")
                  .arg(FromFileName(path)),
              title::kRestore, Icon::Information);
    for (const auto& path : search.unrestored)
        f.Say(QString("Il backup\r\n%1\r\nnon ha potuto riprendere il nome del file dati. "
                      "Non \u00e8 stato toccato.")
                  .arg(FromFileName(path)),
              title::kRestore, Icon::Warning);
    for (const auto& path : search.inUse)
        f.Say(QString("Un altro programma sta cambiando la password del file dati: per ora il suo contenuto "
                      "\u00e8 nel backup\r\n%1\r\nche non \u00e8 stato toccato. Chiudi questo programma e "
                      "riaprilo quando l'altro ha finito.")
                  .arg(FromFileName(path)),
              title::kRestore, Icon::Warning);
    fileMessages.TellOfLeftoverBackups();
    fileMessages.WarnOfExposure();
}

bool Startup::SyncroFirstStep() {
    // An empty DataPath means that the search found no data file, so there is no password to check
    // against yet.
    if (f.shared.DataPath.empty()) {
        session.SetPassMode(false);
        f.Combo1->setVisible(true);
        f.Say("Scegli il folder sincronizzato nella Combo.Box\r\n      ed inserisci la tua Password", "Scelta Sincro",
              Icon::Information);
        // False stops the catalogue load, as there is no file to read.
        return false;
    }
    session.SetPassMode(true);
    return true;
}
