// The whole program against the machine: the real window on a generated data
// file, driven as a user drives it (start-up, choosing a class, choosing a
// record), and its peak memory during a rewrite, each beside the plain work
// that bounds it.
//   arcavo_ui_driver [--store=PATH | --records=N] [benchmark flags]
#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_common.h"
#include "bench/idle_platform.h"
#include "classes/catalogue.h"
#include "classes/class_create.h"
#include "records/field_edit.h"
#include "records/record_names.h"
#include "records/record_view.h"
#include "shell/controls.h"
#include "shell/form1.h"
#include "shell/qt_text.h"
#include "shell/seams.h"
#include "shell/session.h"
#include "shell/variant.h"
#include "storage/cipher.h"
#include "storage/classlines.h"
#include "storage/dataformat.h"
#include "storage/recordlines.h"

namespace {

using namespace arcavo;
using namespace arcavo::bench;

std::string Folder(const char* name) { return Bench().scratch + "/" + name; }
std::string FullFolder() { return Folder("full"); }
std::string HeaderFolder() { return Folder("header"); }
std::string BaseFolder() { return Folder("base") + "/"; }

// The message boxes answer with their default button, or Yes (OK) to every
// question when told to; nothing is started.
class QuietDialogs final : public Dialogs {
public:
    Answer show(const Message& message) override {
        if (sayYes && message.buttons == Buttons::YesNo) return Answer::Yes;
        if (sayYes && message.buttons == Buttons::OkCancel) return Answer::Ok;
        return message.defaultAnswer;
    }
    bool sayYes = false;
};

// The window started on a folder, as the program starts it.
struct Window {
    explicit Window(const std::string& folder, const std::string& base = BaseFolder())
        : form(MainBuild(), dialogs, platform, Places{folder, base}) {
        form.Start();
        QCoreApplication::processEvents();
    }
    // Logs in with the password, as the user does: every store made here has it.
    void Connect() {
        form.LogBox->setText(FromCp1252(kStorePassword));
        form.Pbut->click();
    }
    QuietDialogs dialogs;
    IdlePlatform platform;
    Form1 form;
};

// Chooses an entry as the user does.
void Choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

int ExpectedClasses(const std::string& path) {
    ClassLines classLines;
    Require(ScanClassLines(path, classLines), path);
    return kBuiltinClasses + static_cast<int>(classLines.templates.size());
}

// ---- Start-up ------------------------------------------------------------

void StartUp(benchmark::State& state, const std::string& folder) {
    const int classes = ExpectedClasses(folder + "/Custa.dla");
    for (auto _ : state) {
        auto window = std::make_unique<Window>(folder);
        state.PauseTiming();
        const bool started = window->form.isVisible() && window->form.Cbox1->count() == classes;
        window.reset();
        state.ResumeTiming();
        if (!started) return Problem(state, "the window did not start with its classes");
    }
}

void BM_StartHeaderOnly(benchmark::State& state) { StartUp(state, HeaderFolder()); }
void BM_StartFull(benchmark::State& state) { StartUp(state, FullFolder()); }

// ---- Choosing class 0 ----------------------------------------------------

bool SortedAndComplete(const QComboBox* list, std::size_t expected) {
    if (static_cast<std::size_t>(list->count()) != expected) return false;
    for (int i = 1; i < list->count(); ++i)
        if (RecordNameLess(list->itemText(i), list->itemText(i - 1))) return false;
    return true;
}

void BM_ChooseClass(benchmark::State& state) {
    Window window(FullFolder());
    window.Connect();
    for (auto _ : state) {
        state.PauseTiming();
        window.form.Cbox2->clear();
        state.ResumeTiming();
        Choose(window.form.Cbox1, 0);
        // What the window does with the new list before it is idle again.
        QCoreApplication::processEvents();
    }
    if (!SortedAndComplete(window.form.Cbox2, Facts().perClass[0]))
        return Problem(state, "Cbox2 does not list the class's records in order");
    state.counters["records"] = static_cast<double>(window.form.Cbox2->count());
}

// Baseline: one read of the file and a sort of the class's plain names,
// which lie end to end in file order, as a read would leave them.
void BM_ReadAndSortNames(benchmark::State& state) {
    std::string bytes;
    for (const auto& name : Facts().classZeroNames) bytes += name;
    std::vector<std::string_view> inFileOrder;
    std::size_t at = 0;
    for (const auto& name : Facts().classZeroNames) {
        inFileOrder.emplace_back(bytes.data() + at, name.size());
        at += name.size();
    }
    std::vector<std::string_view> names;
    for (auto _ : state) {
        state.PauseTiming();
        names = inFileOrder;
        state.ResumeTiming();
        if (ReadLineEnds(Bench().store) != Facts().lines) return Problem(state, "line count differs");
        std::sort(names.begin(), names.end());
    }
    state.counters["records"] = static_cast<double>(names.size());
}

// Where the time of choosing the class goes, step by step.
RecordNames ClassZeroNames(std::size_t count = SIZE_MAX) {
    RecordNames names;
    for (const auto& name : Facts().classZeroNames) {
        if (names.size() == count) break;
        names.add(name);
    }
    return names;
}

void BM_ChooseClass_1_ListRecordNames(benchmark::State& state) {
    for (auto _ : state) {
        RecordNames names;
        Require(ListRecordNames(Bench().store, 0, names), Bench().store);
        benchmark::DoNotOptimize(names);
    }
}

void BM_ChooseClass_2_SortRecordNames(benchmark::State& state) {
    const RecordNames inFileOrder = ClassZeroNames();
    RecordNames names;
    for (auto _ : state) {
        state.PauseTiming();
        names = inFileOrder;
        state.ResumeTiming();
        SortRecordNames(names);
    }
}

void BM_ChooseClass_3_FillRecordNames(benchmark::State& state) {
    RecordNames sorted = ClassZeroNames();
    SortRecordNames(sorted);
    Window window(FullFolder());
    for (auto _ : state) {
        state.PauseTiming();
        window.form.Cbox2->clear();
        RecordNames names = sorted;
        state.ResumeTiming();
        FillRecordNames(window.form.Cbox2, std::move(names));
        QCoreApplication::processEvents();
    }
    state.counters["records"] = window.form.Cbox2->count();
}

// ---- Opening a list ------------------------------------------------------
// From the click on the box's arrow to the open list painted.

// A press and release of the left button at a point of the box, as the
// window system delivers them.
void ClickAt(QWidget* widget, QPoint at) {
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Passes over more memory than the caches hold, as the rest of the machine
// does between the list filled and the user's click: every opening then
// starts from cold caches, whatever the filling left in them.
void ColdCaches() {
    static std::vector<char> other(64 << 20);
    for (std::size_t i = 0; i < other.size(); i += 64) other[i] = static_cast<char>(other[i] + 1);
    benchmark::DoNotOptimize(other.data());
}

// Opens the list and closes it again, `state`'s loop timing the opening;
// `fill` puts the entries in first, untimed, each time, as the list is
// first opened after it was filled. False when the list did not open.
template <class Fill>
bool TimeOpening(benchmark::State& state, QComboBox* box, Fill fill) {
    const QPoint arrow(box->width() - 4, box->height() / 2);
    for (auto _ : state) {
        state.PauseTiming();
        fill();
        // The window idle again, as when the user gets to click.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ColdCaches();
        state.ResumeTiming();
        ClickAt(box, arrow);
        QCoreApplication::processEvents();
        state.PauseTiming();
        const bool open = box->view()->isVisible();
        box->hidePopup();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        if (!open) return false;
    }
    state.counters["entries"] = box->count();
    return true;
}

// The record list of the biggest class: all its names, or only its first
// 3,000 (argument 0), the baseline.
void BM_OpenRecordList(benchmark::State& state) {
    Window window(FullFolder());
    window.Connect();
    window.form.show();
    const bool all = state.range(0) != 0;
    const RecordNames first = ClassZeroNames(3000);
    const bool opened = TimeOpening(state, window.form.Cbox2, [&] {
        if (all) return Choose(window.form.Cbox1, 0);
        RecordNames names = first;
        FillRecordNames(window.form.Cbox2, std::move(names));
    });
    if (!opened) Problem(state, "the record list did not open");
}

// The record list of the biggest class after another program added a
// record to the file (a sync client, another machine): the click on the
// arrow reads the file again and fills the list before it shows. Beside
// choosing the class, which reads, sorts and fills as much.
void BM_OpenRecordListChanged(benchmark::State& state) {
    // A copy: the store itself must stay as the other benchmarks read it.
    const std::string path = Folder("changed") + "/Custa.dla";
    std::error_code error;
    if (!std::filesystem::copy_file(Bench().store, path, std::filesystem::copy_options::overwrite_existing, error))
        return Problem(state, "the store could not be copied");
    Window window(Folder("changed"));
    window.Connect();
    window.form.show();
    Choose(window.form.Cbox1, 0);
    std::size_t added = 0;
    const bool opened = TimeOpening(state, window.form.Cbox2, [&] {
        Fields fields;
        fields[0] = Cifra("Arrivato " + std::to_string(added));
        if (AppendLine(path, RecordLine(0, fields)).ok()) ++added;
    });
    if (!opened) return Problem(state, "the record list did not open");
    if (static_cast<std::size_t>(window.form.Cbox2->count()) != Facts().perClass[0] + added)
        Problem(state, "the record list does not show the records added");
}

// The folder list holding 3,000 or 300,000 entries.
void BM_OpenFolderList(benchmark::State& state) {
    Window window(HeaderFolder());
    QComboBox* box = window.form.Combo1;
    QStringList entries;
    for (int i = 0; i < state.range(0); ++i) entries << QString("Cartella %1/").arg(i, 6, 10, QChar('0'));
    box->setVisible(true);
    window.form.show();
    const bool opened = TimeOpening(state, box, [&] {
        box->clear();
        box->addItems(entries);
    });
    if (!opened) Problem(state, "the folder list did not open");
}

// ---- Choosing the last record --------------------------------------------

// True when the labels show the fields of `line`, as the record view puts them.
bool LabelsShow(const Form1& form, const std::string& line) {
    const auto fields = SplitFields(line);
    if (fields.size() != kFieldCount) return false;
    auto plain = [&](int n) { return FromCp1252(Decifra(n == 0 ? fields[0].substr(1) : fields[n])); };
    if (ClassNumber(line) != 0) {
        for (int n = 0; n < kFieldCount; ++n)
            if (form.ALabel[n]->text() != plain(n)) return false;
        return true;
    }
    for (int n : {1, 2, 3, 4, 7, 9})
        if (form.CLabel[n]->text() != plain(n)) return false;
    return form.CLabel[5]->text() == "Ph." + plain(5);
}

void BM_LookUpLastRecord(benchmark::State& state) {
    const auto& facts = Facts();
    Window window(FullFolder());
    window.Connect();
    Choose(window.form.Cbox1, facts.lastClass);
    const int index =
        window.form.Cbox2->findText(FromCp1252(Decifra(facts.lastName)), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return Problem(state, "the last record is not in Cbox2");
    for (auto _ : state) Choose(window.form.Cbox2, index);
    // The look-up fills the labels once it is there; until then this reads 0.
    state.counters["labels_filled"] = LabelsShow(window.form, facts.lastLine) ? 1 : 0;
}

// The last record line of a class and its number: the same class at every
// size, so that only the file's size differs between two stores.
struct LastOfClass {
    std::string line;
    long long lineNo = -1;
};
LastOfClass LastRecordOf(int classNo) {
    LastOfClass last;
    long long lineNo = -1;
    Require(ForEachLine(Bench().store,
                        [&](std::string_view line) {
                            ++lineNo;
                            if (lineNo > 0 && ClassNumber(line) == classNo && IsRecordLine(line))
                                last = {std::string(line), lineNo};
                            return true;
                        }),
            Bench().store);
    return last;
}

// Choosing the last record of class 1 (shown as a grid, no picture looked
// for) from a list read from the file: the same work at any size when the
// line is read alone.
void BM_ShowLastRecordOfClass(benchmark::State& state) {
    constexpr int kClass = 1;
    const LastOfClass last = LastRecordOf(kClass);
    if (last.lineNo < 0) return Problem(state, "the data file has no record of class 1");
    Window window(FullFolder());
    window.Connect();
    Choose(window.form.Cbox1, kClass);
    const QString name = FromCp1252(Decifra(RecordNameField(last.line)));
    const int index = window.form.Cbox2->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return Problem(state, "the record is not in Cbox2");
    for (auto _ : state) {
        Choose(window.form.Cbox2, index);
        QCoreApplication::processEvents();
    }
    // A name given twice shows its first line, which need not be the last.
    RecordMatch first;
    Require(FindRecord(Bench().store, kClass, std::string(RecordNameField(last.line)), first), Bench().store);
    if (window.form.recordView.RecLine() != first.line ||
        window.form.recordView.RecLineNo() != static_cast<long long>(first.lineNo))
        return Problem(state, "the record shown is not the first line of its name");
    state.counters["line_no"] = static_cast<double>(window.form.recordView.RecLineNo());
}

// Baseline: one read of the file, finding its line ends.
void BM_ReadLineEnds(benchmark::State& state) {
    for (auto _ : state)
        if (ReadLineEnds(Bench().store) != Facts().lines) return Problem(state, "line count differs");
}

// ---- The window answering after its own change ----------------------------
// From the click that makes a change to the window idle again with its list
// (class 1, a fifth of the records) as the file now is, what the list's next
// opening does first, beside the same change by the storage layer alone,
// with the same checks of the file. Each on a copy of the data file of its
// own. The changes:
enum class Change {
    Save,       // a record saved ("SALVA"); the file work: the append
    Delete,     // the last record of class 1 deleted; put back, untimed, by appending it again
    Modify,     // a field of that record modified ("Modifica"), to one of two texts by turns
    AddClass,   // a class created ("SALVA"); taken away again, untimed, by the storage layer
    DropClass,  // the first user class deleted, from a fresh copy and window each time, untimed
    Password,   // the password changed (the second entry), to one of two by turns
};

std::string ChangeFolder() { return Folder("change"); }
std::string ChangeCopy() { return ChangeFolder() + "/Custa.dla"; }

constexpr int kChangeClass = 1;
const std::array<QString, 10> kNewRecord = {"Aggiunto", "a", "b", "c", "d", "e", "f", "g", "h", "i"};
const std::array<QString, 10> kNewClass = {"Misurata", "a", "b", "c", "d", "e", "f", "g", "h", "i"};

// A class's name and labels typed step by step, as the user does, up to "SALVA".
void TypeClass(Form1& form, const std::array<QString, 10>& texts) {
    form.Acla->trigger();
    form.Check2->setChecked(true);
    form.Abut->click();
    for (const QString& text : texts) {
        form.AddClass->setText(text);
        form.Abut->click();
    }
}
const std::array<const char*, 2> kModified = {"Modificato", "Modificato di nuovo"};
const std::array<const char*, 2> kPasswords = {"segreto lungo", kStorePassword.data()};
constexpr int kModifiedField = 2;

std::string ModifiedLine(const std::string& line, int turn) {
    Fields fields;
    const auto pieces = SplitFields(line);
    std::copy(pieces.begin(), pieces.end(), fields.begin());
    fields[kModifiedField] = Cifra(kModified[static_cast<std::size_t>(turn)]);
    return JoinFields(fields);
}

std::string NewClassLine() {
    std::array<std::string, kTypedLabels> labels;
    for (int k = 0; k < kTypedLabels; ++k) labels[k] = kNewClass[k + 1].toStdString();
    return ClassLine(kNewClass[0].toStdString(), labels);
}

// The class just added taken away again, as another program would.
void DropLastClass(const std::string& path) {
    ClassLines classes;
    Require(ScanClassLines(path, classes), path);
    ClassLines after;
    const int last = kBuiltinClasses + static_cast<int>(classes.templates.size()) - 1;
    Require(RewriteFromOld(path,
                           [&](LineSink& sink, const OldLines& oldLines) {
                               return CopyDroppingClass(oldLines, classes, last, sink, after);
                           }),
            path);
}

// The record of class 1 shown, and the field offered for a modification.
void OpenModification(Form1& form, const QString& name, int turn) {
    const int index = form.Cbox2->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) Choose(form.Cbox2, index);
    form.fieldEdit.ALabel_Click(kModifiedField);
    form.Addbox->setText(kModified[static_cast<std::size_t>(turn)]);
}

void BM_ChangeAnswer(benchmark::State& state) {
    const auto change = static_cast<Change>(state.range(0));
    const LastOfClass last = LastRecordOf(kChangeClass);
    if (last.lineNo < 0 || !CopyAndSync(Bench().store, ChangeCopy()))
        return Problem(state, "no record of class 1, or the data file cannot be copied");
    // What earlier benchmarks left to the disk (files written, files freed)
    // is not this one's to flush.
    ::sync();
    auto window = std::make_unique<Window>(ChangeFolder());
    window->Connect();
    window->dialogs.sayYes = true;
    Choose(window->form.Cbox1, kChangeClass);
    const QString name = FromCp1252(Decifra(RecordNameField(last.line)));
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Form1* form = &window->form;
        switch (change) {
        case Change::Save:
            form->Arec->trigger();
            form->Check1->setChecked(true);
            form->Abut->click();
            for (const QString& value : kNewRecord) {
                form->Addbox->setText(value);
                form->Abut->click();
            }
            break;
        case Change::Delete: {
            // The record again at the end, as another program would put it;
            // the list read again, and the record chosen.
            Require(AppendLine(ChangeCopy(), last.line), ChangeCopy());
            form->catalogue.RefreshList();
            const int index = form->Cbox2->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index >= 0) Choose(form->Cbox2, index);
            break;
        }
        case Change::Modify: OpenModification(*form, name, turn); break;
        case Change::AddClass: TypeClass(*form, kNewClass); break;
        case Change::DropClass:
            window.reset();
            if (!CopyAndSync(Bench().store, ChangeCopy())) return Problem(state, "the data file cannot be copied");
            window = std::make_unique<Window>(ChangeFolder());
            window->Connect();
            window->dialogs.sayYes = true;
            form = &window->form;
            Choose(form->Cbox1, kBuiltinClasses);
            break;
        case Change::Password:
            form->Ckey->trigger();
            form->LogBox->setText(kPasswords[static_cast<std::size_t>(turn)]);
            form->Pbut->click();
            form->LogBox->setText(kPasswords[static_cast<std::size_t>(turn)]);
            break;
        }
        const int before = form->Cbox2->count();
        const int classes = ExpectedClasses(ChangeCopy());
        const std::string shown = form->recordView.RecLine();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        switch (change) {
        case Change::Save:
        case Change::Modify: form->Abut->click(); break;  // SALVA, Modifica
        case Change::Delete: form->DRec->trigger(); break;
        case Change::AddClass: form->classCreate.Save(); break;
        case Change::DropClass: form->Dcla->trigger(); break;
        case Change::Password: form->Pbut->click(); break;
        }
        QCoreApplication::processEvents();
        form->catalogue.RefreshList();
        state.PauseTiming();
        const int count = form->Cbox2->count();
        bool done = form->catalogue.ListedStamp() == StampOf(ChangeCopy());
        switch (change) {
        case Change::Save: done = done && count == before + 1; break;
        case Change::Delete: done = done && count == before - 1; break;
        case Change::Modify: done = done && form->recordView.RecLine() == ModifiedLine(shown, turn); break;
        case Change::AddClass:
            done = done && form->Cbox1->count() == classes + 1;
            DropLastClass(ChangeCopy());
            form->catalogue.RefreshList();
            break;
        case Change::DropClass: done = form->Cbox1->count() == classes - 1 && count == 0; break;
        case Change::Password:
            done = done &&
                   form->session.StoreHeader() == HeaderLine(kPasswords[static_cast<std::size_t>(turn)], kChangeTag);
            break;
        }
        turn = 1 - turn;
        state.ResumeTiming();
        if (!done) return Problem(state, "the list does not show the change, or was read again");
    }
}

