// A rewritten data file keeps every extended attribute of the old one, its
// access list (ACL) among them, on the real file system: the same list, the
// same mode, the same attributes byte for byte, for the file's own user, for
// the superuser rewriting another user's file, and for an ordinary user. An
// attribute that cannot be copied refuses the change and leaves the file.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "storage/datafile.h"
#include "storage/filesystem.h"
#include "tests/storage/rewriters.h"
#include "tests/support/faulty_filesystem.h"
#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

using arcavo::testing::PrintTo;  // the table cases below, by name

using testing::FaultyFileSystem;
using testing::FolderState;
using testing::GiveAttribute;
using testing::kOldBytes;
using testing::kRewriters;
using testing::Op;
using testing::StateOf;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriterCase;

// Ids that need no account: an access list may name any user.
constexpr uid_t kOwner = 1234;
constexpr gid_t kSharedGroup = 2000;
constexpr uid_t kNamedUser = 1235;
constexpr uid_t kGroupMember = 1236;

// --- Access lists as the kernel keeps them in system.posix_acl_access ---------

constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr std::uint32_t kNoId = 0xffffffff;
constexpr std::uint16_t kR = 4, kW = 2, kX = 1;

struct AclEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id = kNoId;
};

// A version, then each entry's tag, permissions and id, little-endian, in
// the order the kernel wants (by tag, then id).
std::string AclValue(const std::vector<AclEntry>& entries) {
    std::string value;
    const auto put = [&](std::uint32_t number, int bytes) {
        for (int i = 0; i < bytes; ++i) value += static_cast<char>((number >> (8 * i)) & 0xff);
    };
    put(2, 4);
    for (const auto& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return value;
}

// The file: group read, and one more user who may read and write.
const std::string kNamedUserAcl =
    AclValue({{kUserObj, kR | kW}, {kUser, kR | kW, kNamedUser}, {kGroupObj, kR}, {kMask, kR | kW}, {kOther, 0}});
// A folder's default list: every new file in it would let the named user in.
const std::string kFolderDefaultAcl = AclValue({{kUserObj, kR | kW | kX},
                                                {kUser, kR | kW | kX, kNamedUser},
                                                {kGroupObj, kR | kX},
                                                {kMask, kR | kW | kX},
                                                {kOther, 0}});

// A value no text routine would carry whole.
const std::string kUserValue("nota\0\xff riservata", 16);

// --- What a file shows ---------------------------------------------------------

// Owner, group, mode and every attribute with its value in hex: two files
// that describe alike hold the same access list byte for byte.
std::string Describe(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "no file";
    std::string text = "owner " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " mode ";
    for (int shift = 9; shift >= 0; shift -= 3) text += static_cast<char>('0' + ((st.st_mode >> shift) & 7));
    std::string names(65536, '\0');
    const ssize_t size = ::listxattr(path.c_str(), names.data(), names.size());
    if (size < 0) return text + " attributes unreadable: " + std::strerror(errno);
    names.resize(static_cast<std::size_t>(size));
    std::map<std::string, std::string> attributes;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        std::string value(65536, '\0');
        const ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        attributes[name] = value;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (const auto& [name, value] : attributes) {
        text += "\n" + name + " =";
        for (const unsigned char c : value) text += std::string(" ") + kHex[c >> 4] + kHex[c & 0xf];
    }
    return text;
}

bool HasAttribute(const std::string& path, const char* name) { return ::getxattr(path.c_str(), name, nullptr, 0) >= 0; }

// Runs `body` in a child process as `uid`:`gid` with no other groups; its
// exit code, or -1 when it did not end on its own.
int RunAs(uid_t uid, gid_t gid, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int result = 0;
    if (child < 0 || ::waitpid(child, &result, 0) != child || !WIFEXITED(result)) return -1;
    return WEXITSTATUS(result);
}

int ExitCode(const Status& status) { return status.ok() ? 0 : 10 + static_cast<int>(status.failure); }

uid_t Nobody() {
    const passwd* entry = ::getpwnam("nobody");
    return entry ? entry->pw_uid : static_cast<uid_t>(-1);
}
gid_t NoGroup() {
    const group* entry = ::getgrnam("nogroup");
    return entry ? entry->gr_gid : static_cast<gid_t>(-1);
}

// --- Kept by every rewrite ---------------------------------------------------------

struct AttributeCase {
    const char* name;
    mode_t mode;
    bool acl;            // the list naming one more user, with its mask
    bool userAttribute;  // a user. attribute with a binary value
    bool folderDefault;  // the folder's default list, which a new file inherits
};

void PrintTo(const AttributeCase& row, std::ostream* out) { *out << row.name; }

const AttributeCase kCases[] = {
    {"PlainMode0640", 0640, false, false, false},
    {"AclNamedUserAndMask", 0640, true, false, false},
    {"UserAttribute", 0600, false, true, false},
    {"AclAndUserAttribute", 0640, true, true, false},
    {"PlainInFolderWithDefaultAcl", 0640, false, false, true},
    {"AclAndAttributeInFolderWithDefaultAcl", 0640, true, true, true},
};

// Who owns the file and who rewrites it.
enum class Who {
    Self,            // the test's own user, owner and writer
    RootForAnother,  // the superuser rewrites a file of kOwner:kSharedGroup
    OrdinaryUser,    // nobody rewrites its own file
};

const char* WhoName(Who who) {
    switch (who) {
    case Who::Self: return "Self";
    case Who::RootForAnother: return "RootForAnother";
    case Who::OrdinaryUser: return "OrdinaryUser";
    }
    return "";
}

void PrintTo(Who who, std::ostream* out) { *out << WhoName(who); }

class KeptAttributes : public ::testing::TestWithParam<std::tuple<AttributeCase, WriterCase, Who>> {};

// Owner, group, mode, access list and attributes are the old file's, byte
// for byte; the folder holds the new content alone.
TEST_P(KeptAttributes, ByTheRewrite) {
    const auto& [row, writer, who] = GetParam();
    if (who == Who::RootForAnother && ::geteuid() != 0)
        GTEST_SKIP() << "giving files to other users needs root (as in CI)";
    // Run by an ordinary user, the row runs as that user.
    const bool asNobody = who == Who::OrdinaryUser && ::geteuid() == 0;
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, kOldBytes);
    if (who == Who::RootForAnother) { ASSERT_EQ(::chown(data.c_str(), kOwner, kSharedGroup), 0); }
    if (asNobody) {
        ASSERT_NE(Nobody(), static_cast<uid_t>(-1)) << "this system has no user nobody";
        ASSERT_EQ(::chown(folder.path().c_str(), Nobody(), NoGroup()), 0);
        ASSERT_EQ(::chown(data.c_str(), Nobody(), NoGroup()), 0);
    }
    ASSERT_EQ(::chmod(data.c_str(), row.mode), 0);
    std::string problem;
    if (row.folderDefault) problem = GiveAttribute(folder.path(), "system.posix_acl_default", kFolderDefaultAcl);
    if (problem.empty() && row.acl) problem = GiveAttribute(data, "system.posix_acl_access", kNamedUserAcl);
    if (problem.empty() && row.userAttribute) problem = GiveAttribute(data, "user.arcavo.nota", kUserValue);
    if (!problem.empty()) GTEST_SKIP() << problem;
    const std::string before = Describe(data);
    ASSERT_EQ(HasAttribute(data, "system.posix_acl_access"), row.acl) << before;

    const auto run = [&] { return ExitCode(writer.run(data)); };
    ASSERT_EQ(asNobody ? RunAs(Nobody(), NoGroup(), run) : run(), 0);

    EXPECT_EQ(Describe(data), before);
    EXPECT_EQ(StateOf(folder.path()), (FolderState{{"Custa.dla", writer.after}}));
}

