// What every widget test needs: a scripted stand-in for the message boxes, a
// platform that records instead of ending the program or starting another,
// temporary folders, data files built from plain values, and a real Form1.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "shell/controls.h"
#include "shell/form1.h"
#include "shell/seams.h"
#include "shell/session.h"
#include "shell/variant.h"
#include "tests/support/files.h"

using arcavo::testing::FileBytes;  // the whole file, raw
using arcavo::testing::JoinLines;  // each line + CR LF
using arcavo::testing::WriteBytes;

// A box as a failed comparison prints it.
char* toString(const Message& message);

// Records every box shown; answers from a queue, else the box's default.
class ScriptedDialogs final : public Dialogs {
public:
    Answer show(const Message& message) override;
    void answer(Answer next) { answers.push_back(next); }
    // The last box shown; fails the test when none was.
    const Message& last() const;
    std::vector<Message> shown;
    std::deque<Answer> answers;
};

class RecordingPlatform final : public Platform {
public:
    void endProgram() override { ++ended; }
    bool startDetached(const QString& program, const QStringList& arguments) override;
    QString findProgram(const QString& name) override;
    int ended = 0;
    struct Started {
        QString program;
        QStringList arguments;
    };
    std::vector<Started> started;
    QStringList programsOnPath;     // names findProgram finds, as /usr/bin/<name>
    QStringList programsThatStart;  // full paths startDetached succeeds with
};

// A data file's content built from plain texts, written with the program's
// own line formats.
struct StoreContent {
    QString password = "segreto";
    struct UserClass {
        QString name;
        std::array<QString, 9> labels;
    };
    std::vector<UserClass> classes;
    struct Record {
        int classNo;
        std::array<QString, 10> values;
    };
    std::vector<Record> records;
};
std::vector<std::string> StoreLines(const StoreContent& content);
std::string Bytes(const QString& text);  // Windows-1252 bytes of a text

class Harness;

// Names the harness whose folders a second window shares.
struct SameFoldersAs {
    const Harness& first;
};

// One running window on temporary folders: `current` is the process's
// current folder as the window sees it, `base` stands for ~/Documenti/.
class Harness {
public:
    explicit Harness(const BuildVariant& variant = MainBuild());
    // A second window on the folders of another harness, as a second copy of
    // the program started on the same data file would be.
    explicit Harness(SameFoldersAs shared, const BuildVariant& variant = MainBuild());
    ~Harness();
    std::string current() const;  // no closing separator
    std::string base() const;     // with one
    std::string dataPath() const { return current() + "/Custa.dla"; }
    // Writes a store into the current folder.
    void writeStore(const StoreContent& content);
    // Makes the window and runs its start-up.
    Form1& start();
    // Ends the window and starts a new one on the same folders, as a second
    // run of the program would; the boxes shown so far are forgotten.
    Form1& restart();
    // Types the password and clicks "Connetti".
    void login(const QString& password);
    // Chooses an entry of Cbox1 or Cbox2 by its text, as the user would.
    void chooseClass(const QString& name);
    void chooseRecord(const QString& name);
    // Types into a text box, any character (keyClicks handles ASCII only).
    static void type(QWidget* box, const QString& text);
    Form1& form() { return *form_; }

    ScriptedDialogs dialogs;
    RecordingPlatform platform;
    const BuildVariant& build;

private:
    const Harness* shared_ = nullptr;  // the harness whose folders are used, if not its own
    arcavo::testing::TempFolder currentDir_;
    arcavo::testing::TempFolder baseDir_;
    std::unique_ptr<Form1> form_;
};