// Baseline: the same change by the storage layer alone, with the reads and
// checks the window asks of it.
void BM_ChangeFileWork(benchmark::State& state) {
    const auto change = static_cast<Change>(state.range(0));
    const LastOfClass last = LastRecordOf(kChangeClass);
    if (last.lineNo < 0 || !CopyAndSync(Bench().store, ChangeCopy()))
        return Problem(state, "no record of class 1, or the data file cannot be copied");
    Fields fields;
    for (int n = 0; n < kFieldCount; ++n) fields[n] = Cifra(kNewRecord[n].toStdString());
    const std::string added = RecordLine(kChangeClass, fields);
    const std::string classLine = NewClassLine();
    std::string header = *ReadFirstLine(ChangeCopy());
    ::sync();
    std::string line = last.line;
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (change == Change::Delete) Require(AppendLine(ChangeCopy(), last.line), ChangeCopy());
        if (change == Change::DropClass && !CopyAndSync(Bench().store, ChangeCopy()))
            return Problem(state, "the data file cannot be copied");
        state.ResumeTiming();
        Status status;
        switch (change) {
        case Change::Save: status = AppendLine(ChangeCopy(), added, {}, header); break;
        case Change::Delete: status = RewriteRecordLine(ChangeCopy(), last.line, std::nullopt, header); break;
        case Change::Modify: {
            std::string modified = ModifiedLine(last.line, turn);
            status = RewriteRecordLine(ChangeCopy(), line, modified, header);
            line = std::move(modified);
            break;
        }
        case Change::AddClass:
        case Change::DropClass: {
            ClassLines classes;
            FileStamp stamp;
            ClassLines after;
            bool recordsOfNewClass = false;
            // The deletion opens the file before it asks for the confirmation.
            if (change == Change::DropClass)
                Require(ForEachLine(ChangeCopy(), [](std::string_view) { return false; }), ChangeCopy());
            Require(ScanClassLines(ChangeCopy(), classes, &stamp), ChangeCopy());
            if (change == Change::AddClass) {
                status = RewriteAddingClass(ChangeCopy(), classes, classLine, recordsOfNewClass, &stamp, header);
                break;
            }
            status = RewriteFromOld(
                ChangeCopy(),
                [&](LineSink& sink, const OldLines& oldLines) {
                    return CopyDroppingClass(oldLines, classes, kBuiltinClasses, sink, after);
                },
                &stamp, header);
            break;
        }
        case Change::Password: {
            FileStamp stamp;
            Require(ForEachLine(
                        ChangeCopy(), [](std::string_view) { return false; }, &stamp),
                    ChangeCopy());
            std::string next = HeaderLine(kPasswords[static_cast<std::size_t>(turn)], kChangeTag);
            status = RewriteHeader(ChangeCopy(), next, &stamp, header);
            header = std::move(next);
            break;
        }
        }
        turn = 1 - turn;
        if (change == Change::AddClass) {
            state.PauseTiming();
            DropLastClass(ChangeCopy());
            state.ResumeTiming();
        }
        if (!status.ok()) return Problem(state, "the change failed");
    }
}

