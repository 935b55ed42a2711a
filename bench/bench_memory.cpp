// Peak memory of each operation of the real window, as a multiple of the
// data file's size: start-up, listing a class, class creation and deletion,
// field modification and record deletion. Each runs in a fresh child
// process; its high-water mark is restarted just before the operation, and
// the figure is what the operation added to the size the process had then.
// Two files: the given store, and a valid header followed by millions of
// empty lines (a CR each), where memory kept per line shows.
// Then every command of arcavo-cli, each a process of its own, on those
// files, on one of bare CR bytes and on one with a single line of hundreds
// of megabytes: the peak the kernel counts for the process, less the same
// command's peak on a store of a header only (the program's own size).
//   arcavo_bench_memory [--store=PATH | --records=N] [--empty-lines=N]
//                       [--cli=PATH] [--cr-bytes=N] [--long-line=N] [--window=0]
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/idle_platform.h"
#include "classes/class_create.h"
#include "records/field_edit.h"
#include "shell/controls.h"
#include "shell/form1.h"
#include "shell/qt_text.h"
#include "shell/seams.h"
#include "shell/variant.h"
#include "storage/cipher.h"
#include "storage/dataformat.h"

namespace {

using namespace arcavo;
using namespace arcavo::bench;

// Every question is answered yes or OK: the operations go through.
class YesDialogs final : public Dialogs {
public:
    Answer show(const Message& message) override {
        if (message.buttons == Buttons::YesNo) return Answer::Yes;
        if (message.buttons == Buttons::OkCancel) return Answer::Ok;
        return message.defaultAnswer;
    }
};

// A data file and what the operations need to know of it.
struct Store {
    std::string name;
    std::string path;
    int recordClass = 0;  // the class of the record that is changed and deleted
    QString recordName;   // its plain name
    int listedClass = 0;  // the class that is listed
};

long long StatusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::string(field).size());
    return -1;
}

bool RestartPeak() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool done = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return done;
}

struct Measure {
    long long beforeKib = -1;  // the process's size just before the operation
    long long peakKib = -1;    // its high-water mark during the operation
    bool done = false;         // the operation did what it should
};

