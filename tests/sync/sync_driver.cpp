// The program's side of two machines sharing a store through a sync client:
//   sync_driver ports N                  N free TCP ports of 127.0.0.1, one a line
//   sync_driver create FILE              a new store, password "segreto"
//   sync_driver change FILE LOG MACHINE PAUSE_MS OP...
//                                        changes through the storage layer, PAUSE_MS
//                                        apart; OP is add=NAME=VALUE, modify=NAME=VALUE
//                                        or delete=NAME. Each one is appended to LOG as
//                                        "MACHINE KIND NAME VALUE done|refused".
//   sync_driver count FILE LOG...        which changes the logs report done are not in
//                                        FILE; exit 0 when none, 1 otherwise
//   sync_driver stage FILE LOG...        the same for the changes of the last log alone,
//                                        the others telling what came before
//   sync_driver password FOLDER GATE     the real window changes the password of the
//                                        store in FOLDER; before each entry of the new
//                                        password it makes GATE/pausaN and waits for
//                                        GATE/viaN, so that the other machine can be
//                                        looked at while the user types
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/session.h"
#include "storage/datafile.h"
#include "storage/dataformat.h"
#include "tests/support/harness.h"
#include "tests/support/stored_records.h"

namespace {

namespace fs = std::filesystem;
using arcavo::testing::StoredRecord;

constexpr const char* kPassword = "segreto";

int Usage() {
    std::cerr << "sync_driver: wrong arguments\n";
    return 2;
}

int FreePorts(int count) {
    // Every socket stays bound until all are chosen, so no port comes twice.
    std::vector<int> sockets;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            std::perror("sync_driver: no free port");
            return 1;
        }
        std::cout << ntohs(address.sin_port) << "\n";
        sockets.push_back(fd);
    }
    for (const int fd : sockets) ::close(fd);
    return 0;
}

// --- Changes through the storage layer ---------------------------------------

struct Change {
    std::string machine, kind, name, value;
    bool done = false;
    bool counted = true;
};

std::optional<Change> ParseOp(const std::string& op) {
    std::vector<std::string> parts;
    std::stringstream in(op);
    for (std::string part; std::getline(in, part, '=');) parts.push_back(part);
    Change change;
    if (parts.size() == 3 && (parts[0] == "add" || parts[0] == "modify"))
        change.value = parts[2];
    else if (parts.size() != 2 || parts[0] != "delete")
        return std::nullopt;
    change.kind = parts[0];
    change.name = parts[1];
    return change;
}

int ApplyChanges(const std::string& path, const std::string& logPath, const std::string& machine, int pauseMs,
                 const std::vector<std::string>& ops) {
    std::ofstream log(logPath, std::ios::app);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        auto change = ParseOp(ops[i]);
        if (!change) return Usage();
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        if (change->kind == "add")
            change->done = arcavo::AppendLine(path, StoredRecord(change->name, change->value)).ok();
        else if (change->kind == "modify")
            change->done = arcavo::testing::ChangeStored(path, change->name, change->value);
        else
            change->done = arcavo::testing::ChangeStored(path, change->name, std::nullopt);
        log << machine << ' ' << change->kind << ' ' << change->name << ' '
            << (change->value.empty() ? "-" : change->value) << ' ' << (change->done ? "done" : "refused") << '\n';
        if (!change->done) std::cerr << "sync_driver: " << machine << " refused " << ops[i] << "\n";
    }
    log.flush();
    return log.good() ? 0 : 1;
}

// --- Counting what the store lacks -------------------------------------------

// What the changes reported done require of one record: its presence comes
// from the last add or delete (or a modify, of a record made before the logs
// began), its value from the last add or modify.
struct Expectation {
    bool present = false;
    const Change* presence = nullptr;
    const Change* value = nullptr;
};

