// What Windows does differently from POSIX, on the real system (under Wine
// on the build machine): device names in every folder, mandatory sharing,
// both separators, UTF-16 names, letters in any case, 64-bit identities.
#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "storage/builtin_classes.h"
#include "storage/datafile.h"
#include "storage/filesystem.h"
#include "storage/journal.h"
#include "storage/picture_lookup.h"
#include "tests/support/files.h"
#include "tests/support/windows_access.h"

namespace arcavo {
namespace {

using testing::FileBytes;
using testing::JoinLines;
using testing::LetEveryoneWrite;
using testing::TempFolder;
using testing::WriteBytes;

std::wstring Wide(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                         static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(size));
    return wide;
}

std::string Backslashed(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// The folder's plain files, as Windows names them.
std::vector<std::wstring> NamesIn(const std::string& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW item{};
    HANDLE search = FindFirstFileW((Wide(Backslashed(folder)) + L"\\*").c_str(), &item);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = item.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &item));
    FindClose(search);
    return names;
}

// A name Windows takes as a device, in any folder, whatever follows the dot
// and in any letter case, is refused as a special file without being opened;
// names that only look like one are ordinary files.
TEST(WindowsDeviceNames, AreSpecialFilesAndNeverRead) {
    TempFolder folder;
    for (const char* name : {"NUL", "nul.bmp", "Con.dla", "PRN", "aux.jpg", "COM1", "com9.dla", "LPT1.txt",
                             "lpt9.tar.gz", "NUL .bmp", "CONIN$", "conout$.txt", "COM\u00b9.dla", "lpt\u00b3"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(name);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(ForEachLine(path, [](std::string_view) { return true; }).failure, Failure::NotAFile);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        FileInfo st;
        ASSERT_EQ(Fs().stat(path, &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_NE(CreateDataFile(path, {"header"}).failure, Failure::None);
    }
    for (const char* name :
         {"NULL.bmp", "COM0.dla", "COM10.dla", "LPT.txt", "xNUL.bmp", "Console.dla", "AUXI", "COM\u2074.dla"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(name);
        ASSERT_TRUE(CreateDataFile(path, {"header", "line"}).ok());
        std::vector<std::string> lines;
        ASSERT_TRUE(ReadAllLines(path, lines).ok());
        EXPECT_EQ(lines, (std::vector<std::string>{"header", "line"}));
    }
}

// Another program that opened the data file without sharing its deletion
// (as the C runtime and many editors do) holds up the replacement; a short
// hold is waited out, a long one refused with the file as it was.
class HeldFile {
public:
    HeldFile(const std::string& path, DWORD share, std::chrono::milliseconds hold) {
        handle_ = CreateFileW(Wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE)
            release_ = std::thread([this, hold] {
                std::this_thread::sleep_for(hold);
                CloseHandle(handle_);
            });
    }
    ~HeldFile() {
        if (release_.joinable()) release_.join();
    }
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::thread release_;
};

// Unless the volume replaces as POSIX does (NTFS on Windows 10), Windows
// refuses to replace a file that any handle holds open, even one sharing
// its deletion: the rewrite waits such a reader out.
TEST(WindowsSharing, ARewriteWaitsOutAShortReader) {
    for (const DWORD share :
         {DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        SCOPED_TRACE(share);
        TempFolder folder;
        const std::string data = folder.file("Custa.dla");
        ASSERT_TRUE(CreateDataFile(data, {"old"}).ok());
        HeldFile reader(data, share, std::chrono::milliseconds(150));
        ASSERT_TRUE(reader.held());
        const Status status = Rewrite(data, {"new"});
        EXPECT_TRUE(status.ok()) << static_cast<int>(status.failure) << " " << status.error;
        EXPECT_EQ(FileBytes(data), "new\r\n");
        EXPECT_EQ(testing::StateOf(folder.path()), (testing::FolderState{{"Custa.dla", "new\r\n"}}));
    }
}

// Held longer, the file is said to be in use and stays as it was; the
// backup's second name of it may stay too, while the reader keeps it.
TEST(WindowsSharing, AReaderThatHoldsOnIsRefusedWithTheFileAsItWas) {
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    ASSERT_TRUE(CreateDataFile(data, {"old"}).ok());
    HeldFile reader(data, FILE_SHARE_READ | FILE_SHARE_WRITE, std::chrono::milliseconds(2000));
    ASSERT_TRUE(reader.held());
    const auto started = std::chrono::steady_clock::now();
    const Status status = Rewrite(data, {"new"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1800));
    EXPECT_EQ(status.failure, Failure::Rename);
    EXPECT_EQ(status.error, EBUSY);
    auto state = testing::StateOf(folder.path());
    EXPECT_EQ(state["Custa.dla"], "old\r\n");
    if (state.contains("Custa.Bak")) { EXPECT_EQ(state["Custa.Bak"], "old\r\n"); }
    state.erase("Custa.Bak");
    EXPECT_EQ(state, (testing::FolderState{{"Custa.dla", "old\r\n"}}));
}

// A file deleted while another program still has it open leaves its name
// free at once, as on POSIX: the next backup or data file may take it, and
// nothing of it is left once the reader lets go.
TEST(WindowsSharing, ADeletedFileStillOpenFreesItsNameAtOnce) {
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    ASSERT_TRUE(CreateDataFile(data, {"old"}).ok());
    const std::string backup = folder.file("Custa.Bak");
    ASSERT_EQ(Fs().link(data, backup), 0);
    HeldFile reader(backup, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, std::chrono::milliseconds(300));
    ASSERT_TRUE(reader.held());
    ASSERT_EQ(Fs().unlink(backup), 0);
    FileInfo st;
    EXPECT_EQ(Fs().stat(backup, &st), -1);
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(Fs().link(data, backup), 0);
    ASSERT_EQ(Fs().unlink(backup), 0);
    // Where the deletion waits for the reader, the name it waits under is
    // still a link of the data file, which a rewrite refuses until then.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const Status status = Rewrite(data, {"new"});
    EXPECT_TRUE(status.ok()) << static_cast<int>(status.failure) << " " << status.error;
    EXPECT_FALSE(status.keptOldBackup);
    EXPECT_EQ(testing::StateOf(folder.path()), (testing::FolderState{{"Custa.dla", "new\r\n"}}));
}

// A folder in the lock file's place is refused by every writer, the data
// file and the folder left as they were.
TEST(WindowsLock, AFolderInTheLockFilesPlaceIsRefused) {
    const std::vector<std::pair<const char*, std::function<Status(const std::string&)>>> writers = {
        {"AppendLine", [](const std::string& p) { return AppendLine(p, "appended"); }},
        {"Rewrite", [](const std::string& p) { return Rewrite(p, {"header"}); }},
        {"RewriteHeader", [](const std::string& p) { return RewriteHeader(p, "new header"); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        TempFolder folder;
        const std::string data = folder.file("Custa.dla");
        WriteBytes(data, JoinLines({"header", "record"}));
        ASSERT_EQ(Fs().mkdir(LockPath(data), 0700), 0);
        const Status status = write(data);
        EXPECT_EQ(status.failure, Failure::LockFile);
        EXPECT_EQ(status.error, 0);
        EXPECT_EQ(FileBytes(data), JoinLines({"header", "record"}));
        FileInfo st;
        ASSERT_EQ(Fs().stat(LockPath(data), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(NamesIn(folder.path()).size(), 2u);
    }
}

// A writer that keeps to no lock appends while the rewrite waits for a
// reader to let go: its line is not replaced by content made without it.
TEST(WindowsSharing, AFileChangedWhileAReaderIsWaitedOutIsNotReplaced) {
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    ASSERT_TRUE(CreateDataFile(data, {"old"}).ok());
    HeldFile reader(data, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, std::chrono::milliseconds(300));
    ASSERT_TRUE(reader.held());
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        HANDLE file =
            CreateFileW(Wide(Backslashed(data)).c_str(), FILE_APPEND_DATA,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, "appended\r\n", 10, &written, nullptr);
        CloseHandle(file);
    });
    const Status status = Rewrite(data, {"new"});
    other.join();
    EXPECT_FALSE(status.ok());
    // Seen by the rewrite's own last look, or by the rename that waited.
    EXPECT_TRUE(status.failure == Failure::Stale || (status.failure == Failure::Rename && status.error == ESTALE))
        << static_cast<int>(status.failure) << " " << status.error;
    EXPECT_EQ(FileBytes(data), "old\r\nappended\r\n");
}

// Paths with backslashes, and a drive letter, work as with slashes: the lock
// file lies beside the data file, hidden, and the backup beside it too.
TEST(WindowsPaths, BackslashesAndDriveLettersWork) {
    TempFolder folder;
    const std::string data = Backslashed(folder.file("Custa.dla"));
    ASSERT_EQ(data.substr(1, 2), ":\\");
    EXPECT_TRUE(IsAbsolutePath(data));
    EXPECT_FALSE(IsAbsolutePath("Custa.dla"));
    EXPECT_EQ(LockPath(data), Backslashed(folder.path()) + "\\.Custa.dla.lock");
    ASSERT_TRUE(CreateDataFile(data, {"header"}).ok());
    ASSERT_TRUE(AppendLine(data, "appended").ok());
    ASSERT_TRUE(Rewrite(data, {"header", "rewritten"}).ok());
    EXPECT_EQ(FileBytes(folder.file("Custa.dla")), JoinLines({"header", "rewritten"}));
    WriteLock lock;
    ASSERT_TRUE(TakeWriteLock(data, lock).ok());
    const DWORD attributes = GetFileAttributesW(Wide(LockPath(data)).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
}

// Names reach the disk in UTF-16, "€" and "ß" as themselves.
TEST(WindowsPaths, EuroAndSharpSInFolderAndFileNames) {
    TempFolder folder;
    const std::string inner = folder.file("Cartella \u20acuro \u00df");
    ASSERT_EQ(Fs().mkdir(inner, 0700), 0);
    const std::string data = inner + "\\Stra\u00dfe \u20ac.dla";
    ASSERT_TRUE(CreateDataFile(data, {"header", "riga"}).ok());
    ASSERT_TRUE(Rewrite(data, {"header", "nuova"}).ok());
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadAllLines(data, lines).ok());
    EXPECT_EQ(lines, (std::vector<std::string>{"header", "nuova"}));
    EXPECT_EQ(NamesIn(folder.path()), (std::vector<std::wstring>{L"Cartella \u20acuro \u00df"}));
    const auto names = NamesIn(inner);
    EXPECT_NE(std::find(names.begin(), names.end(), L"Stra\u00dfe \u20ac.dla"), names.end());
    std::vector<std::string> listed;
    ASSERT_EQ(Fs().listFolder(inner, listed), 0);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Stra\u00dfe \u20ac.dla"), listed.end());
}

// A picture whose record and folder names hold "€" and "ß" is found by its
// name, whatever the case of its extension. (Windows opens a name in any
// letter case, so the spelling found may be the one asked for.)
TEST(WindowsPaths, EuroAndSharpSInPictureNames) {
    TempFolder folder;
    const std::string data = Backslashed(folder.file("Foto \u20ac \u00df")) + "\\";
    const std::string current = Backslashed(folder.file("Corrente \u20ac")) + "\\";
    ASSERT_EQ(Fs().mkdir(data, 0700), 0);
    ASSERT_EQ(Fs().mkdir(current, 0700), 0);
    WriteBytes(data + "Stra\u00dfe \u20ac.JPG", "picture");
    WriteBytes(current + "Mare \u20ac.bmp", "picture");
    const auto found = [&](const std::string& name) { return StampOf(FindPicture(kPhotoClass, name, data, current)); };
    EXPECT_EQ(found("Stra\u00dfe \u20ac"), StampOf(data + "Stra\u00dfe \u20ac.JPG"));
    EXPECT_EQ(found("Mare \u20ac"), StampOf(current + "Mare \u20ac.bmp"));
    EXPECT_TRUE(found("Mare \u20ac"));
    EXPECT_EQ(FindPicture(kPhotoClass, "Strasse \u20ac", data, current), "");
}

// Windows finds a name in another letter case itself, and refuses a second
// file whose name differs only in case.
TEST(WindowsNames, DifferingOnlyInCaseAreOneFile) {
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    ASSERT_TRUE(CreateDataFile(data, {"header"}).ok());
    const Status second = CreateDataFile(folder.file("custa.DLA"), {"other"});
    EXPECT_EQ(second.failure, Failure::Exists);
    EXPECT_EQ(FileBytes(data), "header\r\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadAllLines(folder.file("CUSTA.DLA"), lines).ok());
    EXPECT_EQ(lines, std::vector<std::string>{"header"});
    EXPECT_EQ(*StampOf(folder.file("CUSTA.DLA")), *StampOf(data));
}

// A file's identity is its volume's serial number and its 64-bit index,
// the same by every path and every name, another for another file.
TEST(WindowsIdentity, FromTheVolumeAndTheFileIndex) {
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    ASSERT_TRUE(CreateDataFile(data, {"header"}).ok());
    ASSERT_TRUE(CreateDataFile(folder.file("Altra.dla"), {"header"}).ok());
    const FileStamp stamp = *StampOf(data);
    EXPECT_NE(stamp.inode, 0u);
    EXPECT_EQ(*StampOf(Backslashed(data)), stamp);
    EXPECT_NE(StampOf(folder.file("Altra.dla"))->inode, stamp.inode);
    ASSERT_EQ(Fs().link(data, folder.file("Custa.Bak")), 0);
    FileInfo st;
    ASSERT_EQ(Fs().stat(data, &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(StampOf(folder.file("Custa.Bak"))->inode, stamp.inode);
    EXPECT_EQ(Fs().renameNoReplace(folder.file("Altra.dla"), data), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(FileBytes(data), "header\r\n");
}

// The write lock excludes a second writer in this process, and never a
// reader of the lock file.
TEST(WindowsLock, ExcludesWritersAndNoReader) {
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    ASSERT_TRUE(CreateDataFile(data, {"header"}).ok());
    WriteLock first;
    ASSERT_TRUE(TakeWriteLock(data, first).ok());
    WriteLock second;
    EXPECT_EQ(TakeWriteLock(data, second, false).failure, Failure::Busy);
    WriteBytes(folder.file("probe"), "x");
    EXPECT_EQ(FileBytes(LockPath(data)), "");
    std::vector<std::string> lines;
    EXPECT_TRUE(ReadAllLines(data, lines).ok());
    first.release();
    EXPECT_TRUE(TakeWriteLock(data, second, false).ok());
}

// This test program as a second program: started with ARCAVO_TEST_HOLD_LOCK
// naming a data file, it takes the write lock, says so with a file beside,
// and keeps it until it ends or is killed, before any test runs.
const bool kHolder = [] {
    const char* data = std::getenv("ARCAVO_TEST_HOLD_LOCK");
    if (!data) return false;
    WriteLock lock;
    if (!TakeWriteLock(data, lock).ok()) ExitProcess(2);
    WriteBytes(std::string(data) + ".held", "");
    Sleep(5000);
    ExitProcess(0);
}();

class Holder {
public:
    explicit Holder(const std::string& data) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        SetEnvironmentVariableW(L"ARCAVO_TEST_HOLD_LOCK", Wide(Backslashed(data)).c_str());
        std::wstring command = L"\"" + std::wstring(self) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started_ = CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_);
        SetEnvironmentVariableW(L"ARCAVO_TEST_HOLD_LOCK", nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        FileInfo st;
        while (started_ && Fs().stat(data + ".held", &st) != 0 && std::chrono::steady_clock::now() < deadline &&
               WaitForSingleObject(info_.hProcess, 10) == WAIT_TIMEOUT) {}
        holds_ = started_ && Fs().stat(data + ".held", &st) == 0;
    }
    ~Holder() {
        if (!started_) return;
        kill();
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    bool holds() const { return holds_; }
    void kill() {
        TerminateProcess(info_.hProcess, 9);
        WaitForSingleObject(info_.hProcess, INFINITE);
    }

private:
    PROCESS_INFORMATION info_{};
    bool started_ = false;
    bool holds_ = false;
};

// Another program's lock keeps every writer out, the file as it was, and
// ends with that program, killed as it is here.
TEST(WindowsLock, AnotherProgramsLockKeepsWritersOutUntilItEnds) {
    ASSERT_FALSE(kHolder);
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    ASSERT_TRUE(CreateDataFile(data, {"header", "record"}).ok());
    Holder holder(data);
    ASSERT_TRUE(holder.holds());
    WriteLock lock;
    EXPECT_EQ(TakeWriteLock(data, lock, false).failure, Failure::Busy);
    EXPECT_EQ(AppendLine(data, "appended").failure, Failure::Busy);
    EXPECT_EQ(Rewrite(data, {"header"}).failure, Failure::Busy);
    EXPECT_EQ(FileBytes(data), JoinLines({"header", "record"}));
    std::vector<std::string> lines;
    EXPECT_TRUE(ReadAllLines(data, lines).ok());
    holder.kill();
    EXPECT_TRUE(AppendLine(data, "appended").ok());
    EXPECT_EQ(FileBytes(data), JoinLines({"header", "record", "appended"}));
}

// Offsets and sizes beyond 4 GiB, in a sparse file that takes no room.
TEST(WindowsOffsets, BeyondFourGibibytes) {
    TempFolder folder;
    const std::string path = folder.file("big");
    const int fd = Fs().open(path, O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    constexpr off_t kSize = (off_t{5} << 30) + 3;
    ASSERT_EQ(Fs().ftruncate(fd, kSize), 0);
    FileInfo st;
    ASSERT_EQ(Fs().fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, kSize);
    char tail[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(Fs().pread(fd, tail, 4, kSize - 2), 2);
    EXPECT_EQ(tail[0], '\0');
    EXPECT_EQ(tail[2], 'x');
    EXPECT_EQ(Fs().close(fd), 0);
}

// Owner-only on Windows is an access list: this user alone, nothing taken
// from the folder. A new data file and its rewrite get it. (New folders are
// made with it too; Wine keeps no access list of a folder to check.)
struct Access {
    bool found = false;
    bool isProtected = false;
    std::vector<std::pair<std::wstring, DWORD>> allowed;  // SID as text, mask
    int denied = 0;
};

Access AccessOf(const std::string& path) {
    Access access;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    std::wstring wide = Wide(Backslashed(path));
    if (GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return access;
    access.found = dacl != nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    access.isProtected = control & SE_DACL_PROTECTED;
    for (DWORD n = 0; dacl && n < dacl->AceCount; ++n) {
        void* ace = nullptr;
        if (!GetAce(dacl, n, &ace)) continue;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            LPWSTR text = nullptr;
            ConvertSidToStringSidW(reinterpret_cast<PSID>(&allowed->SidStart), &text);
            access.allowed.emplace_back(text ? text : L"?", allowed->Mask);
            LocalFree(text);
        } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
            ++access.denied;
        }
    }
    LocalFree(descriptor);
    return access;
}

std::wstring ThisUser() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    LPWSTR text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text);
    std::wstring sid = text ? text : L"";
    LocalFree(text);
    return sid;
}

// Nobody but this user and the system itself is allowed in.
bool OnlyThisUser(const Access& access, const std::wstring& user) {
    if (!access.found || access.allowed.empty()) return false;
    for (const auto& [sid, mask] : access.allowed)
        if (sid != user && sid != L"S-1-5-18") return false;
    return true;
}

TEST(WindowsAccess, OwnerOnlyIsThisUserAlone) {
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    ASSERT_TRUE(CreateDataFile(data, {"header"}).ok());
    const std::string plain = folder.file("plain.txt");
    WriteBytes(plain, "x");
    const std::wstring user = ThisUser();
    ASSERT_FALSE(user.empty());
    EXPECT_TRUE(OnlyThisUser(AccessOf(data), user));
    EXPECT_EQ(AccessOf(data).denied, 0);
    ASSERT_TRUE(Rewrite(data, {"header", "new"}).ok());
    EXPECT_TRUE(OnlyThisUser(AccessOf(data), user));
    // The journal beside it and the lock file too.
    {
        const ScopedMachineId machine("0123456789abcdef");
        ASSERT_TRUE(WriteJournalEvents(data, {{NowMs(), JournalOp::Added, 42, 0}}).ok());
        EXPECT_TRUE(OnlyThisUser(AccessOf(JournalPath(data, "0123456789abcdef")), user));
    }
    EXPECT_TRUE(OnlyThisUser(AccessOf(LockPath(data)), user));
    // A file made without owner-only lets others in, as the folder says.
    EXPECT_FALSE(OnlyThisUser(AccessOf(plain), user));
}

bool AllowsEveryone(const Access& access) {
    return std::any_of(access.allowed.begin(), access.allowed.end(),
                       [](const auto& entry) { return entry.first == L"S-1-1-0" && (entry.second & FILE_WRITE_DATA); });
}

// Who else may write is in the access list: an owner-only file in an
// owner-only folder is no one else's, and everyone's write on either is
// told as the file's or the folder's exposure. Windows keeps no sticky bit.
TEST(WindowsAccess, OthersWriteIsExposure) {
    for (const bool onFolder : {false, true}) {
        SCOPED_TRACE(onFolder ? "folder" : "file");
        TempFolder temp;
        const std::string folder = temp.file("mine");
        ASSERT_EQ(Fs().mkdir(folder, 0700), 0);
        const std::string data = folder + "/Custa.dla";
        ASSERT_TRUE(CreateDataFile(data, {"header"}).ok());
        EXPECT_FALSE(ExposureOf(data).any());
        const std::string opened = onFolder ? folder : data;
        ASSERT_TRUE(LetEveryoneWrite(opened));
        ASSERT_TRUE(AllowsEveryone(AccessOf(opened))) << "the access list set is not the one read back";
        const Exposure exposure = ExposureOf(data);
        EXPECT_EQ(exposure.file, onFolder ? "" : ResolvedPath(data));
        EXPECT_EQ(exposure.folder, onFolder ? folder : "");
        EXPECT_FALSE(exposure.addOnly);
    }
}

}  // namespace
}  // namespace arcavo
