// On Windows, the POSIX names the storage layer speaks in, for the Win32
// implementation of the file-system seam (filesystem_win32.cpp) to fill in.
// The C runtime's own struct stat cannot serve: its inode number has 16 bits
// and is always 0, and its link count is always 1.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

// Flags of open() that the C runtime lacks; the seam gives them their POSIX
// meaning. Their bits are apart from every _O_ flag of the runtime.
#ifndef O_NONBLOCK
#define O_NONBLOCK 0x01000000
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0x02000000
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0x04000000
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0x08000000
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0x10000000
#endif

// The mode bits that Windows has no word for, with their POSIX values.
#ifndef S_IFLNK
#define S_IFLNK 0120000
#endif
#ifndef S_IFSOCK
#define S_IFSOCK 0140000
#endif
#ifndef S_ISLNK
#define S_ISLNK(m) (((m)&S_IFMT) == S_IFLNK)
#endif
#ifndef S_ISFIFO
#define S_ISFIFO(m) (((m)&S_IFMT) == S_IFIFO)
#endif
#ifndef S_ISCHR
#define S_ISCHR(m) (((m)&S_IFMT) == S_IFCHR)
#endif
#ifndef S_IRGRP
#define S_IRGRP 0040
#define S_IWGRP 0020
#define S_IXGRP 0010
#define S_IROTH 0004
#define S_IWOTH 0002
#define S_IXOTH 0001
#endif
#ifndef S_ISVTX
#define S_ISVTX 01000
#endif

// Error numbers the C runtime lacks, apart from all of its own.
#ifndef EDQUOT
#define EDQUOT 10122
#endif
#ifndef ESTALE
#define ESTALE 10116
#endif
#ifndef ELOOP
#define ELOOP 10114
#endif

namespace arcavo {

using uid_t = std::uint32_t;
using gid_t = std::uint32_t;

// What stat() tells, with the POSIX field names. st_dev is the volume's
// serial number and st_ino the file's 64-bit index on it: together they name
// one file, whatever path leads to it.
struct FileInfo {
    std::uint64_t st_dev = 0;
    std::uint64_t st_ino = 0;
    std::uint32_t st_mode = 0;
    std::uint32_t st_nlink = 0;
    uid_t st_uid = 0;
    gid_t st_gid = 0;
    std::int64_t st_size = 0;
    timespec st_mtim{};
};

}  // namespace arcavo
