// The baseline of a start-up seen from outside: a Qt window with nothing in
// it but a line of text, shown as soon as the application is made, titled by
// its argument. It is set up as the program sets itself up: the same
// application names, the same faces (the program's font), an accessible
// name and description on the window and its text as on every control.
//   arcavo_bare_window [TITLE]   (default "bare Qt")
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "shell/seams.h"
#include "shell/variant.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const BuildVariant& build = ThisBuild();
    QApplication::setApplicationName(build.programName);
    QApplication::setApplicationVersion(ARCAVO_VERSION);
    QApplication::setDesktopFileName(build.programName);
    UseProgramFonts();
    const QString title = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("bare Qt");
    QWidget window;
    window.setWindowTitle(title);
    window.setAccessibleName(title);
    window.setAccessibleDescription(title);
    QLabel text(title, &window);
    text.setAccessibleName(title);
    text.setAccessibleDescription(title);
    text.move(10, 10);
    window.resize(290, 340);
    window.show();
    return app.exec();
}
