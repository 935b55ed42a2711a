#include <QApplication>
#include <QDir>

#include "shell/font_warm_up.h"
#include "shell/form1.h"
#include "shell/hardening.h"
#include "shell/translations.h"
#include "shell/variant.h"

int main(int argc, char* argv[]) {
    KeepSecretsOutOfCoreFiles();
    FontWarmUp fonts;
    QApplication app(argc, argv);
    fonts.finish();
    const BuildVariant& build = ThisBuild();
    QApplication::setApplicationName(build.programName);
    QApplication::setApplicationVersion(ARCAVO_VERSION);
    QApplication::setDesktopFileName(build.programName);
    UseProgramFonts();
    UseItalianQtTexts();

    DesktopDialogs dialogs;
    DesktopPlatform platform;
    // This system has no drive letters: the base folder is ~/Documenti/.
    Places places{QDir::currentPath().toStdString(), (QDir::homePath() + "/Documenti/").toStdString()};
    Form1 window(build, dialogs, platform, places);
    window.Start();
    return app.exec();
}