int Count(const std::string& path, const std::vector<std::string>& logs, bool lastOnly) {
    std::vector<Change> changes;
    for (const auto& logPath : logs) {
        const bool counted = !lastOnly || &logPath == &logs.back();
        std::ifstream in(logPath);
        if (!in) {
            std::cerr << "sync_driver: no log " << logPath << "\n";
            return 2;
        }
        Change c;
        std::string outcome;
        while (in >> c.machine >> c.kind >> c.name >> c.value >> outcome) {
            c.done = outcome == "done";
            c.counted = counted;
            if (c.value == "-") c.value.clear();
            changes.push_back(c);
        }
    }
    std::map<std::string, Expectation> expected;
    std::map<std::string, int> doneBy;
    for (const Change& c : changes) {
        if (!c.done) continue;
        if (c.counted) ++doneBy[c.machine];
        Expectation& e = expected[c.name];
        if (c.kind == "delete") {
            e = {false, &c, nullptr};
        } else {
            if (c.kind == "add" || !e.presence) e.present = true, e.presence = &c;
            e.value = &c;
        }
    }

    arcavo::testing::StoredContent found;
    const bool read = arcavo::testing::ReadStoredContent(path, found);
    std::map<std::string, int> lostBy;
    std::map<std::string, int> lostKind;
    int twice = 0;
    int unknown = 0;
    const auto lose = [&](const Change& c, const std::string& why) {
        if (!c.counted) return;
        ++lostBy[c.machine];
        ++lostKind[c.kind];
        std::cout << "  missing: " << c.machine << " " << c.kind << " " << c.name
                  << (c.value.empty() ? "" : " " + c.value) << " (" << why << ")\n";
    };
    for (const auto& [name, e] : expected) {
        const auto count = found.records.count(name);
        if (count > 1 && !lastOnly) ++twice, std::cout << "  twice: " << name << "\n";
        if (!e.present) {
            if (count > 0) lose(*e.presence, "came back");
            continue;
        }
        if (count == 0) {
            lose(*e.presence, "not in the store");
            if (e.value != e.presence) lose(*e.value, "not in the store");
        } else if (const std::string& value = found.records.find(name)->second; value != e.value->value) {
            lose(*e.value, "the record holds " + value);
        }
    }
    for (const auto& [name, value] : found.records)
        if (!lastOnly && !expected.contains(name)) ++unknown, std::cout << "  nobody made: " << name << "\n";

    int done = 0;
    int lost = 0;
    std::ostringstream by;
    for (const auto& [machine, count] : doneBy) {
        done += count;
        lost += lostBy[machine];
        by << (by.tellp() > 0 ? ", " : "") << machine << " " << lostBy[machine] << " of " << count;
    }
    std::cout << "  " << (read ? "" : "UNREADABLE STORE; ") << done << " changes reported done, " << lost
              << " missing (" << by.str() << "): " << lostKind["add"] << " adds, " << lostKind["modify"]
              << " modifications, " << lostKind["delete"] << " deletions undone; " << twice << " twice, " << unknown
              << " that nobody made\n";
    std::cout << "RESULT lost=" << lost << " done=" << done << " twice=" << twice << " unknown=" << unknown
              << " readable=" << read << " opens=" << found.opensWith(kPassword) << "\n";
    return read && found.opensWith(kPassword) && lost == 0 && twice == 0 && unknown == 0 ? 0 : 1;
}

// --- The window's password change --------------------------------------------

// Tells that the user is about to type, and waits until told to go on.
bool Pause(const std::string& gate, int step) {
    const std::string number = std::to_string(step);
    std::ofstream(gate + "/pausa" + number).put('\n');
    for (int waited = 0; waited < 1200; ++waited) {
        if (fs::exists(gate + "/via" + number)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::cerr << "sync_driver: nobody said go on at entry " << step << "\n";
    return false;
}

int ChangePassword(const std::string& folder, const std::string& gate) {
    ScriptedDialogs dialogs;
    RecordingPlatform platform;
    Form1 f(MainBuild(), dialogs, platform, Places{folder, folder + "/"});
    f.Start();
    f.LogBox->setText(kPassword);
    QTest::mouseClick(f.Pbut, Qt::LeftButton);
    if (!f.session.Connected()) {
        std::cerr << "sync_driver: the window did not open the store\n";
        return 1;
    }
    dialogs.shown.clear();
    dialogs.answer(Answer::Ok);
    f.Ckey->trigger();
    for (int step = 1; step <= 2; ++step) {
        if (!Pause(gate, step)) return 1;
        f.LogBox->setText(kPassword);
        QTest::mouseClick(f.Pbut, Qt::LeftButton);
    }
    for (const Message& box : dialogs.shown)
        if (box.icon == Icon::Warning || box.icon == Icon::Error)
            std::cerr << "sync_driver: the window said: " << qPrintable(box.text) << "\n";
    if (!f.session.Connected()) {
        std::cerr << "sync_driver: the password change did not end connected\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "ports") return FreePorts(std::atoi(args[1].c_str()));
    if (args.size() == 2 && args[0] == "create")
        return arcavo::CreateDataFile(args[1], {arcavo::HeaderLine(kPassword, arcavo::kCreationTag)}).ok() ? 0 : 1;
    if (args.size() >= 5 && args[0] == "change")
        return ApplyChanges(args[1], args[2], args[3], std::atoi(args[4].c_str()), {args.begin() + 5, args.end()});
    if (args.size() >= 3 && (args[0] == "count" || args[0] == "stage"))
        return Count(args[1], {args.begin() + 2, args.end()}, args[0] == "stage");
    if (args.size() == 3 && args[0] == "password") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return ChangePassword(args[1], args[2]);
    }
    return Usage();
}