// ---- Class creation and deletion -----------------------------------------
// From the click that saves or deletes a class to the data file rewritten,
// on a copy of the data file of its own.

std::string ClassFolder() { return Folder("classes"); }

bool FreshClassCopy() { return CopyAndSync(Bench().store, ClassFolder() + "/Custa.dla"); }

// A new class, saved as the last click on "SALVA" saves it; each one is
// deleted again, untimed, so that every iteration starts from the same file.
void BM_ClassCreate(benchmark::State& state) {
    if (!FreshClassCopy()) return Problem(state, "cannot copy the data file");
    Window window(ClassFolder());
    window.Connect();
    window.dialogs.sayYes = true;
    const int classes = window.form.Cbox1->count();
    const std::array<QString, 10> texts = {"Misurata", "a", "b", "c", "d", "e", "f", "g", "h", "i"};
    for (auto _ : state) {
        state.PauseTiming();
        TypeClass(window.form, texts);
        state.ResumeTiming();
        window.form.classCreate.Save();
        state.PauseTiming();
        const bool created = window.form.Cbox1->count() == classes + 1;
        if (created) {
            Choose(window.form.Cbox1, classes);
            window.form.Dcla->trigger();
        }
        const bool restored = window.form.Cbox1->count() == classes;
        state.ResumeTiming();
        if (!created || !restored) return Problem(state, "the class was not created and deleted again");
    }
}

