// Every writer of the data file, with each of its file operations made to
// fail in turn, and with the program stopped right after each of them: after
// a restart the store opens with the password valid before or after the
// operation, and holds exactly the content before or after it.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "shell/session.h"
#include "storage/dataformat.h"
#include "tests/support/class_steps.h"
#include "tests/support/entry_steps.h"
#include "tests/support/faulty_filesystem.h"
#include "tests/support/harness.h"

namespace {

using arcavo::testing::FaultyFileSystem;
using arcavo::testing::Op;

// Banca is class 3 and Auto class 4. The writers below refer to the records by place: 0 Visa, 1
// Passaporto, 2 Conto, 3 Panda. Changing the order here changes what they expect.
StoreContent Sample() {
    StoreContent content;
    content.classes = {class_steps::UserClass("Banca"), class_steps::UserClass("Auto")};
    content.records = {
        {0, {"Visa", "Banca Uno", "4111 1111", "Mario Rossi", "12/27", "800 123", "Pin", "1234", "Free", "note"}},
        {1, {"Passaporto", "YA1234", "Questura", "2020", "2030", "", "", "", "", "scade"}},
        {3, {"Conto", "IT60X", "Centro", "", "", "", "", "", "", ""}},
        {4, {"Panda", "AB123CD", "2010", "", "", "", "", "", "", "Validit\u00e0 \u20ac"}},
    };
    return content;
}

std::string Content(const StoreContent& content) { return JoinLines(StoreLines(content)); }

// A writer: what is done before the fault is armed, the operation itself,
// and the store it must leave behind when it succeeds.
struct Writer {
    QString name;
    // True for the writer that starts with no data file, where a missing file counts as the state
    // before.
    bool firstRun = false;
    // File calls made in here are not counted by the walk, so choosing a class or record belongs
    // here and only the operation itself belongs in `operate`.
    std::function<void(Harness&)> prepare;
    std::function<void(Harness&)> operate;
    std::string after;
    // The password that opens the store once it holds `after`; only the writers that set a new one
    // give it.
    QString passwordAfter = "segreto";
};

std::vector<Writer> Writers() {
    const StoreContent sample = Sample();
    std::vector<Writer> writers;

    // The password is given twice before the file is created, and the new store consists of its
    // header line alone.
    writers.push_back({"first run", true, [](Harness&) {},
                       [](Harness& h) {
                           h.login("nuova");
                           h.login("nuova");
                       },
                       JoinLines({arcavo::HeaderLine("nuova", arcavo::kCreationTag)}), "nuova"});

    StoreContent saved = sample;
    saved.records.push_back({1, {"Patente", "U1234", "Motorizzazione", "2019", "2029", "", "", "", "", "B"}});
    writers.push_back(
        {"record save", false, [](Harness& h) { h.chooseClass("Doc.Personali"); },
         [](Harness& h) {
             entry_steps::StartEntry(h);
             // Ten values, the empty ones too, since each field is a step of its own; the click
             // after the last one ends the entry.
             for (const char* value : {"Patente", "U1234", "Motorizzazione", "2019", "2029", "", "", "", "", "B"})
                 entry_steps::TypeStep(h, value);
             QTest::mouseClick(h.form().Abut, Qt::LeftButton);
         },
         Content(saved)});

    writers.push_back({"field modification", false,
                       [](Harness& h) {
                           h.chooseClass("Doc.Personali");
                           h.chooseRecord("Passaporto");
                       },
                       [](Harness& h) {
                           h.dialogs.answer(Answer::Yes);
                           QTest::mouseClick(h.form().ALabel[2], Qt::LeftButton);
                           h.form().Addbox->setText("Prefettura");
                           QTest::mouseClick(h.form().Abut, Qt::LeftButton);
                       },
                       Content(entry_steps::WithValue(sample, 1, 2, "Prefettura"))});

    writers.push_back({"record deletion", false,
                       [](Harness& h) {
                           h.chooseClass("Carte Credito");
                           h.chooseRecord("Visa");
                       },
                       [](Harness& h) {
                           h.dialogs.answer(Answer::Yes);
                           h.form().DRec->trigger();
                       },
                       Content(entry_steps::WithoutRecord(sample, 0))});

    StoreContent created = sample;
    created.classes.push_back(class_steps::UserClass("Casa"));
    writers.push_back({"class creation", false, [](Harness&) {},
                       [](Harness& h) { class_steps::CreateClass(h, "Casa", class_steps::LabelsOf("Casa")); },
                       Content(created)});

    StoreContent deleted = sample;
    deleted.classes.erase(deleted.classes.begin());
    // The expected store is put together by hand: Conto goes with its class Banca, and Panda moves
    // from class 4 to 3, as Auto takes the freed number.
    deleted.records = {sample.records[0], sample.records[1], sample.records[3]};
    deleted.records[2].classNo = 3;
    writers.push_back({"class deletion", false, [](Harness& h) { h.chooseClass("Banca"); },
                       [](Harness& h) {
                           h.dialogs.answer(Answer::Ok);
                           h.form().Dcla->trigger();
                       },
                       Content(deleted)});

    std::vector<std::string> changed = StoreLines(sample);
    // Only the header line changes with the password; every other line must come out byte for byte
    // as it was.
    changed.front() = arcavo::HeaderLine("nuova", arcavo::kChangeTag);
    writers.push_back({"password change", false, [](Harness&) {},
                       [](Harness& h) {
                           h.dialogs.answer(Answer::Ok);
                           h.form().Ckey->trigger();
                           h.login("nuova");
                           h.login("nuova");
                       },
                       JoinLines(changed), "nuova"});
    return writers;
}

// Runs the writer with the fault armed; false once the operation made fewer
// calls than the one chosen, so the walk is over. `boxesBefore` receives the
// number of boxes shown before the fault was armed.
bool RunWithFault(Harness& h, const Writer& writer, bool stop, int callNo, int error = ENOSPC,
                  std::size_t* boxesBefore = nullptr) {
    if (!writer.firstRun) h.writeStore(Sample());
    h.start();
    if (!writer.firstRun) h.login("segreto");
    writer.prepare(h);
    if (boxesBefore) *boxesBefore = h.dialogs.shown.size();
    // A stopped program is simulated by its own kind of fault, for which `error` plays no part;
    // otherwise the call numbered `callNo`, of whatever kind, fails with `error`. The object
    // stands outside the block because reached() is asked after the ordinary file system is back.
    FaultyFileSystem fault = stop ? FaultyFileSystem::StoppedAfter(callNo) : FaultyFileSystem(Op::Any, callNo, error);
    {
        arcavo::ScopedFileSystem scoped(fault);
        writer.operate(h);
    }
    return fault.reached();
}

// The system's own (English) wording of an error, wherever it stands in `text`.
std::optional<QString> SystemWordingIn(const QString& text) {
    for (int error = 1; error < 134; ++error) {
        const QString english = QString::fromLocal8Bit(std::strerror(error));
        // Numbers without a message of their own give "Unknown error" and the number; they are
        // passed over, as they are no system wording to look for.
        if (!english.startsWith("Unknown error") && text.contains(english)) return english;
    }
    return std::nullopt;
}

}  // namespace

