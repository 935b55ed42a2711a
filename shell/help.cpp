#include "shell/help.h"

#include <QFile>
#include <QStringList>

#include "shell/form1.h"

namespace {

// Tried in this order: a WinHelp viewer where one is installed, else the
// desktop's own opener for the file.
const QStringList kHelpViewers = {"winhlp32", "xdg-open"};

// Blanks only, as the disclaimer has always been.
const QStringList kDisclaimerLines = {"       ", "        ", "         ", "        "};

}  // namespace

void Help::Istruzioni_Click() {
    // One argument, never through a shell: the folder may hold blanks.
    const QString helpFile = QFile::decodeName(f.places.currentDir.c_str()) + f.build.helpFile;
    for (const QString& viewer : kHelpViewers) {
        const QString program = f.platform.findProgram(viewer);
        if (!program.isEmpty() && f.platform.startDetached(program, {helpFile})) return;
    }
    f.Say(QString("Non \u00e8 stato possibile aprire la guida: su questo sistema non si trova un programma "
                  "che la mostri.\r\nIl file della guida \u00e8\r\n%1").arg(helpFile),
          "Come fare...", Icon::Warning);
}

void Help::Disclaim_Click() { f.Say(kDisclaimerLines.join("\r\n"), "", Icon::None, Buttons::Ok, Answer::Ok); }
