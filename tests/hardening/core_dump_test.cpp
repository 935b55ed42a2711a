// The real programs, started as a user would start them, turn core dumps off
// for themselves before they read anything: seen from outside, in /proc,
// their core size limit is 0 and they are not dumpable (the kernel then
// hands their /proc entries to root). A plain program started the same way
// shows the opposite, so the check can tell the two apart.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The children run as an ordinary user: the superuser's /proc entries are
// root's whether it is dumpable or not.
uid_t ChildUid() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }
gid_t ChildGid() { return ::geteuid() == 0 ? 65534 : ::getegid(); }

class Folder {
public:
    Folder() {
        // Under /tmp, which every user can reach, whatever TMPDIR says.
        std::string pattern = "/tmp/arcavo-core-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path_ = pattern;
        fs::create_directories(path_ + "/home/Documenti");
        fs::create_directories(path_ + "/current");
        for (const char* sub : {"", "/home", "/home/Documenti", "/current"})
            if (::chown((path_ + sub).c_str(), ChildUid(), ChildGid()) != 0) throw std::runtime_error("chown");
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    // A copy of `program` in this folder, which the child's user can reach:
    // the build folder may lie where that user cannot go (under /root, for
    // one). The programs need nothing of the build folder beside them.
    std::string copyOf(const std::string& program) const {
        const std::string copy = path_ + "/" + fs::path(program).filename().string();
        fs::copy_file(program, copy);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return copy;
    }

private:
    std::string path_;
};

pid_t Start(const std::string& program, const std::vector<std::string>& arguments, const Folder& folder,
            int input = -1) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (input >= 0) ::dup2(input, STDIN_FILENO);
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(ChildGid(), ChildGid(), ChildGid()) != 0 ||
                             ::setresuid(ChildUid(), ChildUid(), ChildUid()) != 0))
        ::_exit(126);
    if (::chdir((folder.path() + "/current").c_str()) != 0) ::_exit(126);
    ::setenv("HOME", (folder.path() + "/home").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

void Stop(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

struct Seen {
    uid_t procOwner = 0;
    std::string coreLimits;  // soft and hard, as /proc/PID/limits shows them
};

Seen Observe(pid_t pid) {
    Seen seen;
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat st {};
    if (::stat((proc + "/status").c_str(), &st) == 0) seen.procOwner = st.st_uid;
    std::ifstream limits(proc + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (!line.starts_with("Max core file size")) continue;
        std::istringstream fields(line.substr(std::string("Max core file size").size()));
        std::string soft, hard;
        fields >> soft >> hard;
        seen.coreLimits = soft + " " + hard;
    }
    return seen;
}

class CoreDumpTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // The children inherit a limit that allows core files, or the check
        // of the limit would prove nothing.
        rlimit core{};
        ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
        if (::geteuid() == 0) core = {RLIM_INFINITY, RLIM_INFINITY};
        core.rlim_cur = core.rlim_max;
        ASSERT_EQ(::setrlimit(RLIMIT_CORE, &core), 0);
        ASSERT_NE(core.rlim_cur, 0u) << "core files are forbidden here already: the check could not fail";
    }
};

// A plain program started the same way: dumpable, with the inherited limit.
TEST_F(CoreDumpTest, PlainProgramIsSeenDumpable) {
    Folder folder;
    const pid_t pid = Start("/bin/sleep", {"30"}, folder);
    ASSERT_GT(pid, 0);
    // Observed once it runs the program, no longer the test's copy.
    std::string comm;
    for (int i = 0; i < 500 && comm != "sleep"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream("/proc/" + std::to_string(pid) + "/comm") >> comm;
    }
    const Seen seen = Observe(pid);
    Stop(pid);
    EXPECT_EQ(comm, "sleep");
    EXPECT_EQ(seen.procOwner, ChildUid());
    EXPECT_NE(seen.coreLimits, "0 0");
}

TEST_P(CoreDumpTest, ProgramTurnsCoreDumpsOff) {
    const char* folderOfPrograms = std::getenv("ARCAVO_PROGRAMS");
    ASSERT_TRUE(folderOfPrograms) << "ARCAVO_PROGRAMS names no folder";
    const std::string program = fs::absolute(std::string(folderOfPrograms) + "/" + GetParam()).string();
    ASSERT_TRUE(fs::exists(program)) << program;
    Folder folder;
    const std::string copy = folder.copyOf(program);
    // The start-up lists the base folder once it looks for the data file,
    // well after the first line of main: then the program is observed.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (folder.path() + "/home/Documenti").c_str(), IN_OPEN), 0);
    const pid_t pid = Start(copy, {}, folder);
    ASSERT_GT(pid, 0);
    pollfd ready{watch, POLLIN, 0};
    const int events = ::poll(&ready, 1, 20000);
    const Seen seen = Observe(pid);
    Stop(pid);
    ::close(watch);
    ASSERT_EQ(events, 1) << "the program did not reach its start-up";
    EXPECT_EQ(seen.procOwner, 0u) << "the process is dumpable";
    EXPECT_EQ(seen.coreLimits, "0 0");
}

// arcavo-cli reads the data file's header before it asks for the password,
// then waits for the password on its standard input: it is observed there.
TEST_F(CoreDumpTest, CommandLineTurnsCoreDumpsOff) {
    const char* folderOfPrograms = std::getenv("ARCAVO_PROGRAMS");
    ASSERT_TRUE(folderOfPrograms) << "ARCAVO_PROGRAMS names no folder";
    const std::string program = fs::absolute(std::string(folderOfPrograms) + "/arcavo-cli").string();
    ASSERT_TRUE(fs::exists(program)) << program;
    Folder folder;
    const std::string data = folder.path() + "/home/Documenti/Custa.dla";
    std::ofstream(data) << "password\x1e"
                        << "Archivio Arcavo creato.  \r\n";
    ASSERT_EQ(::chown(data.c_str(), ChildUid(), ChildGid()), 0);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (folder.path() + "/home/Documenti").c_str(), IN_OPEN), 0);
    int input[2];
    ASSERT_EQ(::pipe(input), 0);  // kept open and empty: the password never comes
    const pid_t pid = Start(folder.copyOf(program), {"list", "--password-stdin", data}, folder, input[0]);
    ASSERT_GT(pid, 0);
    ::close(input[0]);
    pollfd ready{watch, POLLIN, 0};
    const int events = ::poll(&ready, 1, 20000);
    const Seen seen = Observe(pid);
    Stop(pid);
    ::close(input[1]);
    ::close(watch);
    ASSERT_EQ(events, 1) << "the program did not read the data file";
#ifndef __SANITIZE_ADDRESS__
    EXPECT_EQ(seen.procOwner, 0u) << "the process is dumpable";
#endif
    EXPECT_EQ(seen.coreLimits, "0 0");
}

INSTANTIATE_TEST_SUITE_P(Programs, CoreDumpTest, ::testing::Values("Arcavo6", "Arcavo5"),
                         [](const auto& program) { return std::string(program.param); });

}  // namespace
