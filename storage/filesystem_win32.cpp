// The file-system seam on Windows, through Win32 alone: the C runtime's
// calls open in text mode, share nothing, refuse to replace on rename, and
// give no file identity. Paths arrive as UTF-8 and reach the system as
// UTF-16. Every handle shares reading, writing and deleting, so that a
// reader never stops a rewrite and the other way round.
#include <windows.h>
// after windows.h
#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "storage/filesystem.h"

#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

namespace arcavo {

namespace {

// Windows' answers as errno values, so that the rest of the storage layer
// and its Italian wordings stay as they are.
int ErrnoFrom(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DELETE_PENDING: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANNOT_MAKE: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
    case ERROR_USER_MAPPED_FILE: return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_DISK_QUOTA_EXCEEDED: return EDQUOT;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return ENOTSUP;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST: return ENODEV;
    case ERROR_SEM_TIMEOUT: return ETIMEDOUT;
    case ERROR_FILE_INVALID: return ESTALE;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE: return EIO;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    default: return EIO;
    }
}

int Failed(DWORD error = GetLastError()) {
    errno = ErrnoFrom(error);
    return -1;
}

int FailedWith(int error) {
    errno = error;
    return -1;
}

// UTF-8 to UTF-16 with Windows' separator; nothing for bytes that are no UTF-8.
std::optional<std::wstring> Wide(const std::string& path) {
    if (path.empty()) return std::wstring();
    const int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), wide.data(), size);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

std::string Narrow(const wchar_t* name) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, -1, narrow.data(), size, nullptr, nullptr);
    narrow.pop_back();
    return narrow;
}

// The names Windows gives to devices in every folder, with any extension and
// in any letter case: "NUL.bmp" is the null device, not a file.
bool NamesDevice(const std::string& path) {
    const auto slash = LastSeparator(path);
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (const auto colon = name.find(':'); colon != std::string::npos && slash == std::string::npos)
        name = name.substr(colon + 1);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" || name == "CONOUT$")
        return true;
    if (!name.starts_with("COM") && !name.starts_with("LPT")) return false;
    const std::string number = name.substr(3);
    // The superscript digits count as well: "COM¹" is a port too.
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\u00b9" || number == "\u00b2" ||
           number == "\u00b3";
}

// The open files, by the number the seam hands out. A reserved device name
// gets an entry with no handle: the device itself is never opened (a serial
// port's open may wait without end), and the entry says what it is.
struct OpenFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool append = false;
    bool device = false;
    bool locked = false;    // holds the seam's write lock
    bool detached = false;  // closed by the replacement of its file
    // The volume's serial number, read at the open: Wine reports none for a
    // handle whose file was renamed since, and an open file stays on its volume.
    std::uint64_t volume = 0;
};

bool SameIdentity(HANDLE handle, DWORD volume, DWORD high, DWORD low) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(handle, &info) && info.dwVolumeSerialNumber == volume &&
           info.nFileIndexHigh == high && info.nFileIndexLow == low;
}