// The first user class, with its records, deleted through the menu: the
// records of the classes above it move one class down. Each iteration
// starts, untimed, from a fresh copy and a fresh window.
void BM_ClassDelete(benchmark::State& state) {
    const int deleted = kBuiltinClasses;
    if (ExpectedClasses(Bench().store) <= deleted + 1 || Facts().perClass[deleted] == 0)
        return Problem(state, "the data file has no user class with records below another");
    for (auto _ : state) {
        state.PauseTiming();
        if (!FreshClassCopy()) return Problem(state, "cannot copy the data file");
        auto window = std::make_unique<Window>(ClassFolder());
        window->Connect();
        window->dialogs.sayYes = true;
        const int classes = window->form.Cbox1->count();
        Choose(window->form.Cbox1, deleted);
        QCoreApplication::processEvents();
        const auto before = StampOf(ClassFolder() + "/Custa.dla");
        state.ResumeTiming();
        window->form.Dcla->trigger();
        state.PauseTiming();
        const auto after = StampOf(ClassFolder() + "/Custa.dla");
        const bool done = window->form.Cbox1->count() == classes - 1 && before && after && after->size < before->size;
        window.reset();
        state.ResumeTiming();
        if (!done) return Problem(state, "the class was not deleted");
    }
}

// Baseline: a copy of the file, flushed to disk.
void BM_CopyAndSync(benchmark::State& state) {
    const std::string copy = Folder("copy.dla");
    for (auto _ : state)
        if (!CopyAndSync(Bench().store, copy)) return Problem(state, "the copy failed");
}