struct Session {
    YesDialogs dialogs;
    IdlePlatform platform;
    std::unique_ptr<Form1> form;
    void start(const std::string& folder, const std::string& base) {
        form = std::make_unique<Form1>(MainBuild(), dialogs, platform, Places{folder, base});
        form->Start();
        QCoreApplication::processEvents();
    }
    void connect() {
        form->LogBox->setText(FromCp1252(kStorePassword));
        form->Pbut->click();
    }
    void choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    void chooseRecord(const Store& store) {
        choose(form->Cbox1, store.recordClass);
        choose(form->Cbox2, form->Cbox2->findText(store.recordName, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
};

enum class Operation { StartUp, Listing, ClassCreation, ClassDeletion, FieldModification, RecordDeletion };
constexpr std::array kOperations = {Operation::StartUp,       Operation::Listing,           Operation::ClassCreation,
                                    Operation::ClassDeletion, Operation::FieldModification, Operation::RecordDeletion};
const char* NameOf(Operation operation) {
    switch (operation) {
    case Operation::StartUp: return "start-up";
    case Operation::Listing: return "listing a class";
    case Operation::ClassCreation: return "class creation";
    case Operation::ClassDeletion: return "class deletion";
    case Operation::FieldModification: return "field modification";
    case Operation::RecordDeletion: return "record deletion";
    }
    return "";
}

// In the child: sets the window up to just before the operation, then runs it.
Measure Run(Operation operation, const Store& store, const std::string& folder, const std::string& base,
            const std::string& headerFolder) {
    int argc = 1;
    char program[] = "arcavo_bench_memory";
    char* argv[] = {program, nullptr};
    QApplication app(argc, argv);
    Session s;
    const std::string path = folder + "/Custa.dla";
    Measure m;
    auto mark = [&] {
        QCoreApplication::processEvents();
        m.beforeKib = StatusKib("VmRSS:");
        if (!RestartPeak()) m.beforeKib = -1;
    };
    if (operation == Operation::StartUp) {
        s.start(headerFolder, base);  // fonts and styles loaded: not the data file's part
        s.form.reset();
        mark();
        s.start(folder, base);
        m.done = s.form->isVisible() && s.form->Cbox1->count() > kBuiltinClasses;
    } else {
        s.start(folder, base);
        s.connect();
        const auto before = StampOf(path);
        const int classes = s.form->Cbox1->count();
        switch (operation) {
        case Operation::Listing:
            mark();
            s.choose(s.form->Cbox1, store.listedClass);
            m.done = s.form->Cbox2->count() > 0;
            break;
        case Operation::ClassCreation: {
            const std::array<QString, 10> texts = {"Misurata", "a", "b", "c", "d", "e", "f", "g", "h", "i"};
            // Typed step by step, as the user does, up to "SALVA".
            s.form->Acla->trigger();
            s.form->Check2->setChecked(true);
            s.form->Abut->click();
            for (const QString& text : texts) {
                s.form->AddClass->setText(text);
                s.form->Abut->click();
            }
            mark();
            s.form->classCreate.Save();
            m.done = s.form->Cbox1->count() == classes + 1;
            break;
        }
        case Operation::ClassDeletion:
            s.choose(s.form->Cbox1, classes - 1);
            mark();
            s.form->Dcla->trigger();
            m.done = s.form->Cbox1->count() == classes - 1;
            break;
        case Operation::FieldModification:
            s.chooseRecord(store);
            s.form->fieldEdit.ALabel_Click(1);
            s.form->Addbox->setText("cambiato");
            mark();
            s.form->Abut->click();
            m.done = StampOf(path) != before;
            break;
        case Operation::RecordDeletion:
            s.chooseRecord(store);
            mark();
            s.form->DRec->trigger();
            m.done = StampOf(path) != before;
            break;
        case Operation::StartUp: break;
        }
    }
    QCoreApplication::processEvents();
    m.peakKib = StatusKib("VmHWM:");
    return m;
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}
std::string Unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Runs the operation in a new program, not a copy of this one: a copy would
// start with this process's pages, and freed ones among them would hide
// what the operation allocates.
Measure InChild(const char* self, Operation operation, const Store& store, const std::string& headerFolder) {
    const std::string folder = Bench().scratch + "/run";
    const std::string base = Bench().scratch + "/base/";
    // Emptied: a journal left by a run on another file would be compacted here.
    std::error_code emptied;
    std::filesystem::remove_all(folder, emptied);
    ::mkdir(folder.c_str(), 0700);
    ::mkdir(base.c_str(), 0700);
    // A copy, not a link: the program refuses to rewrite a file with a second name.
    std::error_code copied;
    if (!std::filesystem::copy_file(store.path, folder + "/Custa.dla", copied)) return {};
    int result[2];
    if (::pipe(result) != 0) return {};
    const std::vector<std::string> arguments = {self,
                                                "--measure=" + std::to_string(static_cast<int>(operation)),
                                                "--folder=" + folder,
                                                "--base=" + base,
                                                "--header-folder=" + headerFolder,
                                                "--record-class=" + std::to_string(store.recordClass),
                                                "--record-name=" + Hex(*ToCp1252(store.recordName)),
                                                "--listed-class=" + std::to_string(store.listedClass)};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(result[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(self, argv.data());
        ::_exit(127);
    }
    ::close(result[1]);
    Measure m;
    FILE* answer = ::fdopen(result[0], "r");
    int done = 0;
    if (child < 0 || !answer || std::fscanf(answer, "%lld %lld %d", &m.beforeKib, &m.peakKib, &done) != 3) m = {};
    m.done = done == 1;
    if (answer) std::fclose(answer);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return m;
}

// A valid header and a user class, `count` times `line`, and one record of
// that class at the end.
bool MakeRepeatedLineStore(const std::string& path, std::size_t count, const std::string& line) {
    std::array<std::string, 9> labels;
    labels.fill("campo");
    const std::string head = HeaderLine(kStorePassword, kCreationTag) + "\r\n" + ClassLine("Vuota", labels) + "\r\n";
    Fields fields;
    fields[0] = Cifra("Ultimo");
    fields[1] = Cifra("valore");
    const std::string tail = RecordLine(kBuiltinClasses, fields) + "\r\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << head;
    std::string chunk;
    for (std::size_t i = 0; i < std::max<std::size_t>(1, (1 << 20) / line.size()); ++i) chunk += line;
    const std::size_t perChunk = chunk.size() / line.size();
    for (std::size_t left = count; left > 0;) {
        const std::size_t n = std::min(left, perChunk);
        out.write(chunk.data(), static_cast<std::streamsize>(n * line.size()));
        left -= n;
    }
    out << tail;
    return out.good();
}

// A store with one record line of `size` bytes among two ordinary records:
// a name, then a field of bytes no decipherment undoes (a field that long
// cannot be valid: its shifts pass 255), then the other fields. Written a
// piece at a time, so that this process stays small.
bool MakeLongLineStore(const std::string& path, std::size_t size) {
    std::array<std::string, 9> labels;
    labels.fill("campo");
    Fields fields;
    fields[0] = Cifra("Ultimo");
    fields[1] = Cifra("valore");
    const std::string name = Cifra("Lunga");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << HeaderLine(kStorePassword, kCreationTag) << "\r\n" << ClassLine("Lunga", labels) << "\r\n";
    out << ClassChar(kBuiltinClasses) << name << RS;
    const std::string chunk(1 << 20, '\x01');
    const std::size_t body = size > name.size() + kFieldCount + 1 ? size - name.size() - kFieldCount - 1 : 1;
    for (std::size_t left = body; left > 0;) {
        const std::size_t n = std::min(left, chunk.size());
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    out << std::string(kFieldCount - 1, RS) << "\r\n" << RecordLine(kBuiltinClasses, fields) << "\r\n";
    return out.good();
}

struct CliCommand {
    const char* name;
    // After the data file; "OUT" stands for a fresh output file, "CLASS" and
    // "NAME" for the store's record.
    std::vector<std::string> arguments;
    bool readsPassword;
};

const std::vector<CliCommand>& CliCommands() {
    static const std::vector<CliCommand> commands = {
        {"check", {}, false},
        {"check --json", {"--json"}, false},
        {"list", {}, true},
        {"list CLASS", {"CLASS"}, true},
        {"show CLASS NAME", {"CLASS", "NAME"}, true},
        {"export keepass-xml", {"--format", "keepass-xml", "OUT"}, true},
        {"export csv", {"--format", "csv", "OUT"}, true},
    };
    return commands;
}

struct CliRun {
    long long peakKib = -1;
    bool done = false;  // exit status 0 (or 1 for check, which reports damage so)
};

// In a fresh small process (this program started anew with --spawn): runs
// the command line given after it with its output going nowhere, and prints
// the command's peak and exit status. The kernel counts a child's peak from
// the size of the process it was forked from: forked from the benchmark,
// which made the large files, the command would seem as large.
int Spawn(char** argv) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int nowhere = ::open("/dev/null", O_WRONLY);
        ::dup2(nowhere, STDOUT_FILENO);
        ::dup2(nowhere, STDERR_FILENO);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return 1;
    std::printf("%ld %d\n", usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}

CliRun RunCli(const std::string& cli, const CliCommand& command, const Store& store) {
    const std::string output = Bench().scratch + "/export.out";
    ::unlink(output.c_str());
    const std::string verb = std::string(command.name).substr(0, std::string(command.name).find(' '));
    std::vector<std::string> arguments = {"/proc/self/exe", "--spawn", cli, verb, store.path};
    for (const auto& a : command.arguments)
        arguments.push_back(a == "OUT"     ? output
                            : a == "CLASS" ? std::to_string(store.recordClass)
                            : a == "NAME"  ? store.recordName.toStdString()
                                           : a);
    if (command.readsPassword) arguments.push_back("--password-stdin");
    // The password waits in the pipe before the command starts: no write to
    // a process that may already have gone.
    int input[2];
    int result[2];
    if (::pipe(input) != 0 || ::pipe(result) != 0) return {};
    const std::string password = std::string(kStorePassword) + "\n";
    if (::write(input[1], password.data(), password.size()) != static_cast<ssize_t>(password.size())) return {};
    ::close(input[1]);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(result[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(result[1]);
    CliRun run;
    int exit = -1;
    FILE* answer = ::fdopen(result[0], "r");
    if (child < 0 || !answer || std::fscanf(answer, "%lld %d", &run.peakKib, &exit) != 2) run.peakKib = -1;
    if (answer) std::fclose(answer);
    if (child > 0) ::waitpid(child, nullptr, 0);
    run.done =
        run.peakKib >= 0 && (exit == 0 || (verb == "check" && exit == 1) || (store.recordName.isEmpty() && exit == 1));
    if (run.done && command.arguments.size() == 3) run.done = StampOf(output).has_value();
    ::unlink(output.c_str());
    return run;
}

std::string CliBeside(const char* self) {
    std::string path = std::filesystem::read_symlink(self).string();
    return path.substr(0, path.rfind('/') + 1) + "arcavo-cli";
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc > 2 && std::string_view(argv[1]) == "--spawn") return Spawn(argv + 2);
    if (const auto operation = TakeFlag(argc, argv, "measure")) {
        Store store;
        store.recordClass = std::stoi(TakeFlag(argc, argv, "record-class").value_or("0"));
        store.recordName = FromCp1252(Unhex(TakeFlag(argc, argv, "record-name").value_or("")));
        store.listedClass = std::stoi(TakeFlag(argc, argv, "listed-class").value_or("0"));
        const Measure m =
            Run(static_cast<Operation>(std::stoi(*operation)), store, TakeFlag(argc, argv, "folder").value_or(""),
                TakeFlag(argc, argv, "base").value_or(""), TakeFlag(argc, argv, "header-folder").value_or(""));
        std::printf("%lld %lld %d\n", m.beforeKib, m.peakKib, m.done ? 1 : 0);
        return 0;
    }
    const auto emptyLines = TakeFlag(argc, argv, "empty-lines");
    const std::string cli = TakeFlag(argc, argv, "cli").value_or(CliBeside("/proc/self/exe"));
    const std::size_t crBytes =
        std::strtoull(TakeFlag(argc, argv, "cr-bytes").value_or("100000000").c_str(), nullptr, 10);
    const std::size_t longLine =
        std::strtoull(TakeFlag(argc, argv, "long-line").value_or("500000000").c_str(), nullptr, 10);
    const bool window = TakeFlag(argc, argv, "window").value_or("1") != "0";
    if (!Setup(argc, argv)) return 1;
    const std::string headerFolder = Bench().scratch + "/header";
    ::mkdir(headerFolder.c_str(), 0700);
    if (!MakeHeaderOnlyStore(headerFolder + "/Custa.dla")) return 1;

    std::vector<Store> stores;
    const auto& perClass = Facts().perClass;
    const int fullest = static_cast<int>(std::max_element(perClass.begin(), perClass.end()) - perClass.begin());
    stores.push_back({"the store", Bench().store, Facts().lastClass, FromCp1252(Decifra(Facts().lastName)), fullest});
    const std::size_t count = emptyLines ? std::strtoull(emptyLines->c_str(), nullptr, 10) : 10000000;
    const std::string emptyPath = Bench().scratch + "/empty-lines.dla";
    if (!MakeRepeatedLineStore(emptyPath, count, "\r")) return 1;
    stores.push_back({std::to_string(count) + " empty lines", emptyPath, kBuiltinClasses, "Ultimo", kBuiltinClasses});
    // The smallest records there are, all of one class: the record list holds one entry each.
    Fields tiny;
    tiny[0] = Cifra("a");
    const std::string tinyPath = Bench().scratch + "/tiny-records.dla";
    const std::size_t tinyCount = count / 10;
    if (!MakeRepeatedLineStore(tinyPath, tinyCount, RecordLine(kBuiltinClasses, tiny) + "\r\n")) return 1;
    stores.push_back(
        {std::to_string(tinyCount) + " one-letter records", tinyPath, kBuiltinClasses, "Ultimo", kBuiltinClasses});

    bool allDone = true;
    // A class creation or deletion streams the file: its peak stays near
    // the idle program's size, whatever the file's.
    std::vector<std::string> classRows;
    std::printf("| operation | file | file size | peak above the size before | ratio to the file | goal | met |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Store& store : stores) {
        if (!window) break;
        const auto stamp = StampOf(store.path);
        const double fileMib = stamp ? static_cast<double>(stamp->size) / 1048576.0 : 0;
        for (Operation operation : kOperations) {
            const Measure m = InChild("/proc/self/exe", operation, store, headerFolder);
            if (!m.done || m.beforeKib < 0 || m.peakKib < 0) {
                std::printf("| %s | %s | %.1f MiB | - | - | <= 2x | FAILED: the operation did not complete |\n",
                            NameOf(operation), store.name.c_str(), fileMib);
                allDone = false;
                continue;
            }
            if (std::getenv("ARCAVO_BENCH_RAW"))
                std::fprintf(stderr, "before %lld peak %lld\n", m.beforeKib, m.peakKib);
            const double aboveMib = static_cast<double>(m.peakKib - m.beforeKib) / 1024.0;
            const double ratio = fileMib > 0 ? aboveMib / fileMib : 0;
            const bool met = ratio <= 2.0;
            std::printf("| %s | %s | %.1f MiB | %.1f MiB | %.3fx | <= 2x | %s |\n", NameOf(operation),
                        store.name.c_str(), fileMib, aboveMib, ratio, met ? "yes" : "NO");
            if (operation == Operation::ClassCreation || operation == Operation::ClassDeletion) {
                const double idleMib = static_cast<double>(m.beforeKib) / 1024.0;
                const double peakMib = static_cast<double>(m.peakKib) / 1024.0;
                const double limitMib = 1.1 * idleMib + 16.0;
                char text[512];
                std::snprintf(text, sizeof text, "| %s | %s | %.1f MiB | %.1f MiB | %.3fx | %.1f MiB | %s |\n",
                              NameOf(operation), store.name.c_str(), idleMib, peakMib, peakMib / idleMib, limitMib,
                              peakMib <= limitMib ? "yes" : "NO");
                classRows.emplace_back(text);
            }
        }
    }
    std::printf("\nClass changes against the idle program (goal: peak <= 1.1x idle + 16 MiB):\n");
    std::printf("| operation | file | idle | peak | peak / idle | limit | met |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const auto& text : classRows) std::printf("%s", text.c_str());
    // The command line's own files, made only now: the window's rows above
    // need not wait for them.
    const std::string crPath = Bench().scratch + "/cr-bytes.dla";
    if (!MakeRepeatedLineStore(crPath, crBytes, "\r")) return 1;
    stores.push_back({std::to_string(crBytes) + " CR bytes", crPath, kBuiltinClasses, "Ultimo", kBuiltinClasses});
    const std::string longPath = Bench().scratch + "/long-line.dla";
    if (!MakeLongLineStore(longPath, longLine)) return 1;
    stores.push_back(
        {"one line of " + std::to_string(longLine) + " bytes", longPath, kBuiltinClasses, "Lunga", kBuiltinClasses});
    std::printf(
        "\n| arcavo-cli | file | file size | peak above the same on a header only | ratio to the file | goal | met "
        "|\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const CliCommand& command : CliCommands()) {
        const CliRun base = RunCli(cli, command, {"a header only", headerFolder + "/Custa.dla", 0, "", 0});
        for (const Store& store : stores) {
            const auto stamp = StampOf(store.path);
            const double fileMib = stamp ? static_cast<double>(stamp->size) / 1048576.0 : 0;
            const CliRun run = RunCli(cli, command, store);
            if (!run.done || base.peakKib < 0) {
                std::printf("| %s | %s | %.1f MiB | - | - | <= 2x | FAILED: the command did not complete |\n",
                            command.name, store.name.c_str(), fileMib);
                allDone = false;
                continue;
            }
            if (std::getenv("ARCAVO_BENCH_RAW"))
                std::fprintf(stderr, "%s: base %lld peak %lld\n", command.name, base.peakKib, run.peakKib);
            const double aboveMib = static_cast<double>(run.peakKib - base.peakKib) / 1024.0;
            const double ratio = fileMib > 0 ? aboveMib / fileMib : 0;
            std::printf("| %s | %s | %.1f MiB | %.1f MiB | %.3fx | <= 2x | %s |\n", command.name, store.name.c_str(),
                        fileMib, aboveMib, ratio, ratio <= 2.0 ? "yes" : "NO");
        }
    }
    RemoveScratch();
    // Only a wrong result fails the run; the goal is for the reader of the table.
    return allDone ? 0 : 1;
}
