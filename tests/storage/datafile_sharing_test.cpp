// The data file among other programs and users, on the real file system:
// links, owners and modes, a lock held by another process, what dead writers
// leave behind, temporary names nobody can guess, folders others can write.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "storage/datafile.h"
#include "storage/filesystem.h"
#include "storage/recordlines.h"
#include "tests/storage/rewriters.h"
#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

using arcavo::testing::PrintTo;  // the table cases below, by name

namespace fs = std::filesystem;
using testing::FileBytes;
using testing::FolderState;
using testing::JoinLines;
using testing::kOld;
using testing::kOldBytes;
using testing::kRewriters;
using testing::StateOf;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriterCase;

std::vector<WriterCase> AllChanges() {
    std::vector<WriterCase> all = kRewriters;
    all.push_back(
        {"AppendLine", [](const std::string& p) { return AppendLine(p, "appended"); }, kOldBytes + "appended\r\n"});
    return all;
}

std::string CaseName(const ::testing::TestParamInfo<WriterCase>& info) { return info.param.name; }

// A child process that runs `body` and then waits to be killed; the parent
// goes on once the child has said it is ready.
class Child {
public:
    explicit Child(const std::function<bool()>& body) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const char ok = body() ? 'y' : 'n';
            if (::write(ready[1], &ok, 1) != 1) ::_exit(3);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        ready_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~Child() { kill(); }
    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// --- Links -------------------------------------------------------------------

class ThroughSymlink : public ::testing::TestWithParam<WriterCase> {};

// The link stays a link, its target gets the new content, and every file a
// writer makes (temporary file, backup, lock) is beside the target.
TEST_P(ThroughSymlink, ChangesTheTargetAndKeepsTheLink) {
    TempFolder linkFolder;
    TempFolder targetFolder;
    const std::string target = targetFolder.file("Custa.dla");
    const std::string link = linkFolder.file("Custa.dla");
    WriteBytes(target, kOldBytes);
    fs::create_symlink(fs::relative(target, linkFolder.path()), link);

    ASSERT_OK(GetParam().run(link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(FileBytes(link), GetParam().after);
    EXPECT_EQ(StateOf(targetFolder.path()), (FolderState{{"Custa.dla", GetParam().after}}));
    EXPECT_EQ(std::distance(fs::directory_iterator(linkFolder.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(targetFolder.file(".Custa.dla.lock")));
}

INSTANTIATE_TEST_SUITE_P(Changes, ThroughSymlink, ::testing::ValuesIn(AllChanges()), CaseName);

class HardLinked : public ::testing::TestWithParam<WriterCase> {};

// A rewrite would give the new content to one name only: it is refused and
// both names keep the file as it was.
TEST_P(HardLinked, IsRefusedAndBothNamesKeepTheFile) {
    TempFolder folder;
    TempFolder other;
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, kOldBytes);
    fs::create_hard_link(data, other.file("copia.dla"));

    EXPECT_EQ(GetParam().run(data).failure, Failure::Linked);
    EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", kOldBytes}}));
    EXPECT_EQ(fs::hard_link_count(data), 2u);
    EXPECT_EQ(FileBytes(other.file("copia.dla")), kOldBytes);
}

INSTANTIATE_TEST_SUITE_P(Rewriters, HardLinked, ::testing::ValuesIn(kRewriters), CaseName);

// Appending writes in place: every name sees the new line.
TEST(HardLinkedAppend, EveryNameSeesTheLine) {
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, kOldBytes);
    fs::create_hard_link(data, folder.file("copia"));
    ASSERT_OK(AppendLine(data, "appended"));
    EXPECT_EQ(FileBytes(folder.file("copia")), kOldBytes + "appended\r\n");
}

struct LeftBackup {
    const char* name;
    const char* older;   // a backup kept from before, or nullptr
    const char* linked;  // the name the cut-short rewrite linked the data file under
};

class HardLinkedBackup : public ::testing::TestWithParam<LeftBackup> {};

// The second name a rewrite cut short leaves (a backup name, linked to the
// data file; beside an older backup, the free name next to it) is not a
// user's hard link: the next rewrite goes ahead and leaves both backups alone.
TEST_P(HardLinkedBackup, LeftByAnInterruptedRewriteDoesNotBlock) {
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, kOldBytes);
    if (GetParam().older) WriteBytes(folder.file(GetParam().older), "older");
    fs::create_hard_link(data, folder.file(GetParam().linked));
    const Status status = Rewrite(data, {"new"});
    ASSERT_OK(status);
    EXPECT_TRUE(status.keptOldBackup);
    EXPECT_EQ(FileBytes(data), "new\r\n");
    EXPECT_EQ(FileBytes(folder.file(GetParam().linked)), kOldBytes);
    if (GetParam().older) { EXPECT_EQ(FileBytes(folder.file(GetParam().older)), "older"); }
}

INSTANTIATE_TEST_SUITE_P(Left, HardLinkedBackup,
                         ::testing::Values(LeftBackup{"Alone", nullptr, "Custa.Bak"},
                                           LeftBackup{"BesideAnOlderOne", "Custa.Bak", "Custa.Bak1"}),
                         [](const auto& row) { return std::string(row.param.name); });

// --- Owner, group and mode ---------------------------------------------------

struct Ownership {
    const char* name;
    const char* user;   // nullptr: the writer's own
    const char* group;  // nullptr: the writer's own
    mode_t mode;
};

uid_t UserId(const char* name) {
    if (!name) return ::geteuid();
    const passwd* entry = ::getpwnam(name);
    return entry ? entry->pw_uid : static_cast<uid_t>(-1);
}
gid_t GroupId(const char* name) {
    if (!name) return ::getegid();
    const group* entry = ::getgrnam(name);
    return entry ? entry->gr_gid : static_cast<gid_t>(-1);
}

class OwnerAndMode : public ::testing::TestWithParam<std::tuple<WriterCase, Ownership>> {};

// The rewritten file is the old one's in owner, group and permission bits.
TEST_P(OwnerAndMode, AreKeptByEveryRewrite) {
    const auto& [writer, owner] = GetParam();
    if ((owner.user || owner.group) && ::geteuid() != 0)
        GTEST_SKIP() << "giving files to other users or groups needs root (as in CI)";
    const uid_t uid = UserId(owner.user);
    const gid_t gid = GroupId(owner.group);
    ASSERT_NE(uid, static_cast<uid_t>(-1));
    ASSERT_NE(gid, static_cast<gid_t>(-1));
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, kOldBytes);
    ASSERT_EQ(::chown(data.c_str(), uid, gid), 0);
    ASSERT_EQ(::chmod(data.c_str(), owner.mode), 0);

    ASSERT_OK(writer.run(data));
    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(FileBytes(data), writer.after);
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_gid, gid);
    EXPECT_EQ(st.st_mode & 07777, owner.mode);
}