class FaultWalkTest : public QObject {
    Q_OBJECT
private slots:
    void everyStepOfEveryWriterLeavesBeforeOrAfter_data();
    void everyStepOfEveryWriterLeavesBeforeOrAfter();
    void everyFailureOfEveryWriterIsToldInItalian_data();
    void everyFailureOfEveryWriterIsToldInItalian();
};

void FaultWalkTest::everyStepOfEveryWriterLeavesBeforeOrAfter_data() {
    QTest::addColumn<int>("writer");
    QTest::addColumn<bool>("stop");
    const auto writers = Writers();
    // The row carries the writer's index and not the writer, and the test builds the list again,
    // so Writers() must give the same order each time.
    for (int i = 0; i < static_cast<int>(writers.size()); ++i) {
        QTest::newRow(qPrintable(writers[i].name + ", failing call")) << i << false;
        QTest::newRow(qPrintable(writers[i].name + ", stopped after call")) << i << true;
    }
}

void FaultWalkTest::everyStepOfEveryWriterLeavesBeforeOrAfter() {
    QFETCH(int, writer);
    QFETCH(bool, stop);
    // A copy is needed: the vector is a temporary and is gone at the end of this line.
    const Writer w = Writers()[writer];
    const std::string before = w.firstRun ? std::string() : Content(Sample());

    int points = 0;
    for (int callNo = 1;; ++callNo) {
        // A new harness for each call number, so that every fault meets the untouched store and
        // not what the fault before it left.
        Harness h;
        if (!RunWithFault(h, w, stop, callNo)) break;
        ++points;
        // The fault is no longer in place here, so the restarted window reads the disk as it would
        // on the next day's start.
        h.restart();
        const bool present = std::filesystem::exists(h.dataPath());
        const std::string bytes = present ? FileBytes(h.dataPath()) : std::string();
        const QString where = QString("%1 at call %2").arg(w.name).arg(callNo);
        // For a first run, no file at all is the valid state before, and the window must offer to
        // create the store again.
        if (!present && w.firstRun) {
            QVERIFY2(h.form().Combo1->isVisible(), qPrintable(where));  // still a first run
            continue;
        }
        QVERIFY2(present, qPrintable(where + ": no data file"));
        // A first run has no bytes that count as before: if the file exists it must be the
        // complete new store, so an empty or half-written file fails the next check.
        const bool isBefore = !w.firstRun && bytes == before;
        QVERIFY2(isBefore || bytes == w.after, qPrintable(where + ": neither the content before nor after"));
        // The bytes found decide which password must work. For the password change, the old
        // content has to open with "segreto" and the new one with "nuova"; any mixture of the two
        // would lock the user out.
        h.login(isBefore ? "segreto" : w.passwordAfter);
        QVERIFY2(h.form().session.Connected(), qPrintable(where + ": the password does not open the store"));
    }
    // Without this, a writer that never reached the faulty file system would pass with nothing
    // tested.
    QVERIFY2(points > 0, "the operation made no file call at all");
    qInfo("%s: %d points", qPrintable(w.name), points);
}

