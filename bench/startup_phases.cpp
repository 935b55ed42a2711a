// Where the start-up's time goes: the program's own start, step by step as
// main and Form1::Start take them, each step's end stamped, on the real
// window system. Ends once the window's first paint is done.
//   arcavo_startup_phases EXEC_TIME   (the time just before exec, as bash's
//                                      EPOCHREALTIME gives it)
// Prints one line per step, in milliseconds:  phase NAME MS
#include <QApplication>
#include <QDir>
#include <QLineEdit>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bench/idle_platform.h"
#include "classes/catalogue.h"
#include "shell/controls.h"
#include "shell/font_warm_up.h"
#include "shell/form1.h"
#include "shell/startup.h"
#include "shell/translations.h"
#include "shell/variant.h"

namespace {

double Now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double last = 0;
void Step(const char* name) {
    const double now = Now();
    std::printf("phase %s %.2f\n", name, now - last);
    last = now;
}

// Message boxes answer by themselves: a start-up that asks anything is not
// the one measured, and says so.
class NoDialogs final : public Dialogs {
public:
    Answer show(const Message& message) override {
        std::fprintf(stderr, "arcavo_startup_phases: the start-up showed \"%s\"\n", qPrintable(message.title));
        asked = true;
        return message.defaultAnswer;
    }
    bool asked = false;
};

// The end of the first paint: the queued call after it runs once the
// painted window has gone to the server.
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(QWidget* window) : window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    Step("first_paint");
                    std::fflush(stdout);
                    ::_exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* window_;
    bool seen_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    last = argc > 1 ? std::atof(argv[1]) * 1e3 : Now();
    Step("exec_to_main");
    FontWarmUp fonts;
    QApplication app(argc, argv);
    Step("qt_start");
    fonts.finish();
    Step("font_configuration_wait");
    const BuildVariant& build = ThisBuild();
    QApplication::setApplicationName(build.programName);
    QApplication::setApplicationVersion(ARCAVO_VERSION);
    QApplication::setDesktopFileName(build.programName);
    UseProgramFonts();
    Step("application_font");
    UseItalianQtTexts();
    Step("translations");

    NoDialogs dialogs;
    arcavo::bench::IdlePlatform platform;
    Places places{QDir::currentPath().toStdString(), (QDir::homePath() + "/Documenti/").toStdString()};
    Form1 window(build, dialogs, platform, places);
    Step("building_the_controls");
    FirstPaint paint(&window);
    window.installEventFilter(&paint);
    // Form1::Start, step by step.
    window.startup.Form_Load();
    Step("data_file_search");
    window.show();
    Step("show");
    window.LogBox->setFocus();
    window.catalogue.Syncro();
    Step("catalogue");
    if (dialogs.asked) return 1;
    return app.exec();
}
