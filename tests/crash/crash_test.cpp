// Kills the real window with SIGKILL in the middle of rewrites of a large
// data file and of password changes, many times at varied moments, and
// checks after each kill that the store is complete under its own name:
// every line as before, but for the header (the same password with the
// change's tag), the watched record's changing field and the one temporary
// class; that every backup left beside it is as complete; and that a new
// run opens it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "storage/cipher.h"
#include "storage/classlines.h"
#include "storage/datafile.h"
#include "storage/dataformat.h"

namespace {

const char* Driver() {
    const char* path = std::getenv("ARCAVO_CRASH_DRIVER");
    return path ? path : "./crash_driver";
}

int Rounds() {
    const char* rounds = std::getenv("ARCAVO_CRASH_ROUNDS");
    return rounds ? std::atoi(rounds) : 25;
}

arcavo::Fields Enciphered(std::initializer_list<std::string> values) {
    arcavo::Fields fields;
    std::size_t i = 0;
    for (const auto& value : values) fields[i++] = arcavo::Cifra(value);
    return fields;
}

// A store of many records with the watched one in the middle.
std::vector<std::string> LargeStore(int records) {
    std::vector<std::string> lines{arcavo::HeaderLine("segreto", arcavo::kCreationTag),
                                   arcavo::ClassLine("Banca", {"Conto", "IBAN", "", "", "", "", "", "", ""})};
    for (int i = 0; i < records; ++i) {
        if (i == records / 2)
            lines.push_back(
                arcavo::RecordLine(1, Enciphered({"Sorvegliato", "N1", "V0", "2020", "2030", "", "", "", "", "nota"})));
        const std::string n = std::to_string(i);
        lines.push_back(arcavo::RecordLine(i % 4, Enciphered({"Record " + n, "Valore " + n, "Citt\xe0 " + n,
                                                              "01/01/2020", "12/2030", "06 " + n, "Pin", n, "Free",
                                                              "Una nota di prova numero " + n})));
    }
    return lines;
}

void Write(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary);
    for (const auto& line : lines) out << line << "\r\n";
}

// Starts the driver; returns its pid once it says it is rewriting.
pid_t StartDriver(const std::string& mode, const std::string& folder, int& output) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::execl(Driver(), Driver(), mode.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    output = pipeFds[0];
    return pid;
}

bool WaitReady(int output) {
    char text[6] = {};
    std::size_t got = 0;
    while (got < 5) {
        const ssize_t n = ::read(output, text + got, 5 - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return std::string(text) == "ready";
}

int RunToEnd(const std::string& mode, const std::string& folder) {
    int output = -1;
    const pid_t pid = StartDriver(mode, folder, output);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(output);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A kill between the creation and the deletion of the temporary class
// leaves its line; the next run adds another.
bool IsTemporaryClassLine(const arcavo::ClassLines& classes, std::size_t lineNo) {
    for (std::size_t c = 0; c < classes.lineNos.size(); ++c)
        if (classes.lineNos[c] == lineNo) return classes.templates[c].starts_with("Provvisoria");
    return false;
}

// The content is whole: the same lines as at the start, except that the
// header may be the password change's, the watched record's field 2 may hold
// any "V<n>" and the temporary class line may stand, once or more, after the
// class lines.
::testing::AssertionResult Whole(const std::vector<std::string>& original, const std::string& path) {
    std::vector<std::string> lines;
    if (!arcavo::ReadAllLines(path, lines).ok()) return ::testing::AssertionFailure() << "unreadable";
    const auto classes = arcavo::ScanClassLines(lines);
    std::size_t skipped = 0;
    for (std::size_t i = 0, j = 0; i < lines.size(); ++i, ++j) {
        if (IsTemporaryClassLine(classes, i)) {
            --j;
            ++skipped;
            continue;
        }
        if (j >= original.size()) return ::testing::AssertionFailure() << "extra line " << i;
        if (lines[i] == original[j]) continue;
        if (i == 0 && lines[0] == arcavo::HeaderLine("segreto", arcavo::kChangeTag)) continue;
        const auto fields = arcavo::SplitFields(lines[i]);
        const auto before = arcavo::SplitFields(original[j]);
        if (fields.size() != 10 || before.size() != 10 || fields[0] != before[0])
            return ::testing::AssertionFailure() << "line " << i << " differs";
        for (int k = 0; k < 10; ++k)
            if (k != 2 && fields[k] != before[k]) return ::testing::AssertionFailure() << "field " << k << " differs";
        if (!arcavo::Decifra(fields[2]).starts_with("V"))
            return ::testing::AssertionFailure() << "the watched field is damaged";
    }
    if (lines.size() != original.size() + skipped) return ::testing::AssertionFailure() << "lines are missing";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(CrashTest, KilledDuringRewritesTheStoreStaysWhole) {
    char name[] = "/tmp/arcavo-crash-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string folder = name;
    const std::string dataPath = folder + "/Custa.dla";
    const auto original = LargeStore(20000);
    Write(dataPath, original);

    std::mt19937 random(20261222);
    const int rounds = Rounds();
    for (int round = 0; round < rounds; ++round) {
        int output = -1;
        const pid_t pid = StartDriver("run", folder, output);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitReady(output)) << "the driver did not start, round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(1, 400)(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(output);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the driver ended by itself, round " << round;

        ASSERT_TRUE(Whole(original, dataPath)) << "after kill " << round;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.path().filename().string().starts_with("Custa.Bak")) continue;
            ASSERT_TRUE(Whole(original, entry.path().string())) << entry.path() << " after kill " << round;
        }
        ASSERT_EQ(RunToEnd("check", folder), 0) << "a new run does not open the store, round " << round;
    }
    if (!std::getenv("ARCAVO_CRASH_KEEP")) std::filesystem::remove_all(folder);
}
