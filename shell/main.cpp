/*
 * Brings the program up in a fixed order: process hardening, the Qt application with its fonts and
 * texts, then the window over the real desktop services, after which the event loop runs.
 */
#include <QApplication>
#include <QDir>

#include "shell/file_names.h"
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

    // Declared before the window, which takes both by reference, so on return they are destroyed
    // after it.
    DesktopDialogs dialogs;
    DesktopPlatform platform;
#ifdef _WIN32
    Places places{ToFileName(QDir::toNativeSeparators(QDir::currentPath())), "C:\\Documenti\\"};
#else
    // This system has no drive letters: the base folder is ~/Documenti/.
    Places places{QDir::currentPath().toStdString(), (QDir::homePath() + "/Documenti/").toStdString()};
#endif
    Form1 window(build, dialogs, platform, places);
    window.Start();
    return app.exec();
}
