// One of several programs changing one data file at once, each logging
// every change it made and whether it was reported done or refused:
//   sharing_driver storage FOLDER ID ROUNDS LOG   the storage layer alone:
//                  appends, record-line changes and deletions, whole rewrites
//   sharing_driver window FOLDER ID ROUNDS LOG    the real window: record
//                  saves, field changes, deletions, class creations and
//                  deletions, and (ID 0) password changes
// Log lines: "<kind> <name> [<value>] done|refused". Names carry the ID, so
// each program changes only what it made; the file is shared all the same.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>

#include "records/record_view.h"
#include "shell/session.h"
#include "storage/cipher.h"
#include "storage/datafile.h"
#include "storage/dataformat.h"
#include "tests/support/harness.h"
#include "tests/support/stored_records.h"

namespace {

using arcavo::testing::ChangeStored;
using arcavo::testing::kChangedField;
using arcavo::testing::StoredRecord;

class Log {
public:
    explicit Log(const char* path) : out_(path, std::ios::trunc) {}
    void add(const std::string& kind, const std::string& name, const std::string& value, bool done) {
        out_ << kind << ' ' << name << ' ' << (value.empty() ? "-" : value) << ' ' << (done ? "done" : "refused")
             << '\n';
        out_.flush();
    }

private:
    std::ofstream out_;
};

// --- The storage layer -------------------------------------------------------

int RunStorage(const std::string& folder, const std::string& id, int rounds, Log& log) {
    const std::string path = folder + "/" + std::string(arcavo::kDataFileName);
    std::deque<std::string> alive;
    for (int round = 0; round < rounds; ++round) {
        const std::string name = "S" + id + "r" + std::to_string(round);
        const bool added = arcavo::AppendLine(path, StoredRecord(name, "V0")).ok();
        log.add("add", name, "V0", added);
        if (added) alive.push_back(name);
        if (!alive.empty()) {
            const std::string value = "M" + id + "r" + std::to_string(round);
            log.add("modify", alive.back(), value, ChangeStored(path, alive.back(), value));
        }
        if (round % 2 == 1) {
            // A whole rewrite, as a class operation makes: checked against the file read.
            std::vector<std::string> lines;
            arcavo::FileStamp stamp;
            const std::string whole = name + "w";
            bool done = arcavo::ReadAllLines(path, lines, &stamp).ok();
            lines.push_back(StoredRecord(whole, "V0"));
            done = done && arcavo::Rewrite(path, lines, &stamp).ok();
            log.add("add", whole, "V0", done);
            if (done) alive.push_back(whole);
        }
        if (round % 3 == 2 && !alive.empty()) {
            const bool deleted = ChangeStored(path, alive.front(), std::nullopt);
            log.add("delete", alive.front(), "", deleted);
            if (deleted) alive.pop_front();
        }
    }
    return 0;
}

// --- The real window ---------------------------------------------------------

class Window {
public:
    explicit Window(const std::string& folder) : f(MainBuild(), dialogs, platform, Places{folder, folder + "/base/"}) {
        f.Start();
    }
    bool login() {
        f.LogBox->setText("segreto");
        QTest::mouseClick(f.Pbut, Qt::LeftButton);
        return f.session.Connected();
    }
    // Runs one user action; true when its writing click ended without a
    // refusal. A box with one OK button and no mere information is how the
    // program refuses; boxes before that click (a file that could not be
    // read while another program replaced it) do not tell.
    template <typename Action>
    bool done(Action action) {
        writing = dialogs.shown.size();
        if (!action()) return false;
        for (std::size_t i = writing; i < dialogs.shown.size(); ++i) {
            const Message& box = dialogs.shown[i];
            if (box.buttons == Buttons::Ok && box.icon != Icon::Information && !box.text.trimmed().isEmpty()) {
                if (std::getenv("ARCAVO_SHARING_VERBOSE")) std::fprintf(stderr, "refused: %s\n", qPrintable(box.text));
                // Another window changed the password: as the box says, log in again.
                if (box.text.contains("accedi di nuovo")) {
                    QTest::mouseClick(f.LockBut, Qt::LeftButton);
                    login();
                }
                return false;
            }
        }
        return true;
    }
    static bool choose(QComboBox* box, const QString& text) {
        const int index = box->findText(text);
        if (index < 0) return false;
        box->setCurrentIndex(index);
        emit box->activated(index);
        return true;
    }
    static void tick(QCheckBox* box) {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
    }
    // The click that writes, from here on its boxes count.
    void write(QWidget* button) {
        writing = dialogs.shown.size();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void type(QLineEdit* box, const QString& text) {
        box->clear();
        Harness::type(box, text);
        QTest::mouseClick(f.Abut, Qt::LeftButton);
    }
    bool showRecord(const QString& name) {
        return choose(f.Cbox1, "Doc.Personali") && choose(f.Cbox2, name) && f.recordView.RecordInView();
    }

    bool add(const QString& name) {
        if (!choose(f.Cbox1, "Doc.Personali")) return false;
        f.Arec->trigger();
        tick(f.Check1);
        QTest::mouseClick(f.Abut, Qt::LeftButton);
        for (const QString& value : {name, QString("AB 123"), QString("Comune"), QString("01/01/2020"), QString("2030"),
                                     QString(), QString(), QString(), QString(), QString("nuova")})
            type(f.Addbox, value);
        write(f.Abut);
        // A refused save leaves the entry open: "Dato" ends it.
        if (f.Check1->isChecked()) tick(f.Check1);
        return true;
    }
    bool modify(const QString& name, const QString& value) {
        if (!showRecord(name)) return false;
        dialogs.answer(Answer::Yes);
        QTest::mouseClick(f.ALabel[kChangedField], Qt::LeftButton);
        if (f.Abut->text() != "Modifica") return false;
        f.Addbox->setText(value);
        write(f.Abut);
        return true;
    }
    bool remove(const QString& name) {
        if (!showRecord(name)) return false;
        dialogs.answer(Answer::Yes);
        writing = dialogs.shown.size();
        f.DRec->trigger();
        return true;
    }
    bool createClass(const QString& name) {
        f.Acla->trigger();
        tick(f.Check2);
        QTest::mouseClick(f.Abut, Qt::LeftButton);
        type(f.AddClass, name);
        for (int i = 0; i < 9; ++i) type(f.AddClass, name + QString(" %1").arg(i));
        write(f.Abut);
        if (f.Check2->isChecked()) tick(f.Check2);
        return true;
    }
    bool deleteClass(const QString& name) {
        if (!choose(f.Cbox1, name)) return false;
        dialogs.answer(Answer::Ok);
        writing = dialogs.shown.size();
        f.Dcla->trigger();
        return true;
    }
    bool changePassword() {
        dialogs.answer(Answer::Ok);
        writing = dialogs.shown.size();
        f.Ckey->trigger();
        if (f.session.Connected()) return true;  // refused, with its box
        f.LogBox->setText("segreto");
        QTest::mouseClick(f.Pbut, Qt::LeftButton);
        f.LogBox->setText("segreto");
        write(f.Pbut);
        return f.session.Connected();
    }

    ScriptedDialogs dialogs;
    RecordingPlatform platform;
    Form1 f;
    std::size_t writing = 0;  // the boxes shown before the writing click
};

// A change that other programs' writes can refuse (one came in between
// reading and writing) is tried again a few times, each try logged, so that
// every kind of change is done at least once however busy the machine is.
template <typename Change>
bool RetriedWhileRefused(Log& log, const std::string& kind, const std::string& name, Change change) {
    constexpr int kTries = 12;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const bool done = change();
        log.add(kind, name, "", done);
        if (done) return true;
    }
    return false;
}

int RunWindow(const std::string& folder, const std::string& id, int rounds, Log& log) {
    Window w(folder);
    if (!w.login()) return 1;
    std::deque<QString> alive;
    for (int round = 0; round < rounds; ++round) {
        const QString suffix = QString::fromStdString(id + "r" + std::to_string(round));
        const QString name = "W" + suffix;
        const bool added = w.done([&] { return w.add(name); });
        log.add("add", name.toStdString(), "Comune", added);
        if (added) alive.push_back(name);
        if (!alive.empty()) {
            const QString value = "M" + suffix;
            log.add("modify", alive.back().toStdString(), value.toStdString(),
                    w.done([&] { return w.modify(alive.back(), value); }));
        }
        if (round % 3 == 2 && !alive.empty()) {
            const bool deleted = w.done([&] { return w.remove(alive.front()); });
            log.add("delete", alive.front().toStdString(), "", deleted);
            if (deleted) alive.pop_front();
        }
        if (round % 4 == 3) {
            const QString className = "K" + suffix;
            const bool created = RetriedWhileRefused(log, "class", className.toStdString(),
                                                     [&] { return w.done([&] { return w.createClass(className); }); });
            // Tried again when another program's change came in between, so
            // that the seven places for classes do not fill up.
            for (int attempt = 0; created && attempt < 3; ++attempt) {
                const bool deleted = w.done([&] { return w.deleteClass(className); });
                log.add("unclass", className.toStdString(), "", deleted);
                if (deleted) break;
            }
        }
        if (id == "0" && round % 5 == 4)
            RetriedWhileRefused(log, "password", "-", [&] { return w.done([&] { return w.changePassword(); }); });
        if (!w.f.session.Connected()) return 1;
        w.dialogs.shown.clear();
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 6) return 2;
    const std::string mode = argv[1];
    Log log(argv[5]);
    const int rounds = std::atoi(argv[4]);
    if (mode == "storage") return RunStorage(argv[2], argv[3], rounds, log);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunWindow(argv[2], argv[3], rounds, log);
}
