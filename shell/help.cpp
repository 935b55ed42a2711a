#include "shell/help.h"

#include <sys/stat.h>

#include <QFile>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

#include "shell/file_names.h"
#include "shell/variant.h"
#include "shell/window.h"
#include "storage/filesystem.h"
#include "storage/folder_names.h"

namespace {

// Blanks only, as the disclaimer has always been.
const QStringList kDisclaimerLines = {"       ", "        ", "         ", "        "};

// The guide built into the program, beside its screenshots.
const QUrl kGuide("qrc:/guida/guida.html");

bool IsRegularFile(const std::string& path) {
    arcavo::FileInfo st{};
    return arcavo::Fs().stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Wine's programs see the root of the file system as drive Z:.
QString WinePath(const QString& path) { return "Z:" + QString(path).replace('/', '\\'); }

}  // namespace

QString Help::HelpFile() const {
    const std::string& folder = f.places.currentDir;
    const std::string name = ToFileName(f.build.helpFile.mid(1));
    const auto found = arcavo::FindName(folder, name, IsRegularFile);
    return found ? FromFileName(folder + "/" + *found) : QString();
}

// One argument, never through a shell: the folder may hold blanks.
bool Help::StartViewer(const QString& helpFile) {
    const QString winhlp = f.platform.findProgram("winhlp32");
    if (!winhlp.isEmpty() && f.platform.startDetached(winhlp, {helpFile})) return true;
    const QString wine = f.platform.findProgram("wine");
    return !wine.isEmpty() && f.platform.startDetached(wine, {"winhlp32", WinePath(helpFile)});
}

void Help::ShowGuide() {
    if (!guide_) {
        // A window of its own that goes with the main one.
        guide_ = new QTextBrowser(f.widget());
        guide_->setWindowFlag(Qt::Window);
        guide_->setObjectName("Guida");
        guide_->setWindowTitle("Come fare... - Guida di Arcavo");
        guide_->setAccessibleName("Guida di Arcavo");
        guide_->setOpenExternalLinks(false);
        guide_->setSource(kGuide);
        guide_->resize(640, 720);
        guide_->move(f.widget()->frameGeometry().topRight() + QPoint(8, 0));
    }
    guide_->show();
    guide_->raise();
    guide_->activateWindow();
}

void Help::Istruzioni_Click() {
    const QString helpFile = HelpFile();
    if (!helpFile.isEmpty() && StartViewer(helpFile)) return;
    ShowGuide();
}

void Help::Disclaim_Click() { f.Say(kDisclaimerLines.join("\r\n"), "", Icon::None, Buttons::Ok, Answer::Ok); }