// ---- Peak memory ---------------------------------------------------------
// Each measurement runs in a child process and reads its own high-water mark.
// The children come from a helper forked first thing in main, while the
// program is still small: a child forked later would start from the
// benchmarks' own high-water mark, and exec would not clear it either.

enum class Measure {
    Rewrite,  // the peak of a deletion's rewrite
    Listing,  // the program before and after listing the biggest class and opening its list
};

struct PeakRequest {
    Measure measure = Measure::Rewrite;
    int classNo = 0;  // the last record's class
    char folder[1024] = {};
    char base[1024] = {};
    char name[256] = {};  // the last record's enciphered name
    std::size_t nameSize = 0;
};

int requestFd = -1;
int replyFd = -1;
pid_t helperPid = -1;

bool ReadFull(int fd, void* data, std::size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, at, size);
        if (got <= 0) return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteFull(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size) == static_cast<ssize_t>(size);
}

struct PeakReply {
    long long wholeRun = -1;   // KiB, the child's peak up to the rewrite, the filling of Cbox2 included
    long long measured = -1;   // KiB, the peak since then: the idle program's size, or its peak during the rewrite
    bool restarted = false;    // false: the system would not restart the mark, `measured` is the whole run's
    long long idleKib = -1;    // resident size connected, before any class is listed
    long long listedKib = -1;  // resident size once the class is listed and its list was opened and closed
};