const Ownership kOwnerships[] = {
    {"OwnOwnerOnly", nullptr, nullptr, 0600},
    {"OwnGroupShared", nullptr, "nogroup", 0660},
    {"OtherUser", "nobody", "nogroup", 0640},
    {"OtherUserOwnGroup", "nobody", nullptr, 0604},
};

INSTANTIATE_TEST_SUITE_P(Rewriters, OwnerAndMode,
                         ::testing::Combine(::testing::ValuesIn(kRewriters), ::testing::ValuesIn(kOwnerships)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name;
                         });

// A user who may write another user's file and its folder, but may not give
// a new file to that user: the rewrite is refused and nothing changes.
TEST(OwnerAndModeRefused, WhenTheWriterCannotGiveTheFileBack) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root (as in CI)";
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, kOldBytes);
    ASSERT_EQ(::chmod(data.c_str(), 0666), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // As nobody: a change of root's file.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(GroupId("nogroup"), GroupId("nogroup"), GroupId("nogroup")) ||
            ::setresuid(UserId("nobody"), UserId("nobody"), UserId("nobody")))
            ::_exit(2);
        const Status status = Rewrite(data, {"new"});
        ::_exit(status.failure == Failure::Owner ? 0 : 1);
    }
    int result = -1;
    ASSERT_EQ(::waitpid(child, &result, 0), child);
    EXPECT_TRUE(WIFEXITED(result) && WEXITSTATUS(result) == 0) << result;
    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    const FolderState state = StateOf(folder.path());
    EXPECT_EQ(state, (FolderState{{"Custa.dla", kOldBytes}}));
}

