/*
 * Carries out the storage layer's file operations with POSIX and Linux calls, leaving the result
 * in the return value and the reason for a failure in errno. Calls that a signal may interrupt go
 * through RetryOnSignal, so callers need not handle EINTR from them. Reads and writes may still
 * return short counts, which are passed on as they are. Results of unknown length, such as link
 * targets and attributes, are fetched in loops that try again with a larger buffer.
 */
#include "storage/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>

#include <utility>

namespace arcavo {

namespace {
template <typename Call>
auto RetryOnSignal(Call call) {
    decltype(call()) result;
    // errno is looked at only after -1, since a successful call may leave an old value in it.
    do result = call();
    while (result == -1 && errno == EINTR);
    return result;
}
}  // namespace

int FileSystem::open(const std::string& path, int flags, mode_t mode) {
    // O_CLOEXEC keeps the descriptor out of programs this process starts; an inherited copy would
    // also keep a lock from tryLock alive.
    return RetryOnSignal([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
}
ssize_t FileSystem::read(int fd, void* buffer, std::size_t size) {
    return RetryOnSignal([&] { return ::read(fd, buffer, size); });
}
ssize_t FileSystem::pread(int fd, void* buffer, std::size_t size, off_t offset) {
    return RetryOnSignal([&] { return ::pread(fd, buffer, size, offset); });
}
ssize_t FileSystem::write(int fd, const void* buffer, std::size_t size) {
    return RetryOnSignal([&] { return ::write(fd, buffer, size); });
}
int FileSystem::fsync(int fd) {
    return RetryOnSignal([&] { return ::fsync(fd); });
}
// Not retried: on Linux the descriptor is gone even after EINTR, and its number may already belong
// to a file another thread opened.
int FileSystem::close(int fd) { return ::close(fd); }
int FileSystem::ftruncate(int fd, off_t length) {
    return RetryOnSignal([&] { return ::ftruncate(fd, length); });
}
int FileSystem::renameNoReplace(const std::string& from, const std::string& to) {
    // The kernel checks the target and renames in one step, so no other program can create the
    // target in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without RENAME_NOREPLACE: a hard link refuses an existing
    // target just the same, then the old name goes.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    // Linking comes before unlinking, so the file is never without a name; for a moment it has
    // both.
    return ::unlink(from.c_str());
}
int FileSystem::rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()); }
int FileSystem::link(const std::string& from, const std::string& to) { return ::link(from.c_str(), to.c_str()); }
int FileSystem::unlink(const std::string& path) { return ::unlink(path.c_str()); }
int FileSystem::stat(const std::string& path, FileInfo* st) { return ::stat(path.c_str(), st); }
int FileSystem::fstat(int fd, FileInfo* st) { return ::fstat(fd, st); }
int FileSystem::clearNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    // F_SETFL sets the status flags as a whole, so the current ones are read first and only
    // O_NONBLOCK is taken out.
    return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}
int FileSystem::syncFolder(const std::string& folder) {
    // An empty folder, as left by a path without a separator, means the current one. Flushing a
    // folder puts its entries on disk, such as a name just created or renamed.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int result = ::fsync(fd);
    ::close(fd);
    return result;
}
int FileSystem::mkdir(const std::string& path, mode_t mode) { return ::mkdir(path.c_str(), mode); }
int FileSystem::listFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return -1;
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
        errno = 0;
    }
    // Kept before closedir, which may change errno.
    const int error = errno;
    ::closedir(dir);
    if (error == 0) return 0;
    // A failed listing hands back no names rather than some of them.
    names.clear();
    errno = error;
    return -1;
}

int FileSystem::lstat(const std::string& path, FileInfo* st) { return ::lstat(path.c_str(), st); }
int FileSystem::readLink(const std::string& path, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t got = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (got < 0) return -1;
        // readlink cuts a long target without saying so, and a full buffer may mean a cut. A
        // target of 300 bytes fills the first 256, then fits in 512.
        if (static_cast<std::size_t>(got) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(got));
            target = std::move(buffer);
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}
int FileSystem::fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int FileSystem::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileSystem::tryLock(int fd) {
    // The zeroed fields matter: a length of 0 reaches to the end of the file however far it grows,
    // and OFD locks require l_pid to be 0.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return RetryOnSignal([&] { return ::fcntl(fd, F_OFD_SETLK, &whole); });
}

int FileSystem::listAttributes(int fd, std::vector<std::string>& names) {
    names.clear();
    std::string buffer;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP ? 0 : -1;
        // Given a size of 0, flistxattr only reports the size needed, so an empty list ends here.
        if (size == 0) return 0;
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, buffer.data(), buffer.size());
        if (got >= 0) {
            // The list may have shrunk since its size was asked.
            buffer.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return -1;  // ERANGE: the list grew meanwhile
    }
    // The names lie end to end, each closed by a zero byte: in "user.a\0user.b\0" the first is cut
    // at 6 and the next starts at 7.
    for (std::size_t start = 0; start < buffer.size();) {
        const std::size_t end = buffer.find('\0', start);
        const std::size_t stop = end == std::string::npos ? buffer.size() : end;
        if (stop > start) names.push_back(buffer.substr(start, stop - start));
        start = stop + 1;
    }
    return 0;
}
int FileSystem::getAttribute(int fd, const std::string& name, std::string& value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return -1;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE) return -1;  // ERANGE: the value grew meanwhile
    }
}
int FileSystem::setAttribute(int fd, const std::string& name, const std::string& value) {
    return ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0);
}
int FileSystem::removeAttribute(int fd, const std::string& name) { return ::fremovexattr(fd, name.c_str()); }

long FileSystem::processId() { return ::getpid(); }
// Signal 0 delivers nothing and only checks the target. EPERM means that the process exists but
// belongs to another user, so only ESRCH counts as gone.
bool FileSystem::processRuns(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }
uid_t FileSystem::userId() { return ::geteuid(); }
int FileSystem::adviseLargePages(void* buffer, std::size_t size) {
#ifdef MADV_HUGEPAGE
    // The advice takes whole pages: those inside the buffer.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(buffer);
    // The start is rounded up and the end down. With 4096-byte pages, a buffer of 10000 bytes at
    // 5000 gives 8192 to 12288, one whole page.
    const std::uintptr_t first = (start + page - 1) / page * page, end = (start + size) / page * page;
    // A buffer that holds no whole page ends here; the unsigned end - first could otherwise wrap
    // to a huge length.
    if (end <= first) return 0;
    return ::madvise(static_cast<char*>(buffer) + (first - start), end - first, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)size;
    return 0;
#endif
}

bool IsAbsolutePath(std::string_view path) { return path.starts_with('/'); }

}  // namespace arcavo