// Makes the high-water mark start again from the present size, so that what
// an earlier step reached does not hide the peak of the rewrite. Linux only.
bool RestartPeak() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool done = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return done;
}

long long ResidentKib() {
    long long pages = 0;
    long long resident = -1;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2) resident = -1;
        std::fclose(statm);
    }
    return resident < 0 ? -1 : resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

long long PeakKib() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// In the child: the program started on the folder and connected. For the
// listing, its size then, and again once the biggest class is listed and
// its list opened and closed. For a rewrite, the last record is chosen and
// on view, then deleted through the menu, which rewrites the file.
// `measured` stays -1 when the program did not get there.
PeakReply PeakOf(const PeakRequest& request) {
    PeakReply reply;
    int argc = 1;
    char program[] = "arcavo_ui_driver";
    char* argv[] = {program, nullptr};
    QApplication app(argc, argv);
    Window window(request.folder, request.base);
    window.Connect();
    window.form.show();
    QCoreApplication::processEvents();
    if (request.measure == Measure::Listing) {
        // Listing gives the allocator's unused pages back; so does this, so
        // that the idle size does not count pages the idle program was not using.
        ::malloc_trim(0);
        reply.idleKib = ResidentKib();
        reply.restarted = RestartPeak();
        Choose(window.form.Cbox1, request.classNo);
        QCoreApplication::processEvents();
        window.form.Cbox2->showPopup();
        QCoreApplication::processEvents();
        window.form.Cbox2->hidePopup();
        QCoreApplication::processEvents();
        reply.listedKib = ResidentKib();
        reply.measured = PeakKib();
        return reply;
    }
    Choose(window.form.Cbox1, request.classNo);
    const QString name = FromCp1252(Decifra(std::string_view(request.name, request.nameSize)));
    const int index = window.form.Cbox2->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return reply;
    Choose(window.form.Cbox2, index);
    QCoreApplication::processEvents();
    reply.wholeRun = PeakKib();
    reply.restarted = RestartPeak();
    const std::string path = std::string(request.folder) + "/Custa.dla";
    const auto before = StampOf(path);
    window.dialogs.sayYes = true;
    window.form.DRec->trigger();
    const auto after = StampOf(path);
    if (!before || !after || after->size >= before->size) return reply;
    reply.measured = PeakKib();
    return reply;
}

