// The real window, driven in a loop of rewrites until it is killed:
//   crash_driver run FOLDER    logs in, then changes a field, changes the
//                              password (to the same one, with the change's
//                              header) and creates and deletes a class over
//                              and over
//   crash_driver check FOLDER  starts like a new run of the program, logs in,
//                              shows the watched record; exit 0 when all works
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

#include "records/record_view.h"
#include "shell/session.h"
#include "tests/support/harness.h"

namespace {

bool Choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    if (index < 0) return false;
    box->setCurrentIndex(index);
    emit box->activated(index);
    return true;
}

bool Connect(Form1& f) {
    f.LogBox->setText("segreto");
    f.Pbut->click();
    return f.session.Connected();
}

bool ShowWatched(Form1& f) {
    return Choose(f.Cbox1, "Doc.Personali") && Choose(f.Cbox2, "Sorvegliato") && f.recordView.RecordInView();
}

void ChangeField(Form1& f, ScriptedDialogs& dialogs, int round) {
    if (!ShowWatched(f)) return;
    dialogs.answer(Answer::Yes);
    f.ALabel[2]->clicked();
    f.Addbox->setText(QString("V%1").arg(round));
    f.Abut->click();
}

void ChangePassword(Form1& f, ScriptedDialogs& dialogs) {
    dialogs.answer(Answer::Ok);
    f.Ckey->trigger();
    for (int entry = 0; entry < 2; ++entry) {
        f.LogBox->setText("segreto");
        f.Pbut->click();
    }
}

void CreateAndDeleteClass(Form1& f, ScriptedDialogs& dialogs) {
    f.Acla->trigger();
    f.Check2->setChecked(true);
    f.Abut->click();
    for (int step = 0; step < 10; ++step) {
        f.AddClass->setText(step == 0 ? "Provvisoria" : QString("Campo %1").arg(step));
        f.Abut->click();
    }
    f.Abut->click();
    if (!Choose(f.Cbox1, "Provvisoria")) return;
    dialogs.answer(Answer::Ok);
    f.Dcla->trigger();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string folder = argv[2];
    ScriptedDialogs dialogs;
    RecordingPlatform platform;
    Form1 f(MainBuild(), dialogs, platform, Places{folder, folder + "/base/"});
    f.Start();
    if (!Connect(f)) return 1;
    if (std::string(argv[1]) == "check") return ShowWatched(f) ? 0 : 1;

    std::puts("ready");
    std::fflush(stdout);
    for (int round = 0;; ++round) {
        ChangeField(f, dialogs, round);
        ChangePassword(f, dialogs);
        if (round % 4 == 3) CreateAndDeleteClass(f, dialogs);
        dialogs.shown.clear();
    }
}
