// Several real programs change one data file at once: processes of the
// storage layer alone and processes of the real window, each making its own
// interleaved changes of every kind. Afterwards the file is counted against
// their logs: every change reported done is in it, none reported refused is.
// ARCAVO_SHARING_ROUNDS sets the rounds per program (each round is a few
// changes); ARCAVO_SHARING_PROGRAMS the programs of each kind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "storage/datafile.h"
#include "storage/dataformat.h"
#include "storage/journal.h"
#include "tests/support/gtest_printing.h"
#include "tests/support/stored_records.h"

namespace {

namespace fs = std::filesystem;

int FromEnvironment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

const char* Driver() {
    const char* path = std::getenv("ARCAVO_SHARING_DRIVER");
    return path ? path : "./sharing_driver";
}

pid_t Start(const std::string& mode, const std::string& folder, int id, int rounds, const std::string& log) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string number = std::to_string(id);
        const std::string count = std::to_string(rounds);
        ::execl(Driver(), Driver(), mode.c_str(), folder.c_str(), number.c_str(), count.c_str(), log.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// What the logs say the file must hold.
struct Expected {
    std::map<std::string, bool> records;        // name: present
    std::map<std::string, std::string> values;  // name: the changed field's last value done
    std::map<std::string, bool> classes;        // name: present
    std::map<std::string, int> done;            // kind: changes reported done
    std::map<std::string, int> refused;         // kind: changes reported refused

    void read(const std::string& logPath) {
        std::ifstream in(logPath);
        std::string kind, name, value, outcome;
        while (in >> kind >> name >> value >> outcome) {
            const bool ok = outcome == "done";
            ++(ok ? done : refused)[kind];
            if (kind == "add") {
                if (!records.contains(name)) records[name] = ok;
                if (ok) values[name] = value;
            } else if (kind == "modify" && ok) {
                values[name] = value;
            } else if (kind == "delete" && ok) {
                records[name] = false;
            } else if (kind == "class") {
                classes[name] = ok;
            } else if (kind == "unclass" && ok) {
                classes[name] = false;
            }
        }
    }
};

TEST(SharedDataFile, NothingDoneIsLostNothingRefusedComesBack) {
    const int rounds = FromEnvironment("ARCAVO_SHARING_ROUNDS", 20);
    const int programs = FromEnvironment("ARCAVO_SHARING_PROGRAMS", 2);
    std::string pattern = (fs::temp_directory_path() / "arcavo-sharing-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const std::string folder = pattern;
    const std::string path = folder + "/Custa.dla";
    fs::create_directories(folder + "/base");
    ASSERT_OK(arcavo::CreateDataFile(path, {arcavo::HeaderLine("segreto", arcavo::kCreationTag)}));

    std::vector<std::pair<pid_t, std::string>> running;
    std::vector<std::string> logs;
    for (int id = 0; id < programs; ++id) {
        for (const std::string mode : {"window", "storage"}) {
            logs.push_back(folder + "/" + mode + std::to_string(id) + ".log");
            running.emplace_back(Start(mode, folder, id, rounds, logs.back()), mode + std::to_string(id));
        }
    }
    for (const auto& [pid, name] : running) {
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " ended with " << status;
    }

    Expected expected;
    for (const auto& log : logs) expected.read(log);
    arcavo::testing::StoredContent found;
    ASSERT_TRUE(arcavo::testing::ReadStoredContent(path, found));

    int lost = 0;
    int resurrected = 0;
    int reverted = 0;
    int twice = 0;
    for (const auto& [name, present] : expected.records) {
        const auto count = found.records.count(name);
        if (count > 1) ++twice;
        if (present && count == 0) ++lost, ADD_FAILURE() << "lost: " << name;
        if (!present && count > 0) ++resurrected, ADD_FAILURE() << "came back: " << name;
        if (present && count > 0 && found.records.find(name)->second != expected.values[name])
            ++reverted, ADD_FAILURE() << "value of " << name << " is " << found.records.find(name)->second << ", not "
                                      << expected.values[name];
    }
    for (const auto& [name, present] : expected.classes) {
        if (present && !found.classes.contains(name)) ++lost, ADD_FAILURE() << "lost class: " << name;
        if (!present && found.classes.contains(name)) ++resurrected, ADD_FAILURE() << "class came back: " << name;
    }
    for (const auto& [name, value] : found.records)
        if (!expected.records.contains(name)) ADD_FAILURE() << "a record nobody made: " << name;
    EXPECT_TRUE(found.opensWith("segreto"));
    EXPECT_EQ(lost + resurrected + reverted + twice, 0);

    std::ostringstream summary;
    for (const auto& [kind, count] : expected.done) summary << kind << " " << count << " done, ";
    for (const auto& [kind, count] : expected.refused) summary << kind << " " << count << " refused, ";
    std::printf("%d programs, %d rounds each: %s%zu records in the file; lost %d, came back %d, reverted %d\n",
                2 * programs, rounds, summary.str().c_str(), found.records.size(), lost, resurrected, reverted);
    // Every kind of change happened, or the count would prove nothing.
    for (const std::string kind : {"add", "modify", "delete", "class", "unclass", "password"})
        EXPECT_GT(expected.done[kind], 0) << kind;

    // The journal all programs wrote at once is whole: of no line still in
    // the file does it say that it was removed, so a merge keeps every one.
    std::vector<std::string> lines;
    ASSERT_OK(arcavo::ReadAllLines(path, lines));
    const arcavo::LineHistory history = arcavo::ReadLineHistory(path, arcavo::NowMs());
    EXPECT_FALSE(history.latest.empty());
    arcavo::LineIdentifier identifier;
    for (const auto& line : lines) {
        if (const arcavo::LineId id = identifier.take(line).id) { EXPECT_FALSE(history.removed(id)) << line; }
    }

    // Nothing a writer made is left behind but the lock file and the
    // machine's one journal, which every program on it shares.
    int journals = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const bool journal = name.starts_with(".Custa.dla.") && name.ends_with(".journal");
        journals += journal;
        EXPECT_TRUE(name == "Custa.dla" || name == ".Custa.dla.lock" || name == "base" || name.ends_with(".log") ||
                    journal)
            << name;
    }
    EXPECT_LE(journals, 1);
    std::error_code ignored;
    if (!HasFailure()) fs::remove_all(folder, ignored);
}

}  // namespace