void ServePeaks(int in, int out) {
    PeakRequest request;
    while (ReadFull(in, &request, sizeof request)) {
        int result[2];
        PeakReply reply;
        if (::pipe(result) == 0) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(result[0]);
                reply = PeakOf(request);
                WriteFull(result[1], &reply, sizeof reply);
                ::_exit(0);
            }
            ::close(result[1]);
            if (child < 0 || !ReadFull(result[0], &reply, sizeof reply)) reply = PeakReply{};
            ::close(result[0]);
            if (child > 0) ::waitpid(child, nullptr, 0);
        }
        if (!WriteFull(out, &reply, sizeof reply)) break;
    }
}

void StartPeakHelper() {
    int requests[2];
    int replies[2];
    if (::pipe(requests) != 0) return;
    if (::pipe(replies) != 0) return;
    helperPid = ::fork();
    if (helperPid == 0) {
        ::close(requests[1]);
        ::close(replies[0]);
        ServePeaks(requests[0], replies[1]);
        ::_exit(0);
    }
    ::close(requests[0]);
    ::close(replies[1]);
    requestFd = requests[1];
    replyFd = replies[0];
}

void StopPeakHelper() {
    if (helperPid <= 0) return;
    ::close(requestFd);
    ::close(replyFd);
    ::waitpid(helperPid, nullptr, 0);
}

