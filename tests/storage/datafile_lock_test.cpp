// The writers' lock against what happens to its lock file, on the real file
// system with real processes and users: the lock file removed and renamed
// over while programs write, made by root or by a member of the file's
// group, impossible in a read-only folder, replaced by a special file; and
// a link that leads to another store than the one the writer logged into.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "storage/datafile.h"
#include "storage/filesystem.h"
#include "storage/recordlines.h"
#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"
#include "tests/support/link_swap.h"

namespace arcavo {
namespace {

using arcavo::testing::PrintTo;  // the table cases below, by name

namespace fs = std::filesystem;
using testing::FileBytes;
using testing::JoinLines;
using testing::WriteBytes;

const std::string kHeader = "header of the store";

// A folder under /tmp, which every user can reach, whatever TMPDIR says.
class SharedFolder {
public:
    SharedFolder() {
        char name[] = "/tmp/arcavo-lock-XXXXXX";
        if (!::mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    ~SharedFolder() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, ignored);
        fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A user for the permission cases; root makes it up by its ids alone.
struct User {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};
const User kOwner{1234, 1234, {2000}};
const User kMember{1235, 1235, {2000}};
constexpr gid_t kSharedGroup = 2000;
const User kRoot{0, 0, {}};

// Makes this process `user`, for good.
bool BecomeUser(const User& user) {
    return ::setgroups(user.groups.size(), user.groups.data()) == 0 && ::setresgid(user.gid, user.gid, user.gid) == 0 &&
           ::setresuid(user.uid, user.uid, user.uid) == 0;
}

// Runs `body` in a child process as `user`; true when it returned true there.
bool RunAs(const User& user, const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (!BecomeUser(user)) ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int result = -1;
    return ::waitpid(child, &result, 0) == child && WIFEXITED(result) && WEXITSTATUS(result) == 0;
}

void Give(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A store of its own owner's, in a folder only that owner may use.
std::string OwnersStore(const SharedFolder& folder) {
    Give(folder.path(), kOwner.uid, kOwner.gid, 0700);
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, JoinLines({kHeader}));
    Give(data, kOwner.uid, kOwner.gid, 0600);
    return data;
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// --- The lock file removed and renamed over while programs write -------------

constexpr int kWriters = 3;
constexpr int kRounds = 240;

// A writer's run: appends its own records and deletes the oldest of them,
// logging each change as done (1) or refused (0).
void Write(const std::string& path, int id, const std::string& logPath) {
    std::ofstream log(logPath);
    std::vector<std::string> alive;
    for (int round = 0; round < kRounds; ++round) {
        const std::string name = "p" + std::to_string(id) + "n" + std::to_string(round);
        const bool added = AppendLine(path, name, {}, kHeader).ok();
        log << "a " << name << ' ' << added << std::endl;
        if (added) alive.push_back(name);
        if (round % 2 == 0 || alive.empty()) continue;
        std::vector<std::string> lines;
        if (!ReadAllLines(path, lines).ok()) continue;
        const auto at = std::find(lines.begin(), lines.end(), alive.front());
        if (at == lines.end()) continue;  // found missing below
        const bool deleted = RewriteRecordLine(path, alive.front(), std::nullopt, kHeader).ok();
        log << "d " << alive.front() << ' ' << deleted << std::endl;
        if (deleted) alive.erase(alive.begin());
    }
}

// Takes the lock file away again and again, as `rm` or a sync client
// putting its downloaded copy in place would; counts its blows in `count`,
// put in place whole so that a kill never leaves it half written, and
// writes a byte to `started` once it is at work.
[[noreturn]] void Churn(const std::string& lockFile, const std::string& countPath, int started) {
    const std::string copy = lockFile + ".download";
    const std::string countCopy = countPath + ".new";
    for (long blows = 1;; ++blows) {
        if (blows % 2 == 0) {
            ::unlink(lockFile.c_str());
        } else {
            const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) ::close(fd);
            ::rename(copy.c_str(), lockFile.c_str());
        }
        if (blows % 16 == 0) {
            std::ofstream(countCopy, std::ios::trunc) << blows;
            ::rename(countCopy.c_str(), countPath.c_str());
        }
        if (blows == 16) {
            const char byte = 1;
            (void)!::write(started, &byte, 1);
        }
        ::usleep(200);
    }
}

// Runs the writers at once, as `user` when given, then counts the file
// against their logs: nothing done is lost, nothing deleted comes back,
// nothing refused is in it. Returns the changes reported done.
int WriteAtOnceAndCount(const std::string& folder, const std::string& data, const User* user) {
    std::vector<pid_t> writers;
    for (int id = 0; id < kWriters; ++id) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (user && !BecomeUser(*user)) ::_exit(2);
            Write(data, id, folder + "/log" + std::to_string(id));
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    for (const pid_t pid : writers) {
        int result = -1;
        EXPECT_EQ(::waitpid(pid, &result, 0), pid);
        EXPECT_TRUE(WIFEXITED(result) && WEXITSTATUS(result) == 0) << result;
    }

    std::map<std::string, int> expected;  // record: 1 present, 0 absent
    std::set<std::string> refused;        // appends reported refused
    int done = 0;
    for (int id = 0; id < kWriters; ++id) {
        std::ifstream log(folder + "/log" + std::to_string(id));
        std::string kind, name;
        int ok = 0;
        while (log >> kind >> name >> ok) {
            done += ok;
            if (kind == "a" && ok) expected[name] = 1;
            if (kind == "a" && !ok) refused.insert(name);
            if (kind == "d" && ok) expected[name] = 0;
        }
    }
    std::vector<std::string> lines;
    EXPECT_OK(ReadAllLines(data, lines));
    if (lines.empty()) {
        ADD_FAILURE() << "the data file is empty";
        return done;
    }
    EXPECT_EQ(lines[0], kHeader);
    std::multiset<std::string> found(lines.begin() + 1, lines.end());
    int lost = 0, resurrected = 0, refusedWritten = 0, twice = 0;
    for (const auto& [name, present] : expected) {
        const auto count = found.count(name);
        if (present && count == 0) ++lost, ADD_FAILURE() << "lost: " << name;
        if (!present && count > 0) ++resurrected, ADD_FAILURE() << "came back: " << name;
        if (count > 1) ++twice, ADD_FAILURE() << "twice: " << name;
    }
    for (const auto& name : refused)
        if (found.count(name) > 0) ++refusedWritten, ADD_FAILURE() << "refused, yet written: " << name;
    EXPECT_EQ(lost + resurrected + refusedWritten + twice, 0);
    std::printf("%d changes done, %zu appends refused\n", done, refused.size());
    // The count means something only if the writers got on.
    EXPECT_GT(done, kWriters * kRounds);
    return done;
}

TEST(LockFileTakenAway, NothingDoneIsLostNothingRefusedIsWritten) {
    testing::TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    ASSERT_OK(CreateDataFile(data, {kHeader}));
    const std::string blows = folder.file("blows");
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t churner = ::fork();
    ASSERT_GE(churner, 0);
    if (churner == 0) Churn(LockPath(data), blows, started[1]);
    struct Stopped {
        pid_t pid;
        ~Stopped() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    };
    std::optional<Stopped> stopped;
    stopped.emplace(churner);
    // The writers begin once the lock file is being taken away.
    ::close(started[1]);
    char byte = 0;
    const bool churning = ::read(started[0], &byte, 1) == 1;
    ::close(started[0]);
    ASSERT_TRUE(churning) << "the churner ended before it began";
    WriteAtOnceAndCount(folder.path(), data, nullptr);
    stopped.reset();
    // The lock file was hit all along, however slowly the machine let the
    // churner run beside the writers.
    long hits = 0;
    std::ifstream(blows) >> hits;
    std::printf("lock file hit %ld times\n", hits);
    EXPECT_GT(hits, 100);
}

// Another user's owner-only lock file that the writers cannot open: the
// lock on the data file keeps them apart alone, across its rewrites.
TEST(LockFileOfAnotherUser, TheDataFilesLockAloneKeepsWritersApart) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs root (as in CI)";
    SharedFolder folder;
    const std::string data = OwnersStore(folder);
    WriteBytes(LockPath(data), "");
    Give(LockPath(data), kMember.uid, kMember.gid, 0600);
    WriteAtOnceAndCount(folder.path(), data, &kOwner);
    const struct stat st = StatOf(LockPath(data));
    EXPECT_EQ(st.st_uid, kMember.uid);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// --- Who made the lock file --------------------------------------------------

enum class LockBefore { None, Root, Member, OtherOwnerOnly };

struct OwnerCase {
    const char* name;
    mode_t folderMode;
    gid_t dataGroup;
    mode_t dataMode;
    LockBefore before;  // a lock file an earlier version left, owner-only
    const User* first;  // who appends first, or nullptr
    bool mended;        // the lock file ends as the data file's: owner, group and bits
};

class LockFileOwner : public ::testing::TestWithParam<OwnerCase> {};

// Whoever made the lock file, the data file's owner may still add records,
// and a lock file its maker may mend takes the data file's owner, group and bits.
TEST_P(LockFileOwner, NeverLocksOutTheDataFilesOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs root (as in CI)";
    const OwnerCase& row = GetParam();
    SharedFolder folder;
    Give(folder.path(), kOwner.uid, row.dataGroup, row.folderMode);
    const std::string data = folder.file("Custa.dla");
    const std::string lock = folder.file(".Custa.dla.lock");
    WriteBytes(data, JoinLines({kHeader}));
    Give(data, kOwner.uid, row.dataGroup, row.dataMode);
    if (row.before != LockBefore::None) {
        WriteBytes(lock, "");
        const User& maker = row.before == LockBefore::Root ? kRoot : kMember;
        Give(lock, maker.uid, maker.gid, 0600);
    }
    const auto append = [&](const std::string& line) { return [&, line] { return AppendLine(data, line).ok(); }; };

    if (row.first) { ASSERT_TRUE(RunAs(*row.first, append("first"))); }
    ASSERT_TRUE(RunAs(kOwner, append("by the owner")));
    EXPECT_EQ(FileBytes(data), JoinLines({kHeader}) + (row.first ? "first\r\n" : "") + "by the owner\r\n");
    if (row.mended) {
        const struct stat st = StatOf(lock);
        EXPECT_EQ(st.st_uid, row.first == &kMember ? kMember.uid : kOwner.uid);
        EXPECT_EQ(st.st_gid, row.dataGroup);
        EXPECT_EQ(st.st_mode & 07777, row.dataMode);
    }
}

const OwnerCase kOwnerCases[] = {
    {"RootMakesTheFirstLock", 0700, kOwner.gid, 0600, LockBefore::None, &kRoot, true},
    {"RootMendsTheLockItLeft", 0700, kOwner.gid, 0600, LockBefore::Root, &kRoot, true},
    {"LockLeftByRootUnmended", 0700, kOwner.gid, 0600, LockBefore::Root, nullptr, false},
    {"MemberMakesTheFirstLock", 0770, kSharedGroup, 0660, LockBefore::None, &kMember, true},
    {"LockLeftByAMemberOwnerOnly", 0770, kSharedGroup, 0660, LockBefore::Member, nullptr, false},
    {"StickyFolderLockOfAnotherUser", 01777, kOwner.gid, 0600, LockBefore::OtherOwnerOnly, nullptr, false},
};

INSTANTIATE_TEST_SUITE_P(Makers, LockFileOwner, ::testing::ValuesIn(kOwnerCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Someone who may write the folder links another file under the lock
// file's name: root's writer uses it as a lock, but does not give it away.
TEST(LockFileOwnerMend, LeavesAFileLinkedUnderItsNameAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs root (as in CI)";
    SharedFolder folder;
    const std::string data = OwnersStore(folder);
    const std::string other = folder.file("root's own");
    WriteBytes(other, "");
    Give(other, 0, 0, 0644);
    fs::create_hard_link(other, LockPath(data));

    ASSERT_OK(AppendLine(data, "by root"));
    const struct stat st = StatOf(other);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A folder that cannot hold a lock file: appends still go in, under the
// data file's own lock, and nothing is created there.
TEST(ReadOnlyFolder, AppendWorksWithoutALockFile) {
    // Root writes in a read-only folder: run by root, the row runs as another user.
    const bool root = ::geteuid() == 0;
    const auto as = [root](const std::function<bool()>& body) { return root ? RunAs(kOwner, body) : body(); };
    const uid_t uid = root ? kOwner.uid : ::geteuid();
    const gid_t gid = root ? kOwner.gid : ::getegid();
    SharedFolder folder;
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, JoinLines({kHeader}));
    Give(data, uid, gid, 0600);
    Give(folder.path(), uid, gid, 0555);
    EXPECT_TRUE(as([&] { return AppendLine(data, "one", {}, kHeader).ok(); }));
    // And a second program waits for the lock on the data file.
    EXPECT_TRUE(as([&] {
        const int fd = ::open(data.c_str(), O_RDWR);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        const bool waits =
            fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &whole) == 0 && AppendLine(data, "two").failure == Failure::Busy;
        if (fd >= 0) ::close(fd);
        return waits;
    }));
    EXPECT_EQ(FileBytes(data), JoinLines({kHeader, "one"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// --- A lock held by a program that takes only one of the two -----------------

struct HolderCase {
    const char* name;
    bool lockFile;  // the lock file, as an earlier version locks it; else the data file
};

class HeldByOne : public ::testing::TestWithParam<HolderCase> {};

TEST_P(HeldByOne, KeepsEveryWriterOut) {
    testing::TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    const std::string before = JoinLines({kHeader, "record"});
    WriteBytes(data, before);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const std::string held = GetParam().lockFile ? LockPath(data) : data;
        const int fd = ::open(held.c_str(), O_RDWR | O_CREAT, 0600);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        const char ok = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &whole) == 0 ? 'y' : 'n';
        if (::write(ready[1], &ok, 1) != 1) ::_exit(3);
        for (;;) ::pause();
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(ok, 'y');
    EXPECT_EQ(AppendLine(data, "appended").failure, Failure::Busy);
    EXPECT_EQ(Rewrite(data, {kHeader}).failure, Failure::Busy);
    EXPECT_EQ(RewriteHeader(data, "new header").failure, Failure::Busy);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(FileBytes(data), before);
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldByOne,
                         ::testing::Values(HolderCase{"LockFileAsAnEarlierVersion", true},
                                           HolderCase{"DataFileOnly", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// --- Something else in the lock file's place ---------------------------------

struct SpecialCase {
    const char* name;
    std::function<void(const std::string& path, const std::string& folder)> make;
};

void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
}

const SpecialCase kSpecials[] = {
    {"Fifo", [](const std::string& p, const std::string&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    {"LinkToAFile",
     [](const std::string& p, const std::string& folder) {
         WriteBytes(folder + "/elsewhere", "kept");
         fs::create_symlink(folder + "/elsewhere", p);
     }},
    {"DanglingLink", [](const std::string& p, const std::string& folder) { fs::create_symlink(folder + "/none", p); }},
    {"Folder", [](const std::string& p, const std::string&) { fs::create_directory(p); }},
    {"Socket", [](const std::string& p, const std::string&) { MakeSocket(p); }},
};

struct Writer {
    const char* name;
    std::function<Status(const std::string& path)> run;
};

const Writer kWriterCalls[] = {
    {"AppendLine", [](const std::string& p) { return AppendLine(p, "appended"); }},
    {"Rewrite", [](const std::string& p) { return Rewrite(p, {kHeader}); }},
    {"RewriteRecordLine", [](const std::string& p) { return RewriteRecordLine(p, "record", std::nullopt); }},
    {"RewriteHeader", [](const std::string& p) { return RewriteHeader(p, "new header"); }},
};

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class SpecialLockFile : public ::testing::TestWithParam<std::tuple<SpecialCase, Writer>> {};

// Refused with its own failure, the data file and the thing in the lock
// file's place untouched, and no second lock file made anywhere.
TEST_P(SpecialLockFile, IsRefusedAndLeftAlone) {
    const auto& [special, writer] = GetParam();
    testing::TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    const std::string before = JoinLines({kHeader, "record"});
    WriteBytes(data, before);
    special.make(LockPath(data), folder.path());
    const struct stat made = StatOf(LockPath(data));
    const auto names = NamesIn(folder.path());

    const Status status = writer.run(data);
    EXPECT_EQ(status.failure, Failure::LockFile);
    EXPECT_EQ(status.error, 0);
    EXPECT_EQ(FileBytes(data), before);
    const struct stat after = StatOf(LockPath(data));
    EXPECT_EQ(after.st_ino, made.st_ino);
    EXPECT_EQ(after.st_mode, made.st_mode);
    EXPECT_EQ(NamesIn(folder.path()), names);
}

INSTANTIATE_TEST_SUITE_P(Specials, SpecialLockFile,
                         ::testing::Combine(::testing::ValuesIn(kSpecials), ::testing::ValuesIn(kWriterCalls)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name;
                         });

// --- The store logged into ---------------------------------------------------

// The store logged into, another user's store, and the data file's name in
// a third folder: a link to one of the two.
struct TwoStores {
    TwoStores(const std::string& mineBytes, const std::string& theirBytes, bool linkToMine) {
        WriteBytes(mine.file("Custa.dla"), mineBytes);
        WriteBytes(theirs.file("Custa.dla"), theirBytes);
        fs::create_symlink((linkToMine ? mine : theirs).file("Custa.dla"), link);
    }
    testing::TempFolder place;
    testing::TempFolder mine;
    testing::TempFolder theirs;
    std::string link = place.file("Custa.dla");
};

class SwappedStore : public ::testing::TestWithParam<Writer> {};

// The link led to the store logged into; now it leads to another store:
// nothing is written to either.
TEST_P(SwappedStore, IsRefusedAndNeitherFileChanges) {
    const std::string mineBytes = JoinLines({kHeader, "record"});
    const std::string theirBytes = JoinLines({"another store's header", "record"});
    const TwoStores stores(mineBytes, theirBytes, false);
    const auto& [place, mine, theirs, link] = stores;

    const Status status = GetParam().run(link);
    EXPECT_EQ(status.failure, Failure::OtherStore);
    EXPECT_EQ(FileBytes(mine.file("Custa.dla")), mineBytes);
    EXPECT_EQ(FileBytes(theirs.file("Custa.dla")), theirBytes);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(theirs.file("Custa.Bak")));
}

const Writer kLoggedInWriters[] = {
    {"AppendLine", [](const std::string& p) { return AppendLine(p, "appended", {}, kHeader); }},
    {"Rewrite",
     [](const std::string& p) {
         return Rewrite(p, {kHeader, "rewritten"}, nullptr, kHeader);
     }},
    {"RewriteRecordLine", [](const std::string& p) { return RewriteRecordLine(p, "record", std::nullopt, kHeader); }},
    {"RewriteHeader", [](const std::string& p) { return RewriteHeader(p, "new header", nullptr, kHeader); }},
};

INSTANTIATE_TEST_SUITE_P(Writers, SwappedStore, ::testing::ValuesIn(kLoggedInWriters),
                         [](const auto& row) { return std::string(row.param.name); });

using testing::SwapOnFreshFile;

struct Rework {
    const char* name;
    std::function<Status(const std::string& path)> run;
    std::vector<std::string> after;  // the store's lines once the rewrite is done
};

class LinkSwappedDuringRewrite : public ::testing::TestWithParam<Rework> {};

// A rewrite that makes the new content from the old takes the old lines
// from the store it locked and checked, never from where the link leads by
// then: no line of the other store gets into it, and the other store stays as it was.
TEST_P(LinkSwappedDuringRewrite, TakesNoLineFromTheOtherStore) {
    const std::string theirBytes = JoinLines({"another store's header", "record", "their secret"});
    const TwoStores stores(JoinLines({kHeader, "record", "mine"}), theirBytes, true);
    const auto& [place, mine, theirs, link] = stores;

    SwapOnFreshFile swapping(link, theirs.file("Custa.dla"));
    Status status;
    {
        ScopedFileSystem scoped(swapping);
        status = GetParam().run(link);
    }
    ASSERT_TRUE(swapping.swapped());
    const std::string mineNow = FileBytes(mine.file("Custa.dla"));
    EXPECT_EQ(mineNow.find("their secret"), std::string::npos) << mineNow;
    if (status.ok())
        EXPECT_EQ(mineNow, JoinLines(GetParam().after));
    else
        EXPECT_EQ(mineNow, JoinLines({kHeader, "record", "mine"}));
    EXPECT_EQ(FileBytes(theirs.file("Custa.dla")), theirBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Rewriters, LinkSwappedDuringRewrite,
    ::testing::Values(Rework{"RewriteRecordLine",
                             [](const std::string& p) { return RewriteRecordLine(p, "record", std::nullopt, kHeader); },
                             {kHeader, "mine"}},
                      Rework{"RewriteHeader",
                             [](const std::string& p) { return RewriteHeader(p, "new header", nullptr, kHeader); },
                             {"new header", "record", "mine"}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace arcavo