void FaultWalkTest::everyFailureOfEveryWriterIsToldInItalian_data() {
    QTest::addColumn<int>("writer");
    QTest::addColumn<int>("error");
    const auto writers = Writers();
    // Each of the seven writers meets each of the five errors, 35 rows in all.
    for (int i = 0; i < static_cast<int>(writers.size()); ++i)
        for (const auto& [name, error] : {std::pair{"disk full", ENOSPC},
                                          {"read-only disk", EROFS},
                                          {"name taken", EEXIST},
                                          {"no permission", EACCES},
                                          {"broken disk", EIO}})
            QTest::newRow(qPrintable(writers[i].name + ", " + name)) << i << error;
}

// A failure the user is told of is worded in Italian, the system's reason
// included, in the text and in the title.
void FaultWalkTest::everyFailureOfEveryWriterIsToldInItalian() {
    QFETCH(int, writer);
    QFETCH(int, error);
    const Writer w = Writers()[writer];
    int told = 0;
    for (int callNo = 1;; ++callNo) {
        Harness h;
        std::size_t before = 0;
        if (!RunWithFault(h, w, false, callNo, error, &before)) break;
        // Only boxes shown since the fault was armed are looked at, so those of the login and the
        // preparation are left out.
        for (std::size_t k = before; k < h.dialogs.shown.size(); ++k) {
            const Message& box = h.dialogs.shown[k];
            const QString where = QString("%1 at call %2: ").arg(w.name).arg(callNo);
            // A box without a title of its own is checked under the program's title.
            const QString title = box.title.isEmpty() ? kProgramTitle : box.title;
            if (const auto english = SystemWordingIn(box.text))
                QFAIL(qPrintable(where + "\"" + *english + "\" in \"" + box.text + "\""));
            if (const auto english = SystemWordingIn(title))
                QFAIL(qPrintable(where + "\"" + *english + "\" in the title \"" + title + "\""));
            // Counted over the whole walk: a single failing call may pass without an error box,
            // but a writer that never reports one fails the test.
            if (box.icon == Icon::Error || box.text.startsWith("Errore ")) ++told;
        }
    }
    QVERIFY2(told > 0, "no failure was told to the user");
}

QTEST_MAIN(FaultWalkTest)
#include "test_fault_walk.moc"