PeakReply MeasurePeak(Measure measure) {
    const std::string folder = Folder("peak");
    // A copy, not a link: a rewrite refuses a data file with other hard links.
    std::error_code error;
    if (!std::filesystem::copy_file(Bench().store, folder + "/Custa.dla",
                                    std::filesystem::copy_options::overwrite_existing, error))
        return {};
    PeakRequest request;
    request.measure = measure;
    request.classNo = measure == Measure::Listing ? 0 : Facts().lastClass;
    std::snprintf(request.folder, sizeof request.folder, "%s", folder.c_str());
    std::snprintf(request.base, sizeof request.base, "%s", BaseFolder().c_str());
    request.nameSize = std::min(Facts().lastName.size(), sizeof request.name);
    std::memcpy(request.name, Facts().lastName.data(), request.nameSize);
    PeakReply reply;
    if (!WriteFull(requestFd, &request, sizeof request) || !ReadFull(replyFd, &reply, sizeof reply)) return {};
    return reply;
}

// The size of the program connected and idle, and what listing the biggest
// class (class 0) adds to it, beside the names' own bytes.
void BM_MemoryListing(benchmark::State& state) {
    PeakReply reply;
    for (auto _ : state) reply = MeasurePeak(Measure::Listing);
    if (reply.measured < 0 || reply.idleKib < 0 || reply.listedKib < 0)
        return Problem(state, "the measuring child failed");
    double nameBytes = 0;
    for (const auto& name : Facts().classZeroNames) nameBytes += static_cast<double>(name.size());
    state.counters["idle_kib"] = static_cast<double>(reply.idleKib);
    state.counters["listed_kib"] = static_cast<double>(reply.listedKib);
    state.counters["peak_kib"] = static_cast<double>(reply.measured);
    state.counters["restarted"] = reply.restarted ? 1 : 0;
    state.counters["names_kib"] = nameBytes / 1024.0;
    state.counters["records"] = static_cast<double>(Facts().perClass[0]);
}

// The peak of a deletion's rewrite, above the size just before it.
void BM_PeakRewrite(benchmark::State& state) {
    PeakReply reply;
    for (auto _ : state) reply = MeasurePeak(Measure::Rewrite);
    if (reply.measured < 0) return Problem(state, "the measuring child failed");
    state.counters["peak_kib"] = static_cast<double>(reply.measured);
    state.counters["whole_run_kib"] = static_cast<double>(reply.wholeRun);
    state.counters["restarted"] = reply.restarted ? 1 : 0;
    state.counters["file_kib"] = static_cast<double>(Facts().bytes) / 1024.0;
}

BENCHMARK(BM_StartHeaderOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLineEnds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookUpLastRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowLastRecordOfClass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAndSortNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseClass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseClass_1_ListRecordNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseClass_2_SortRecordNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseClass_3_FillRecordNames)->Unit(benchmark::kMillisecond);
// Each opening is timed after a fresh fill: a fixed count keeps the fills few.
BENCHMARK(BM_OpenRecordList)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenRecordListChanged)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFolderList)->Arg(3000)->Arg(300000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyAndSync)->Unit(benchmark::kMillisecond);
// The argument: a Change; each answer right before its baseline.
BENCHMARK(BM_ChangeAnswer)->Arg(0)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeFileWork)->Arg(0)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeAnswer)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeFileWork)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeAnswer)->Arg(2)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeFileWork)->Arg(2)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeAnswer)->Arg(3)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeFileWork)->Arg(3)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeAnswer)->Arg(4)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeFileWork)->Arg(4)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeAnswer)->Arg(5)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeFileWork)->Arg(5)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassCreate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassDelete)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryListing)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakRewrite)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    StartPeakHelper();
    benchmark::Initialize(&argc, argv);
    if (!Setup(argc, argv)) return 1;
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    for (const char* name : {"full", "header", "base", "peak", "changed", "classes", "change"})
        ::mkdir(Folder(name).c_str(), 0700);
    if (!LinkOrCopy(Bench().store, FullFolder() + "/Custa.dla") || !MakeHeaderOnlyStore(HeaderFolder() + "/Custa.dla"))
        return 1;
    benchmark::AddCustomContext("store", Bench().store);
    benchmark::AddCustomContext("store_bytes", std::to_string(Facts().bytes));

    QApplication app(argc, argv);
    Window{HeaderFolder()};  // the first window of a run loads fonts and styles: not part of any figure
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopPeakHelper();
    return HadProblems() ? 1 : 0;
}