class Table {
public:
    int add(const OpenFile& file) {
        std::lock_guard guard(mutex_);
        const auto free = std::find_if(files_.begin(), files_.end(), [](const auto& f) { return !f; });
        if (free != files_.end()) {
            *free = file;
            return static_cast<int>(free - files_.begin());
        }
        files_.push_back(file);
        return static_cast<int>(files_.size() - 1);
    }
    std::optional<OpenFile> find(int fd) {
        std::lock_guard guard(mutex_);
        if (fd < 0 || static_cast<std::size_t>(fd) >= files_.size()) return std::nullopt;
        return files_[static_cast<std::size_t>(fd)];
    }
    std::optional<OpenFile> remove(int fd) {
        std::lock_guard guard(mutex_);
        if (fd < 0 || static_cast<std::size_t>(fd) >= files_.size()) return std::nullopt;
        return std::exchange(files_[static_cast<std::size_t>(fd)], std::nullopt);
    }
    void markLocked(int fd) {
        std::lock_guard guard(mutex_);
        if (fd >= 0 && static_cast<std::size_t>(fd) < files_.size() && files_[static_cast<std::size_t>(fd)])
            files_[static_cast<std::size_t>(fd)]->locked = true;
    }
    // Closes this process's locked opens of the file that `info` describes.
    // Windows replaces no file that is open anywhere, and a lock on the file
    // being replaced is to end with it: on POSIX the next writer finds it on
    // a file that no longer has the name.
    void detachLocked(const BY_HANDLE_FILE_INFORMATION& info) {
        std::lock_guard guard(mutex_);
        for (auto& file : files_) {
            if (!file || !file->locked || file->detached ||
                !SameIdentity(file->handle, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow))
                continue;
            CloseHandle(file->handle);
            file->handle = INVALID_HANDLE_VALUE;
            file->detached = true;
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::optional<OpenFile>> files_;
};

Table& Files() {
    static Table table;
    return table;
}

// The handle behind `fd`, or nothing (errno set) for an unknown number or a
// device that was never opened.
std::optional<OpenFile> Handle(int fd) {
    const auto file = Files().find(fd);
    if (!file || file->detached) {
        errno = EBADF;
        return std::nullopt;
    }
    if (file->device) {
        errno = ENXIO;
        return std::nullopt;
    }
    return file;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

timespec TimeFrom(const FILETIME& time) {
    // 100-nanosecond steps since 1601, to nanoseconds since 1970.
    const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    constexpr std::uint64_t kEpoch = 116444736000000000ULL;
    const std::uint64_t since = ticks > kEpoch ? ticks - kEpoch : 0;
    return {static_cast<time_t>(since / 10000000ULL), static_cast<long>((since % 10000000ULL) * 100)};
}

// This process's user, asked of the system once.
PSID ThisUser() {
    static const std::vector<unsigned char> user = [] {
        std::vector<unsigned char> bytes;
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return bytes;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        bytes.resize(size);
        if (size == 0 || !GetTokenInformation(token, TokenUser, bytes.data(), size, &size)) bytes.clear();
        CloseHandle(token);
        return bytes;
    }();
    return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
}

// The system's own account and the administrators' group, made once.
bool IsSystemOrAdministrators(PSID sid) {
    struct Known {
        explicit Known(WELL_KNOWN_SID_TYPE type) {
            DWORD size = sizeof bytes;
            made = CreateWellKnownSid(type, nullptr, bytes, &size);
        }
        bool is(PSID sid) { return made && EqualSid(sid, bytes); }
        unsigned char bytes[SECURITY_MAX_SID_SIZE]{};
        bool made = false;
    };
    static Known system(WinLocalSystemSid), administrators(WinBuiltinAdministratorsSid);
    return system.is(sid) || administrators.is(sid);
}

// Whether the access list lets anyone but this user, the system and the
// administrators change, replace or remove the file, or add, rename and
// remove names in the folder. Windows has no mode bits for it: the answer
// is told as group and others' write, as POSIX would. An open without the
// right to read the list cannot tell, and says nothing.
bool OthersMayWrite(HANDLE handle) {
    constexpr DWORD kWriteLike = FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER |
                                 FILE_DELETE_CHILD | GENERIC_WRITE | GENERIC_ALL;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    // No access list at all lets everyone in.
    bool others = dacl == nullptr;
    const PSID user = ThisUser();
    for (DWORD n = 0; !others && dacl && n < dacl->AceCount; ++n) {
        void* ace = nullptr;
        if (!GetAce(dacl, n, &ace)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        // Denials are not weighed: a warning too many costs less than one missed.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) continue;
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        if (!(allowed->Mask & kWriteLike)) continue;
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        others = !(user && EqualSid(sid, user)) && !IsSystemOrAdministrators(sid);
    }
    LocalFree(descriptor);
    return others;
}

// Windows keeps no mode bits: a file is the owner's to read and write unless
// marked read-only, and others' write comes from the access list. Owner and
// group are this process's user.
int Describe(HANDLE handle, FileInfo* st, bool describeLink) {
    *st = FileInfo{};
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_CHAR) {
        st->st_mode = S_IFCHR | S_IRUSR | S_IWUSR;
        st->st_nlink = 1;
        return 0;
    }
    if (type == FILE_TYPE_PIPE) {
        st->st_mode = S_IFIFO | S_IRUSR | S_IWUSR;
        st->st_nlink = 1;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return Failed();
    st->st_dev = info.dwVolumeSerialNumber;
    st->st_ino = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    st->st_nlink = info.nNumberOfLinks;
    st->st_size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    st->st_mtim = TimeFrom(info.ftLastWriteTime);
    const bool readOnly = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
    if (describeLink && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
            (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT)) {
            st->st_mode = S_IFLNK | S_IRUSR | S_IWUSR;
            return 0;
        }
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        st->st_mode = S_IFDIR | S_IRUSR | S_IWUSR | S_IXUSR;
    else
        st->st_mode = S_IFREG | S_IRUSR | (readOnly ? 0 : S_IWUSR);
    if (OthersMayWrite(handle)) st->st_mode |= S_IWGRP | S_IWOTH;
    return 0;
}

int DescribePath(const std::string& path, FileInfo* st, bool describeLink) {
    if (NamesDevice(path)) {
        *st = FileInfo{};
        st->st_mode = S_IFCHR | S_IRUSR | S_IWUSR;
        st->st_nlink = 1;
        return 0;
    }
    const auto wide = Wide(path.empty() ? std::string(".") : path);
    if (!wide) return FailedWith(EINVAL);
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (describeLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    // Reading the access list as well, where this user may.
    HANDLE handle = CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                                flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        handle = CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Failed();
    const int result = Describe(handle, st, describeLink);
    const int error = errno;
    CloseHandle(handle);
    errno = error;
    return result;
}

// Another program that holds the file open without sharing deletion (a
// virus scanner, an indexer, a sync client) makes a replacement fail for a
// moment; it is tried again for this long.
constexpr auto kReplaceWait = std::chrono::milliseconds(400);

// The security of a new file or folder that the caller made owner-only (no
// bit for group or others): an access list with this user alone on it,
// protected from what the folder would pass on. Windows has no mode bits;
// this is how it says owner-only. Nothing when the user cannot be found:
// the new file then takes the folder's access list, as any other would.
class OwnerOnly {
public:
    explicit OwnerOnly(mode_t mode) {
        if (mode & 077) return;
        const PSID sid = ThisUser();
        if (!sid) return;
        acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
        auto* acl = reinterpret_cast<ACL*>(acl_.data());
        if (!InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
            !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, GENERIC_ALL, sid) ||
            !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
            !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            return;
        attributes_ = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), &descriptor_, FALSE};
        ready_ = true;
    }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;
    SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

private:
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};

bool HeldByAnother(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

// Access is denied for good, not for a moment: a read-only file, a folder.
std::optional<int> DeniedForGood(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
    if (attributes & FILE_ATTRIBUTE_READONLY) return EACCES;
    return std::nullopt;
}

// Tries `call` again while another program holds the file at `path`; still
// held when the time is up, the file is in use, and says so.
template <typename Call>
int WhileHeld(const std::wstring& path, Call call) {
    const auto deadline = std::chrono::steady_clock::now() + kReplaceWait;
    for (;;) {
        if (call()) return 0;
        const DWORD error = GetLastError();
        if (!HeldByAnother(error)) return Failed(error);
        if (const auto denied = DeniedForGood(path)) return FailedWith(*denied);
        if (std::chrono::steady_clock::now() >= deadline) return FailedWith(EBUSY);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// FileDispositionInfoEx and FileRenameInfoEx (Windows 10), which this
// compiler's headers name only for later versions than the one built for.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Opens a name to move or delete it: the name itself, not where a link leads.
HANDLE OpenToMove(const std::wstring& path) {
    return CreateFileW(path.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool RenameHandle(HANDLE handle, const std::wstring& to, FILE_INFO_BY_HANDLE_CLASS kind, DWORD flags) {
    const std::size_t nameBytes = to.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    FILE_RENAME_INFO info{};
    info.Flags = flags;
    info.RootDirectory = nullptr;
    info.FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(buffer.data(), &info, offsetof(FILE_RENAME_INFO, FileName));
    std::memcpy(buffer.data() + offsetof(FILE_RENAME_INFO, FileName), to.data(), nameBytes);
    return SetFileInformationByHandle(handle, kind, buffer.data(), static_cast<DWORD>(buffer.size()));
}

// Replaces `to` as POSIX does: opens of the replaced file that share its
// deletion (every open of this seam does) keep it, and nothing waits for
// them. NTFS has this since Windows 10; elsewhere (FAT, network shares,
// Wine) it fails, and the error says nothing about the file.
DWORD ReplaceAsPosix(const std::wstring& from, const std::wstring& to) {
    HANDLE handle = OpenToMove(from);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError();
    const bool moved =
        RenameHandle(handle, to, kRenameInfoEx, FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS);
    const DWORD error = moved ? ERROR_SUCCESS : GetLastError();
    CloseHandle(handle);
    return error;
}

// What a file at a name is, to notice that it changed while a replacement
// waited for a reader.
struct Snapshot {
    bool exists = false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool operator==(const Snapshot& other) const {
        if (exists != other.exists) return false;
        if (!exists) return true;
        const auto& a = info;
        const auto& b = other.info;
        return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
               a.nFileIndexLow == b.nFileIndexLow && a.nFileSizeHigh == b.nFileSizeHigh &&
               a.nFileSizeLow == b.nFileSizeLow && a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime &&
               a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime;
    }
};

Snapshot SnapshotOf(const std::wstring& path) {
    Snapshot snapshot;
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return snapshot;
    snapshot.exists = GetFileInformationByHandle(handle, &snapshot.info);
    CloseHandle(handle);
    return snapshot;
}

// A name of its own in the file's folder, for a file whose deletion waits
// for the last program that has it open.
std::wstring AsideName(const std::wstring& path) {
    static std::atomic<unsigned> counter{0};
    const auto slash = path.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    return folder + L".arcavo-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L"-" +
           std::to_wstring(GetTickCount64()) + L".deleted";
}

// Deletes so that the name is free at once, as on POSIX, even while another
// program still has the file open: a next backup under the same name must
// not find it taken. With POSIX semantics where the system has them;
// elsewhere the file first moves to a name of its own beside, which goes
// with the last open of it.
bool DeleteName(const std::wstring& path) {
    HANDLE handle = OpenToMove(path);
    if (handle == INVALID_HANDLE_VALUE) return false;
    FILE_DISPOSITION_INFO_EX posix{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
    bool deleted = SetFileInformationByHandle(handle, kDispositionInfoEx, &posix, sizeof posix);
    if (!deleted) {
        const bool aside = RenameHandle(handle, AsideName(path), FileRenameInfo, 0);
        FILE_DISPOSITION_INFO classic{TRUE};
        deleted = SetFileInformationByHandle(handle, FileDispositionInfo, &classic, sizeof classic);
        const DWORD error = GetLastError();
        if (!deleted && aside) RenameHandle(handle, path, FileRenameInfo, 0);
        SetLastError(error);
    }
    const DWORD error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    return deleted;
}

}  // namespace

bool IsAbsolutePath(std::string_view path) {
    if (!path.empty() && kSeparators.find(path.front()) != std::string_view::npos) return true;
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           kSeparators.find(path[2]) != std::string_view::npos;
}

int FileSystem::open(const std::string& path, int flags, mode_t mode) {
    if (NamesDevice(path)) return Files().add(OpenFile{INVALID_HANDLE_VALUE, false, true});
    const auto wide = Wide(path);
    if (!wide) return FailedWith(EINVAL);
    const int access = flags & (O_RDONLY | O_WRONLY | O_RDWR);
    // Every open may describe its file: a handle for writing alone gets no
    // volume serial number from some file systems without it.
    const DWORD desired = FILE_READ_ATTRIBUTES | (access == O_WRONLY ? GENERIC_WRITE
                                                  : access == O_RDWR ? GENERIC_READ | GENERIC_WRITE
                                                                     : GENERIC_READ);
    const bool create = flags & O_CREAT;
    const bool truncate = flags & O_TRUNC;
    const DWORD disposition = create && (flags & O_EXCL) ? CREATE_NEW
                              : create && truncate       ? CREATE_ALWAYS
                              : create                   ? OPEN_ALWAYS
                              : truncate                 ? TRUNCATE_EXISTING
                                                         : OPEN_EXISTING;
    // A new file whose name starts with a dot is hidden, as it is elsewhere;
    // one made without the owner's write bit is read-only.
    const auto slash = LastSeparator(path);
    const bool dotName = path.compare(slash == std::string::npos ? 0 : slash + 1, 1, ".") == 0;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (create && dotName) attributes = FILE_ATTRIBUTE_HIDDEN;
    if (create && !(mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    // Folders open only to be described, as on POSIX.
    DWORD special = access == O_RDONLY ? FILE_FLAG_BACKUP_SEMANTICS : 0;
    if (flags & O_NOFOLLOW) special |= FILE_FLAG_OPEN_REPARSE_POINT;
    OwnerOnly security(create ? mode : 0777);
    HANDLE handle = CreateFileW(wide->c_str(), desired, kShareAll, security.attributes(), disposition,
                                attributes | special, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD existing = GetFileAttributesW(wide->c_str());
        if (error == ERROR_ACCESS_DENIED && existing != INVALID_FILE_ATTRIBUTES &&
            (existing & FILE_ATTRIBUTE_DIRECTORY))
            return FailedWith(EISDIR);
        return Failed(error);
    }
    if (flags & O_NOFOLLOW) {
        FileInfo st;
        if (Describe(handle, &st, true) == 0 && S_ISLNK(st.st_mode)) {
            CloseHandle(handle);
            return FailedWith(ELOOP);
        }
    }
    OpenFile file{handle, (flags & O_APPEND) != 0, false};
    if (BY_HANDLE_FILE_INFORMATION info{}; GetFileInformationByHandle(handle, &info))
        file.volume = info.dwVolumeSerialNumber;
    return Files().add(file);
}

ssize_t FileSystem::read(int fd, void* buffer, std::size_t size) {
    const auto file = Handle(fd);
    if (!file) return -1;
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(file->handle, buffer, want, &got, nullptr))
        return GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_BROKEN_PIPE ? 0 : Failed();
    return static_cast<ssize_t>(got);
}

// Reading at an offset moves a synchronous handle's position; it is put back.
ssize_t FileSystem::pread(int fd, void* buffer, std::size_t size, off_t offset) {
    const auto file = Handle(fd);
    if (!file) return -1;
    LARGE_INTEGER zero{}, position{};
    if (!SetFilePointerEx(file->handle, zero, &position, FILE_CURRENT)) return Failed();
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    const bool ok = ReadFile(file->handle, buffer, want, &got, &at);
    const DWORD error = GetLastError();
    SetFilePointerEx(file->handle, position, nullptr, FILE_BEGIN);
    if (!ok) return error == ERROR_HANDLE_EOF ? 0 : Failed(error);
    return static_cast<ssize_t>(got);
}

// Appending writes at the end as one step, whatever another program appended.
ssize_t FileSystem::write(int fd, const void* buffer, std::size_t size) {
    const auto file = Handle(fd);
    if (!file) return -1;
    OVERLAPPED atEnd{};
    atEnd.Offset = atEnd.OffsetHigh = 0xffffffffu;
    DWORD written = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!WriteFile(file->handle, buffer, want, &written, file->append ? &atEnd : nullptr)) return Failed();
    return static_cast<ssize_t>(written);
}

int FileSystem::fsync(int fd) {
    const auto file = Handle(fd);
    if (!file) return -1;
    return FlushFileBuffers(file->handle) ? 0 : Failed();
}

int FileSystem::close(int fd) {
    const auto file = Files().remove(fd);
    if (!file) return FailedWith(EBADF);
    if (file->device || file->detached) return 0;
    return CloseHandle(file->handle) ? 0 : Failed();
}

int FileSystem::ftruncate(int fd, off_t length) {
    const auto file = Handle(fd);
    if (!file) return -1;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    return SetFileInformationByHandle(file->handle, FileEndOfFileInfo, &end, sizeof end) ? 0 : Failed();
}

int FileSystem::renameNoReplace(const std::string& from, const std::string& to) {
    const auto wideFrom = Wide(from), wideTo = Wide(to);
    if (!wideFrom || !wideTo) return FailedWith(EINVAL);
    if (NamesDevice(to)) return FailedWith(EEXIST);
    return MoveFileExW(wideFrom->c_str(), wideTo->c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : Failed();
}

int FileSystem::rename(const std::string& from, const std::string& to) {
    const auto wideFrom = Wide(from), wideTo = Wide(to);
    if (!wideFrom || !wideTo) return FailedWith(EINVAL);
    if (NamesDevice(to)) return FailedWith(EINVAL);
    // The classic replacement waits for every open of the file to close,
    // this process's own lock among them; that lock is closed first. The
    // file must then stay as it was while a reader is waited out: another
    // writer may have taken the lock on it meanwhile.
    std::optional<Snapshot> replaced;
    return WhileHeld(*wideTo, [&] {
        const DWORD error = ReplaceAsPosix(*wideFrom, *wideTo);
        if (error == ERROR_SUCCESS) return true;
        if (HeldByAnother(error)) {
            SetLastError(error);
            return false;
        }
        if (!replaced) {
            replaced = SnapshotOf(*wideTo);
            if (replaced->exists) Files().detachLocked(replaced->info);
        } else if (!(SnapshotOf(*wideTo) == *replaced)) {
            SetLastError(ERROR_FILE_INVALID);
            return false;
        }
        return MoveFileExW(wideFrom->c_str(), wideTo->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
}

int FileSystem::link(const std::string& from, const std::string& to) {
    const auto wideFrom = Wide(from), wideTo = Wide(to);
    if (!wideFrom || !wideTo) return FailedWith(EINVAL);
    if (NamesDevice(to)) return FailedWith(EEXIST);
    return CreateHardLinkW(wideTo->c_str(), wideFrom->c_str(), nullptr) ? 0 : Failed();
}

int FileSystem::unlink(const std::string& path) {
    if (NamesDevice(path)) return FailedWith(EACCES);
    const auto wide = Wide(path);
    if (!wide) return FailedWith(EINVAL);
    return WhileHeld(*wide, [&] { return DeleteName(*wide); });
}

int FileSystem::stat(const std::string& path, FileInfo* st) { return DescribePath(path, st, false); }

int FileSystem::fstat(int fd, FileInfo* st) {
    const auto file = Files().find(fd);
    if (!file || file->detached) return FailedWith(EBADF);
    if (file->device) {
        *st = FileInfo{};
        st->st_mode = S_IFCHR | S_IRUSR | S_IWUSR;
        st->st_nlink = 1;
        return 0;
    }
    const int result = Describe(file->handle, st, false);
    if (result == 0 && st->st_dev == 0) st->st_dev = file->volume;
    return result;
}

// Reads of a file never wait on Windows: there is nothing to clear.
int FileSystem::clearNonBlocking(int fd) { return Files().find(fd) ? 0 : FailedWith(EBADF); }

// A rename is on disk once MoveFileExW with MOVEFILE_WRITE_THROUGH returns;
// a folder needs no flush of its own, only to be there.
int FileSystem::syncFolder(const std::string& folder) {
    const auto wide = Wide(folder.empty() ? std::string(".") : folder);
    if (!wide) return FailedWith(EINVAL);
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Failed();
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : FailedWith(ENOTDIR);
}

int FileSystem::lstat(const std::string& path, FileInfo* st) { return DescribePath(path, st, true); }

// The storage layer follows links itself only to place its lock beside the
// real file; on Windows the system resolves them, so none is read here.
int FileSystem::readLink(const std::string&, std::string&) { return FailedWith(EINVAL); }

// Windows files have no POSIX owner: every file is described as this user's.
int FileSystem::fchown(int fd, uid_t owner, gid_t group) {
    if (!Files().find(fd)) return FailedWith(EBADF);
    return owner == userId() && group == userId() ? 0 : FailedWith(EPERM);
}

// The one mode bit Windows keeps: the owner's write, as the read-only mark.
int FileSystem::fchmod(int fd, mode_t mode) {
    const auto file = Handle(fd);
    if (!file) return -1;
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file->handle, FileBasicInfo, &basic, sizeof basic)) return Failed();
    const DWORD before = basic.FileAttributes;
    basic.FileAttributes =
        (mode & S_IWUSR) ? before & ~DWORD{FILE_ATTRIBUTE_READONLY} : before | FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (basic.FileAttributes == before) return 0;
    return SetFileInformationByHandle(file->handle, FileBasicInfo, &basic, sizeof basic) ? 0 : Failed();
}

// A byte far beyond any end of file is locked, not the content: Windows'
// locks are mandatory, and a lock over the content would stop every reader.
// Like an OFD lock it belongs to the handle and ends when the handle closes
// or the process dies.
int FileSystem::tryLock(int fd) {
    const auto file = Handle(fd);
    if (!file) return -1;
    OVERLAPPED at{};
    at.OffsetHigh = 0x40000000u;
    if (LockFileEx(file->handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        Files().markLocked(fd);
        return 0;
    }
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? FailedWith(EAGAIN) : Failed(error);
}

int FileSystem::mkdir(const std::string& path, mode_t mode) {
    const auto wide = Wide(path);
    if (!wide) return FailedWith(EINVAL);
    OwnerOnly security(mode);
    return CreateDirectoryW(wide->c_str(), security.attributes()) ? 0 : Failed();
}

int FileSystem::listFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    std::string pattern = folder.empty() ? std::string(".") : folder;
    if (!EndsWithSeparator(pattern)) pattern += '\\';
    const auto wide = Wide(pattern + "*");
    if (!wide) return FailedWith(EINVAL);
    WIN32_FIND_DATAW item{};
    HANDLE search = FindFirstFileW(wide->c_str(), &item);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : Failed();
    do {
        const std::string name = Narrow(item.cFileName);
        if (!name.empty() && name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &item));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error == ERROR_NO_MORE_FILES) return 0;
    names.clear();
    return Failed(error);
}

// NTFS keeps no extended attributes that a rewrite must carry over; the
// access list is the file's security descriptor, which is not one of them.
int FileSystem::listAttributes(int fd, std::vector<std::string>& names) {
    names.clear();
    return Files().find(fd) ? 0 : FailedWith(EBADF);
}
int FileSystem::getAttribute(int, const std::string&, std::string&) { return FailedWith(ENODATA); }
int FileSystem::setAttribute(int, const std::string&, const std::string&) { return FailedWith(ENOTSUP); }
int FileSystem::removeAttribute(int, const std::string&) { return FailedWith(ENODATA); }

long FileSystem::processId() { return static_cast<long>(GetCurrentProcessId()); }

bool FileSystem::processRuns(long pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
    DWORD code = 0;
    const bool runs = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

uid_t FileSystem::userId() { return 0; }

// Large pages need a privilege an ordinary user lacks: the advice is left.
int FileSystem::adviseLargePages(void*, std::size_t) { return 0; }

}  // namespace arcavo