// A first run's file, its lock file and every temporary file are owner-only,
// whatever the umask lets through.
TEST(NewFiles, AreOwnerOnly) {
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    const mode_t previous = ::umask(0);
    const Status status = CreateDataFile(data, kOld);
    ::umask(previous);
    ASSERT_OK(status);
    EXPECT_EQ(fs::status(data).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(LockPath(data)).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// --- The lock ----------------------------------------------------------------

struct LockedCase {
    const char* name;
    bool dataThere;  // false: a first run's creation
    bool backupThere;
    std::function<Status(const std::string& path)> run;
};

const LockedCase kLocked[] = {
    {"Rewrite", true, false, [](const std::string& p) { return Rewrite(p, {"new"}); }},
    {"RewriteRecordLine", true, false,
     [](const std::string& p) { return RewriteRecordLine(p, "record one", std::nullopt); }},
    {"AppendLine", true, false, [](const std::string& p) { return AppendLine(p, "appended"); }},
    {"CreateDataFile", false, false, [](const std::string& p) { return CreateDataFile(p, {"header"}); }},
    {"RewriteHeader", true, false, [](const std::string& p) { return RewriteHeader(p, "new"); }},
    {"RestoreBackup", false, true, [](const std::string& p) { return RestoreBackup(p); }},
};

class LockedByAnotherProcess : public ::testing::TestWithParam<LockedCase> {
protected:
    void SetUp() override {
        if (GetParam().dataThere) WriteBytes(data, kOldBytes);
        if (GetParam().backupThere) WriteBytes(folder.file("Custa.Bak"), kOldBytes);
        before = StateOf(folder.path());
    }
    TempFolder folder;
    std::string data = folder.file("Custa.dla");
    FolderState before;
};

// The change is refused as Busy, soon, and the folder is as it was. The
// bound on the wait is far above the writer's own patience: it catches a
// writer that hangs, not a slow one.
TEST_P(LockedByAnotherProcess, RefusesSoonAndLeavesTheFile) {
    Child holder([&] {
        static WriteLock lock;  // lives until the child is killed
        return TakeWriteLock(data, lock).ok();
    });
    ASSERT_TRUE(holder.ready());
    const auto start = std::chrono::steady_clock::now();
    const Status status = GetParam().run(data);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(status.failure, Failure::Busy);
    EXPECT_LT(waited, std::chrono::seconds(2));
    EXPECT_EQ(StateOf(folder.path()), before);
}

// A holder killed while it held the lock blocks nobody.
TEST_P(LockedByAnotherProcess, KilledHolderDoesNotBlock) {
    Child holder([&] {
        static WriteLock lock;
        return TakeWriteLock(data, lock).ok();
    });
    ASSERT_TRUE(holder.ready());
    holder.kill();
    EXPECT_OK(GetParam().run(data));
}

INSTANTIATE_TEST_SUITE_P(Writers, LockedByAnotherProcess, ::testing::ValuesIn(kLocked),
                         [](const auto& row) { return std::string(row.param.name); });

// An append made while a rewrite replaced the file would land in the file
// that lost its name; an append checks the name still leads to its file.
TEST(AppendUnderReplacement, RefusesWhenThePathNoLongerNamesTheFile) {
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, kOldBytes);
    const Status status = AppendLine(data, "appended", [&] {
        // Another writer that ignores the lock replaces the file just now.
        WriteBytes(folder.file("other"), "replaced\r\n");
        return ::rename(folder.file("other").c_str(), data.c_str()) == 0;
    });
    EXPECT_EQ(status.failure, Failure::Stale);
    EXPECT_EQ(FileBytes(data), "replaced\r\n");
}

// --- Leftover temporary files ------------------------------------------------

pid_t DeadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

class Leftovers : public ::testing::TestWithParam<WriterCase> {};

// Only regular files of this user, named exactly as a writer names them,
// whose writer is dead, go; a live writer's file stays.
TEST_P(Leftovers, OfDeadWritersGoAfterTheNextWrite) {
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, kOldBytes);
    Child live([] { return true; });
    ASSERT_TRUE(live.ready());
    const std::string dead = std::to_string(DeadPid());
    const std::string alive = std::to_string(live.pid());
    const std::vector<std::string> removed = {"Custa.dla.tmp-" + dead + "-0",
                                              "Custa.dla.tmp-" + dead + "-3f09a1c2b4d5e6f7"};
    const std::vector<std::string> kept = {
        "Custa.dla.tmp-" + alive + "-3f09a1c2b4d5e6f7",  // its writer is running
        "Custa.dla.tmp-" + dead + "-3F09",               // not the pattern
        "Custa.dla.tmp-" + dead,                         // not the pattern
        "Custa.dla.tmp-" + dead + "-12.bak",             // not the pattern
        "Altro.dla.tmp-" + dead + "-12",                 // another data file's
        "xCusta.dla.tmp-" + dead + "-12",
    };
    for (const auto& name : removed) WriteBytes(folder.file(name), "old secrets\r\n");
    for (const auto& name : kept) WriteBytes(folder.file(name), "kept\r\n");
    const std::string linked = "Custa.dla.tmp-" + dead + "-2";  // not a regular file
    fs::create_symlink(folder.file(kept[0]), folder.file(linked));

    ASSERT_OK(GetParam().run(data));
    for (const auto& name : removed) EXPECT_FALSE(fs::exists(folder.file(name))) << name;
    for (const auto& name : kept) EXPECT_EQ(FileBytes(folder.file(name)), "kept\r\n") << name;
    EXPECT_TRUE(fs::is_symlink(folder.file(linked)));
}