INSTANTIATE_TEST_SUITE_P(Rewriters, KeptAttributes,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kRewriters),
                                            ::testing::Values(Who::Self, Who::RootForAnother, Who::OrdinaryUser)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name + "_" +
                                    WhoName(std::get<2>(row.param));
                         });

class AccessAfterRewrite : public ::testing::TestWithParam<WriterCase> {};

// The superuser's change of a shared file: the user the list names still
// reads and writes it, the group still only reads it.
TEST_P(AccessAfterRewrite, StaysWhatTheListSays) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs root (as in CI)";
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, kOldBytes);
    ASSERT_EQ(::chown(data.c_str(), kOwner, kSharedGroup), 0);
    ASSERT_EQ(::chmod(data.c_str(), 0640), 0);
    if (const std::string problem = GiveAttribute(data, "system.posix_acl_access", kNamedUserAcl); !problem.empty())
        GTEST_SKIP() << problem;

    ASSERT_OK(GetParam().run(data));

    const auto opens = [&](int flags) { return [&data, flags] { return ::open(data.c_str(), flags) >= 0 ? 0 : 1; }; };
    EXPECT_EQ(RunAs(kNamedUser, kNamedUser, opens(O_RDWR)), 0) << "the named user lost the file";
    EXPECT_EQ(RunAs(kGroupMember, kSharedGroup, opens(O_RDONLY)), 0) << "the group lost reading";
    EXPECT_EQ(RunAs(kGroupMember, kSharedGroup, opens(O_WRONLY)), 1) << "the group may now write";
}

