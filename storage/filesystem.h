// The file operations the storage layer performs, behind one seam so that a
// test can make any single operation fail. Production code uses the POSIX
// calls, or on Windows the Win32 ones (filesystem_win32.cpp) with the same
// meaning; every function returns -1 and sets errno on failure, as they do.
// Paths are UTF-8.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "storage/posix_win32.h"
#endif

namespace arcavo {

#ifdef _WIN32
// The path separators: Windows takes both.
inline constexpr std::string_view kSeparators = "/\\";
#else
using FileInfo = struct ::stat;
inline constexpr std::string_view kSeparators = "/";
#endif

// Where the last folder separator of `path` is, or npos.
inline std::string::size_type LastSeparator(std::string_view path) { return path.find_last_of(kSeparators); }
inline bool EndsWithSeparator(std::string_view path) {
    return !path.empty() && kSeparators.find(path.back()) != std::string_view::npos;
}
// True for a path that does not start from the current folder.
bool IsAbsolutePath(std::string_view path);

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual int open(const std::string& path, int flags, mode_t mode);
    virtual ssize_t read(int fd, void* buffer, std::size_t size);
    virtual ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset);
    virtual ssize_t write(int fd, const void* buffer, std::size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int ftruncate(int fd, off_t length);
    // Renames without replacing an existing target (fails with EEXIST).
    virtual int renameNoReplace(const std::string& from, const std::string& to);
    // Renames over an existing target, atomically. Where an open file cannot
    // be replaced (Windows, unless the volume replaces as POSIX does), this
    // process's locked opens of the target are closed first, since the lock
    // is to end with the file it was on; every call on them but close then
    // fails with EBADF. Another program's open of it is waited for briefly,
    // then the rename fails with EBUSY.
    virtual int rename(const std::string& from, const std::string& to);
    virtual int link(const std::string& from, const std::string& to);
    // Frees the name at once, even while the file is still open elsewhere.
    virtual int unlink(const std::string& path);
    virtual int stat(const std::string& path, FileInfo* st);
    virtual int fstat(int fd, FileInfo* st);
    // Makes reads on a file opened with O_NONBLOCK wait again.
    virtual int clearNonBlocking(int fd);
    virtual int syncFolder(const std::string& folder);
    // Does not follow a symbolic link: describes the link itself.
    virtual int lstat(const std::string& path, FileInfo* st);
    // The target a symbolic link names; fails with EINVAL for anything else.
    virtual int readLink(const std::string& path, std::string& target);
    virtual int fchown(int fd, uid_t owner, gid_t group);
    virtual int fchmod(int fd, mode_t mode);
    // Takes a write lock on the whole open file without waiting; fails with
    // EAGAIN while another open of the file holds it. The lock belongs to the
    // open file, not the process, and ends when it is closed or the process dies.
    virtual int tryLock(int fd);
    virtual int mkdir(const std::string& path, mode_t mode);
    // The names in a folder, without "." and "..".
    virtual int listFolder(const std::string& folder, std::vector<std::string>& names);
    // The extended attributes of an open file (access lists among them, which
    // some systems keep as attributes): their names, one's value, setting one
    // (made or replaced), removing one. A file system that keeps no
    // attributes lists none; getting or removing one that is not there fails
    // with ENODATA.
    virtual int listAttributes(int fd, std::vector<std::string>& names);
    virtual int getAttribute(int fd, const std::string& name, std::string& value);
    virtual int setAttribute(int fd, const std::string& name, const std::string& value);
    virtual int removeAttribute(int fd, const std::string& name);
    // This process's id, and whether the process with id `pid` still runs
    // (true as well when the system cannot tell).
    virtual long processId();
    virtual bool processRuns(long pid);
    // The user this process runs as, compared with the owner of a file.
    virtual uid_t userId();
    // Asks for large memory pages under a buffer about to be filled whole
    // (a file read into memory): one fault for each 2 MiB instead of each
    // 4 KiB. Only advice: a system without them changes nothing.
    virtual int adviseLargePages(void* buffer, std::size_t size);
};

// The file system in use; tests swap it with ScopedFileSystem.
FileSystem& Fs();

class ScopedFileSystem {
public:
    explicit ScopedFileSystem(FileSystem& replacement);
    ~ScopedFileSystem();
    ScopedFileSystem(const ScopedFileSystem&) = delete;
    ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

private:
    FileSystem* previous_;
};

}  // namespace arcavo