// A leftover of the right name whose owner is another user stays.
TEST_P(Leftovers, OfOtherUsersStay) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root (as in CI)";
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, kOldBytes);
    const std::string foreign = folder.file("Custa.dla.tmp-" + std::to_string(DeadPid()) + "-1");
    WriteBytes(foreign, "kept\r\n");
    ASSERT_EQ(::chown(foreign.c_str(), UserId("nobody"), GroupId("nogroup")), 0);

    ASSERT_OK(GetParam().run(data));
    EXPECT_EQ(FileBytes(foreign), "kept\r\n");
}

INSTANTIATE_TEST_SUITE_P(Changes, Leftovers, ::testing::ValuesIn(AllChanges()), CaseName);

// --- Temporary names ---------------------------------------------------------

// Remembers the names of the files writers create, and can refuse the first
// creations as if another user had taken those names.
class CreationWatch : public FileSystem {
public:
    int taken = 0;
    std::vector<std::string> created;
    int open(const std::string& path, int flags, mode_t mode) override {
        if (flags & O_EXCL) {
            created.push_back(path);
            if (taken > 0) {
                --taken;
                errno = EEXIST;
                return -1;
            }
        }
        return FileSystem::open(path, flags, mode);
    }
};

TEST(TemporaryNames, CarryRandomBitsAndDifferEveryTime) {
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, kOldBytes);
    CreationWatch watch;
    {
        ScopedFileSystem scoped(watch);
        for (int i = 0; i < 20; ++i) ASSERT_OK(Rewrite(data, {"line " + std::to_string(i)}));
    }
    ASSERT_EQ(watch.created.size(), 20u);
    const std::regex pattern(data + "\\.tmp-" + std::to_string(::getpid()) + "-([0-9a-f]{16})");
    std::set<std::string> randomParts;
    std::set<char> firstDigits;
    for (const auto& name : watch.created) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(name, match, pattern)) << name;
        randomParts.insert(match[1]);
        firstDigits.insert(match[1].str().front());
    }
    EXPECT_EQ(randomParts.size(), 20u);
    EXPECT_GT(firstDigits.size(), 1u) << "no counter: the names must not follow from each other";
}

// A name already taken (as another user in a shared folder could do) does
// not stop the change: another name is drawn.
TEST(TemporaryNames, TakenNameIsDrawnAgain) {
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, kOldBytes);
    CreationWatch watch;
    watch.taken = 3;
    Status status;
    {
        ScopedFileSystem scoped(watch);
        status = Rewrite(data, {"new"});
    }
    ASSERT_OK(status);
    EXPECT_EQ(watch.created.size(), 4u);
    EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", "new\r\n"}}));
}

// --- Others' write permission ------------------------------------------------

struct ExposureCase {
    const char* name;
    mode_t fileMode;
    mode_t folderMode;
    bool file;
    bool folder;
};

class Exposed : public ::testing::TestWithParam<ExposureCase> {};

TEST_P(Exposed, NamesTheFileOrFolderOthersMayWrite) {
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, kOldBytes);
    ASSERT_EQ(::chmod(data.c_str(), GetParam().fileMode), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), GetParam().folderMode), 0);
    const Exposure exposure = ExposureOf(data);
    EXPECT_EQ(exposure.file, GetParam().file ? data : "");
    EXPECT_EQ(exposure.folder, GetParam().folder ? folder.path() : "");
    EXPECT_EQ(exposure.addOnly, (GetParam().folderMode & S_ISVTX) != 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, Exposed,
                         ::testing::Values(ExposureCase{"Private", 0600, 0700, false, false},
                                           ExposureCase{"ReadableByAll", 0644, 0755, false, false},
                                           ExposureCase{"GroupWritableFile", 0660, 0700, true, false},
                                           ExposureCase{"OthersWritableFile", 0606, 0700, true, false},
                                           ExposureCase{"GroupWritableFolder", 0600, 0770, false, true},
                                           ExposureCase{"OthersWritableFolder", 0600, 0703, false, true},
                                           ExposureCase{"StickyFolder", 0600, 01777, false, true},
                                           ExposureCase{"Both", 0666, 0777, true, true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace arcavo