INSTANTIATE_TEST_SUITE_P(Rewriters, AccessAfterRewrite, ::testing::ValuesIn(kRewriters),
                         [](const auto& row) { return std::string(row.param.name); });

// --- Refused when an attribute cannot be copied ---------------------------------

// A change of the data file, and the name the file has before it.
struct RefusedCase {
    const char* name;
    const char* file;
    std::function<Status(const std::string& dataPath)> run;
};

void PrintTo(const RefusedCase& change, std::ostream* out) { *out << change.name; }

const RefusedCase kRefused[] = {
    {"Rewrite", "Custa.dla",
     [](const std::string& p) {
         return Rewrite(p, {"new header", "class"});
     }},
    {"RewriteHeader", "Custa.dla", [](const std::string& p) { return RewriteHeader(p, "new header"); }},
};

class RefusedCopy : public ::testing::TestWithParam<std::tuple<RefusedCase, int>> {};

// The file system refuses the attribute to the new file: the change is
// refused, and the folder and the file are as they were, with no temporary file.
TEST_P(RefusedCopy, LeavesTheFileAsItWas) {
    const auto& [change, error] = GetParam();
    TempFolder folder;
    const std::string file = folder.file(change.file);
    WriteBytes(file, kOldBytes);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    if (const std::string problem = GiveAttribute(file, "user.arcavo.nota", kUserValue); !problem.empty())
        GTEST_SKIP() << problem;
    const FolderState before = StateOf(folder.path());
    const std::string look = Describe(file);
    const auto stamp = StampOf(file);

    FaultyFileSystem faulty(Op::SetAttribute, 1, error);
    Status status;
    {
        ScopedFileSystem scoped(faulty);
        status = change.run(folder.file("Custa.dla"));
    }
    ASSERT_TRUE(faulty.fired());
    EXPECT_EQ(status.failure, Failure::Attributes);
    EXPECT_EQ(status.error, error);
    EXPECT_EQ(StateOf(folder.path()), before);
    EXPECT_EQ(Describe(file), look);
    EXPECT_EQ(StampOf(file), stamp);
}

INSTANTIATE_TEST_SUITE_P(Changes, RefusedCopy,
                         ::testing::Combine(::testing::ValuesIn(kRefused), ::testing::Values(EPERM, ENOTSUP)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) + "_" +
                                    (std::get<1>(row.param) == EPERM ? "EPERM" : "ENOTSUP");
                         });

// An ordinary user may read a security. attribute the superuser set but not
// set it on a new file: the kernel itself refuses the copy.
TEST(RefusedBySystem, AnAttributeTheUserMayNotSet) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root (as in CI)";
    ASSERT_NE(Nobody(), static_cast<uid_t>(-1)) << "this system has no user nobody";
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, kOldBytes);
    ASSERT_EQ(::chown(folder.path().c_str(), Nobody(), NoGroup()), 0);
    ASSERT_EQ(::chown(data.c_str(), Nobody(), NoGroup()), 0);
    if (const std::string problem = GiveAttribute(data, "security.arcavo", "etichetta"); !problem.empty())
        GTEST_SKIP() << problem;
    const FolderState before = StateOf(folder.path());
    const std::string look = Describe(data);

    for (const auto& writer : kRewriters) {
        SCOPED_TRACE(writer.name);
        EXPECT_EQ(RunAs(Nobody(), NoGroup(), [&] { return ExitCode(writer.run(data)); }),
                  ExitCode(Status{Failure::Attributes, EPERM, false}));
        EXPECT_EQ(StateOf(folder.path()), before);
        EXPECT_EQ(Describe(data), look);
    }
}

}  // namespace
}  // namespace arcavo
