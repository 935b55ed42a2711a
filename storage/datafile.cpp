#include "storage/datafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>

#include "storage/dataformat.h"
#include "storage/linebuffer.h"

#include "storage/filesystem.h"
#include "storage/journal.h"

namespace arcavo {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

Status Fail(Failure failure, int error = errno) { return Status{failure, error, false}; }

FileStamp StampFrom(const FileInfo& st) {
    return FileStamp{st.st_dev, st.st_ino, st.st_size,
                     static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

std::string FolderOf(const std::string& path) {
    const auto slash = LastSeparator(path);
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Leftovers of a writer that died are recognised by this pattern alone:
// "<data file>.tmp-<pid>-<hex>". The random part makes the name impossible to
// guess for another user who can create files in the folder.
constexpr std::string_view kFreshTag = ".tmp-";

std::string FreshName(const std::string& path) {
    static std::random_device random;  // the kernel's random source
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = path + std::string(kFreshTag) + std::to_string(Fs().processId()) + "-";
    for (int i = 0; i < 4; ++i) {
        unsigned bits = random();
        for (int nibble = 0; nibble < 4; ++nibble, bits >>= 4) name += kHex[bits & 0xf];
    }
    return name;
}

class FileCloser {
public:
    explicit FileCloser(int fd) : fd_(fd) {}
    ~FileCloser() {
        if (fd_ >= 0) Fs().close(fd_);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
    int release() { return std::exchange(fd_, -1); }
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) Fs().close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

Status WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = Fs().write(fd, data, size);
        if (written < 0) return Fail(Failure::Write);
        if (written == 0) return Fail(Failure::Write, ENOSPC);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

class FileSink final : public LineSink {
public:
    explicit FileSink(int fd) : fd_(fd) { buffer_.reserve(kBufferSize + 4096); }
    void add(std::string_view line) override {
        if (!status_.ok()) return;
        buffer_.append(line);
        buffer_.append("\r\n");
        if (buffer_.size() >= kBufferSize) flush();
    }
    Status finish() {
        flush();
        return status_;
    }

private:
    void flush() {
        if (status_.ok() && !buffer_.empty()) status_ = WriteAll(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    int fd_;
    std::string buffer_;
    Status status_;
};

// What a new file takes from the file it replaces.
using Attributes = std::map<std::string, std::string>;
struct Original {
    FileInfo st{};
    Attributes attributes;
};

// Every extended attribute of an open file, with its value.
Status ReadAttributes(int fd, Attributes& attributes) {
    attributes.clear();
    std::vector<std::string> names;
    if (Fs().listAttributes(fd, names) != 0) return Fail(Failure::Attributes);
    for (const auto& name : names) {
        std::string value;
        if (Fs().getAttribute(fd, name, value) == 0)
            attributes.emplace(name, std::move(value));
        else if (errno != ENODATA)  // ENODATA: removed since it was listed
            return Fail(Failure::Attributes);
    }
    return {};
}

// Reads what a new file is to take from the regular file at `path`, which
// must still be the one `st` describes.
Status DescribeOriginal(const std::string& path, const FileInfo& st, Original& original) {
    original.st = st;
    const int fd = Fs().open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) return Fail(errno == ENOENT ? Failure::Missing : Failure::Open);
    FileCloser closer(fd);
    FileInfo now{};
    if (Fs().fstat(fd, &now) != 0) return Fail(Failure::Open);
    if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) return Fail(Failure::Stale, 0);
    if (!S_ISREG(now.st_mode)) return Fail(Failure::NotAFile, 0);
    return ReadAttributes(fd, original.attributes);
}

// Gives a new file the owner, group and permission bits of the file it
// replaces, before it has a name anyone uses.
Status TakeOwnerAndMode(int fd, const FileInfo& like) {
    FileInfo mine{};
    if (Fs().fstat(fd, &mine) != 0) return Fail(Failure::Owner);
    if ((mine.st_uid != like.st_uid || mine.st_gid != like.st_gid) && Fs().fchown(fd, like.st_uid, like.st_gid) != 0)
        return Fail(Failure::Owner);
    // After fchown, which may clear bits, so that the mode is the old one.
    if ((mine.st_mode & 0777) != (like.st_mode & 0777) && Fs().fchmod(fd, like.st_mode & 0777) != 0)
        return Fail(Failure::Owner);
    return {};
}

// Gives a new file exactly the extended attributes of the file it replaces,
// after its mode: an access list set then keeps its mask, which a later
// chmod would overwrite with the group bits. An attribute the new file got
// on its own goes: an access list inherited from the folder's default one
// would open the file to users the old one kept out. A label that the
// system's security module gives every new file may stay.
Status TakeAttributes(int fd, const Attributes& wanted) {
    Attributes present;
    if (Status status = ReadAttributes(fd, present); !status.ok()) return status;
    for (const auto& [name, value] : present)
        if (!wanted.contains(name) && Fs().removeAttribute(fd, name) != 0 && errno != ENODATA &&
            !name.starts_with("security."))
            return Fail(Failure::Attributes);
    for (const auto& [name, value] : wanted) {
        const auto it = present.find(name);
        if ((it == present.end() || it->second != value) && Fs().setAttribute(fd, name, value) != 0)
            return Fail(Failure::Attributes);
    }
    return {};
}

// Makes a new file under a fresh name: owner-only, or with the owner, mode
// and attributes of `like`, the file it is to replace. On failure nothing is
// left behind.
Status MakeFreshFile(const std::string& path, std::string& freshPath, int& fd, const Original* like) {
    fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        freshPath = FreshName(path);
        fd = Fs().open(freshPath, O_WRONLY | O_CREAT | O_EXCL, kOwnerOnly);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Fail(Failure::Open);
    Status status = like ? TakeOwnerAndMode(fd, like->st) : Status{};
    if (status.ok() && like) status = TakeAttributes(fd, like->attributes);
    if (!status.ok()) {
        Fs().close(std::exchange(fd, -1));
        Fs().unlink(freshPath);
    }
    return status;
}

// Writes a new file under a fresh name, flushed to disk, and returns that
// name; on failure nothing is left behind.
Status WriteFreshFile(const std::string& path, const Producer& produce, std::string& freshPath,
                      const Original* like = nullptr) {
    int fd = -1;
    if (Status status = MakeFreshFile(path, freshPath, fd, like); !status.ok()) return status;
    FileCloser closer(fd);
    FileSink sink(fd);
    Status status = produce(sink);
    if (status.ok()) status = sink.finish();
    if (status.ok() && Fs().fsync(fd) != 0) status = Fail(Failure::Sync);
    if (status.ok() && Fs().close(closer.release()) != 0) status = Fail(Failure::Write);
    if (!status.ok()) Fs().unlink(freshPath);
    return status;
}

constexpr int kBackupNames = 100;  // the backup's name, then that name with 1 to 99

std::string BackupName(const std::string& backup, int attempt) {
    return attempt == 0 ? backup : backup + std::to_string(attempt);
}

// A file with more names than its own and the backups' (a rewrite cut short
// leaves the data file linked under the backup's name, or under the free
// name beside an older backup) would be parted from them.
bool HasOtherNames(const std::string& path, const FileInfo& st) {
    if (st.st_nlink <= 1) return false;
    const std::string backup = BackupPath(path);
    decltype(st.st_nlink) names = 1;
    for (int attempt = 0; attempt < kBackupNames && names < st.st_nlink; ++attempt) {
        FileInfo linked{};
        if (Fs().lstat(BackupName(backup, attempt), &linked) == 0 && linked.st_dev == st.st_dev &&
            linked.st_ino == st.st_ino)
            ++names;
    }
    return st.st_nlink > names;
}

std::string NameOf(const std::string& path) {
    const auto slash = LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The pid of a name "<data file>.tmp-<pid>-<hex>", or 0 for any other name.
pid_t LeftoverPid(std::string_view name, std::string_view dataName) {
    if (name.size() <= dataName.size() + kFreshTag.size() || name.substr(0, dataName.size()) != dataName ||
        name.substr(dataName.size(), kFreshTag.size()) != kFreshTag)
        return 0;
    name.remove_prefix(dataName.size() + kFreshTag.size());
    const auto dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == name.size()) return 0;
    pid_t pid = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    for (const char c : name.substr(dash + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
    return pid;
}

// Removes the temporary files that writers of this data file left when they
// died. Called with the lock held, so no writer that keeps to it is at work;
// the pid in the name must be gone as well, and the file must be a regular
// one of this user. Whatever fails here changes nothing the user relies on.
void RemoveLeftovers(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::string dataName = NameOf(path);
    std::vector<std::string> names;
    if (Fs().listFolder(folder, names) != 0) return;
    for (const auto& name : names) {
        const pid_t pid = LeftoverPid(name, dataName);
        if (pid <= 0 || pid == Fs().processId()) continue;
        if (Fs().processRuns(pid)) continue;
        const std::string leftover = (folder == "." ? std::string() : folder) + name;
        FileInfo st{};
        if (Fs().lstat(leftover, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != Fs().userId()) continue;
        Fs().unlink(leftover);
    }
}

// Links the current content under the backup's name. An older backup is
// never touched: a free name beside it is used instead.
std::string LinkBackup(const std::string& path, bool& keptOldBackup) {
    const std::string backup = BackupPath(path);
    for (int attempt = 0; attempt < kBackupNames; ++attempt) {
        std::string name = BackupName(backup, attempt);
        if (Fs().link(path, name) == 0) return name;
        if (errno != EEXIST) return {};  // no hard links here: the rename alone keeps the file whole
        keptOldBackup = true;
    }
    return {};
}

// True when the file's last line lacks its line end: a file cut short, or
// one whose lines end in LF alone, which the reader takes as one line.
// `bareCr`: the file ends in a CR without its LF, which would take a new
// line's leading LF as its own.
Status LacksLastLineEnd(int fd, off_t size, bool& lacks, bool& bareCr) {
    lacks = bareCr = false;
    if (size == 0) return {};
    char tail[2] = {};
    const off_t from = size >= 2 ? size - 2 : 0;
    const auto count = static_cast<std::size_t>(size - from);
    if (Fs().pread(fd, tail, count, from) != static_cast<ssize_t>(count)) return Fail(Failure::Read);
    const char last = tail[count - 1];
    lacks = last != '\r' && !(last == '\n' && count == 2 && tail[0] == '\r');
    bareCr = last == '\r';
    return {};
}

// Renaming asks only the folder's permission: a rewrite would replace a data
// file that the user made read-only. It wants a file the user may write.
Status CheckWritable(const std::string& path) {
    const int fd = Fs().open(path, O_WRONLY | O_NONBLOCK, 0);
    if (fd < 0) return Fail(errno == ENOENT ? Failure::Missing : Failure::Open);
    Fs().close(fd);
    return {};
}

// Gives a fresh file the data file's name, which must still be free.
Status TakeFreeName(const std::string& fresh, const std::string& path) {
    if (Fs().renameNoReplace(fresh, path) != 0) {
        const Status status = Fail(errno == EEXIST ? Failure::Exists : Failure::Rename);
        Fs().unlink(fresh);
        return status;
    }
    Fs().syncFolder(FolderOf(path));
    return {};
}

constexpr auto kLockWait = std::chrono::milliseconds(400);
using Clock = std::chrono::steady_clock;

bool SameFile(const FileInfo& a, const FileInfo& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A socket cannot be opened at all (ENXIO), nor a device without its
// driver: special files as a FIFO is, not a device that is away.
bool IsUnopenableSpecial(const std::string& path) {
    const int error = errno;
    FileInfo st{};
    const bool special = error == ENXIO && Fs().stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    errno = error;
    return special;
}

// Polled often: the lock is released between two changes of another
// program only briefly, and a slow poller would never see it free.
Status WaitForLock(int fd, bool wait, Clock::time_point deadline) {
    while (Fs().tryLock(fd) != 0) {
        if (errno != EAGAIN && errno != EACCES) return Fail(Failure::Open);
        if (!wait || Clock::now() >= deadline) return Fail(Failure::Busy, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return {};
}

// Gives the lock file the data file's owner, group and permission bits, so
// that whoever may write the data file may open its lock file too, whoever
// made it (root, a member of the file's group). Only its owner or root may;
// what cannot be given stays, and the lock on the data file holds anyway.
// A lock file is empty and has one name: anything else may be another
// file linked under its name, which must not change hands.
void MatchDataFile(int fd, const FileInfo& lockFile, const FileInfo& data) {
    const uid_t me = Fs().userId();
    if ((lockFile.st_uid != me && me != 0) || lockFile.st_nlink != 1 || lockFile.st_size != 0) return;
    if (me == 0 && lockFile.st_uid != data.st_uid)
        Fs().fchown(fd, data.st_uid, data.st_gid);
    else if (lockFile.st_gid != data.st_gid)
        Fs().fchown(fd, static_cast<uid_t>(-1), data.st_gid);
    // After fchown, which may clear bits. No execute bits: it is no program.
    // Its owner keeps reading and writing it, so that it can mend it again.
    const mode_t bits = (data.st_mode & 0666) | S_IRUSR | S_IWUSR;
    FileInfo now{};
    if (Fs().fstat(fd, &now) == 0 && (now.st_mode & 07777) != bits) Fs().fchmod(fd, bits);
}

// The folder cannot hold a lock file this user may open: a read-only folder
// or disk, another user's owner-only lock file.
bool NoLockFileHere(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Whether the open file begins with `header`, the first line of the store
// the writer logged into. Reads no more than that line and its end.
Status CheckStoreHeader(int fd, std::string_view header) {
    if (header.empty()) return {};
    std::string head(header.size() + 1, '\0');
    std::size_t filled = 0;
    while (filled < head.size()) {
        const ssize_t got = Fs().pread(fd, head.data() + filled, head.size() - filled, static_cast<off_t>(filled));
        if (got < 0) return Fail(Failure::Read);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    head.resize(filled);
    const bool same = head.starts_with(header) && (head.size() == header.size() || head[header.size()] == '\r');
    return same ? Status{} : Fail(Failure::OtherStore, 0);
}

// Opens a file to read it without waiting on whatever stands in its place,
// and only when it is a regular file. O_NONBLOCK lets the open of a FIFO
// return at once; a regular file then reads as it always does.
Status OpenForReading(const std::string& path, int& fd, FileInfo& st) {
    fd = Fs().open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) return IsUnopenableSpecial(path) ? Fail(Failure::NotAFile, 0) : Fail(Failure::Open);
    FileCloser closer(fd);
    if (Fs().fstat(fd, &st) != 0) return Fail(Failure::Read);
    if (S_ISDIR(st.st_mode)) return Fail(Failure::Open, EISDIR);
    if (!S_ISREG(st.st_mode)) return Fail(Failure::NotAFile, 0);
    if (Fs().clearNonBlocking(fd) != 0) return Fail(Failure::Read);
    closer.release();
    return {};
}

}  // namespace

WriteLock::WriteLock(WriteLock&& other) noexcept
    : lockFd_(std::exchange(other.lockFd_, -1)), dataFd_(std::exchange(other.dataFd_, -1)) {}

WriteLock& WriteLock::operator=(WriteLock&& other) noexcept {
    if (this != &other) {
        release();
        lockFd_ = std::exchange(other.lockFd_, -1);
        dataFd_ = std::exchange(other.dataFd_, -1);
    }
    return *this;
}

void WriteLock::release() {
    if (dataFd_ >= 0) Fs().close(std::exchange(dataFd_, -1));
    if (lockFd_ >= 0) Fs().close(std::exchange(lockFd_, -1));
}

class WriteLockTaker {
public:
    // Takes the lock file beside `target`, then the lock on `locked` (the
    // data file, or the backup that is to become it).
    static Status take(const std::string& target, const std::string& locked, WriteLock& lock, bool wait) {
        lock.release();
        const auto deadline = Clock::now() + kLockWait;
        FileInfo data{};
        const bool dataThere = Fs().stat(locked, &data) == 0 && S_ISREG(data.st_mode);
        if (Status status = takeLockFile(LockPath(target), dataThere ? &data : nullptr, lock, wait, deadline);
            !status.ok())
            return status;
        if (Status status = takeDataFile(locked, lock, wait, deadline); !status.ok()) {
            lock.release();
            return status;
        }
        return {};
    }
    // The data file's own lock, or -1 when there was no data file to lock.
    static int dataFd(const WriteLock& lock) { return lock.dataFd_; }
    // Moves the data file's lock onto a file that is about to take its name.
    static void moveDataLock(WriteLock& lock, int fd) {
        if (lock.dataFd_ >= 0) Fs().close(lock.dataFd_);
        lock.dataFd_ = fd;
    }

private:
    static Status takeLockFile(const std::string& path, const FileInfo* data, WriteLock& lock, bool wait,
                               Clock::time_point deadline) {
        for (;;) {
            // Never through a link, onto a FIFO or into a device someone put in its place.
            FileInfo named{};
            if (Fs().lstat(path, &named) == 0 && !S_ISREG(named.st_mode)) return Fail(Failure::LockFile, 0);
            const int fd = Fs().open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, kOwnerOnly);
            if (fd < 0) {
                if (NoLockFileHere(errno)) return {};
                if (errno == ELOOP || errno == EISDIR || errno == ENXIO) return Fail(Failure::LockFile, 0);
                return Fail(Failure::LockFile);
            }
            FileCloser closer(fd);
            FileInfo st{};
            if (Fs().fstat(fd, &st) != 0) return Fail(Failure::LockFile);
            if (!S_ISREG(st.st_mode)) return Fail(Failure::LockFile, 0);
            if (data) MatchDataFile(fd, st, *data);
            if (Status status = WaitForLock(fd, wait, deadline); !status.ok()) return status;
            // Removed or renamed over meanwhile: a lock on a file without
            // the name keeps out nobody who opens the name now.
            if (Fs().lstat(path, &named) == 0 && SameFile(named, st)) {
                lock.lockFd_ = closer.release();
                return {};
            }
            if (Clock::now() >= deadline) return Fail(Failure::Busy, 0);
        }
    }

    static Status takeDataFile(const std::string& path, WriteLock& lock, bool wait, Clock::time_point deadline) {
        for (;;) {
            // Nothing to lock: the writer itself finds the file missing or
            // not a regular one, or creates it under a name still free.
            FileInfo named{};
            if (Fs().stat(path, &named) != 0 || !S_ISREG(named.st_mode)) return {};
            const int fd = Fs().open(path, O_RDWR | O_NONBLOCK | O_NOCTTY, 0);
            if (fd < 0 && errno != ENOENT) return {};  // not this user's to write: the writer says so
            if (fd >= 0) {
                FileCloser closer(fd);
                FileInfo st{};
                if (Fs().fstat(fd, &st) != 0) return Fail(Failure::Open);
                if (!S_ISREG(st.st_mode)) return {};
                if (Status status = WaitForLock(fd, wait, deadline); !status.ok()) return status;
                // Replaced meanwhile (a rewrite, a sync client): the new file is the one to lock.
                if (Fs().stat(path, &named) == 0 && SameFile(named, st)) {
                    lock.dataFd_ = closer.release();
                    return {};
                }
            }
            if (Clock::now() >= deadline) return Fail(Failure::Busy, 0);
        }
    }
};

std::string ResolvedPath(const std::string& path) {
    std::string resolved = path;
    for (int hop = 0; hop < 40; ++hop) {
        FileInfo st{};
        std::string target;
        if (Fs().lstat(resolved, &st) != 0 || !S_ISLNK(st.st_mode) || Fs().readLink(resolved, target) != 0 ||
            target.empty())
            break;
        const auto slash = LastSeparator(resolved);
        resolved =
            IsAbsolutePath(target) || slash == std::string::npos ? target : resolved.substr(0, slash + 1) + target;
    }
    return resolved;
}

std::string LockPath(const std::string& dataPath) {
    const std::string resolved = ResolvedPath(dataPath);
    const auto slash = LastSeparator(resolved);
    const std::string folder = slash == std::string::npos ? std::string() : resolved.substr(0, slash + 1);
    return folder + "." + NameOf(resolved) + ".lock";
}

namespace {

// The file at the data file's name, `named`, must be the one locked (a
// writer that keeps to no lock may have replaced it) and must begin with
// `storeHeader`, read through the file itself, never the name again.
Status CheckLockedFile(const WriteLock& lock, const std::string& target, const FileInfo& named,
                       std::string_view storeHeader) {
    int fd = WriteLockTaker::dataFd(lock);
    FileInfo locked{};
    if (fd >= 0 && (Fs().fstat(fd, &locked) != 0 || !SameFile(locked, named))) return Fail(Failure::Stale, 0);
    if (storeHeader.empty()) return {};
    FileCloser own(-1);
    if (fd < 0) {
        if (Status status = OpenForReading(target, fd, locked); !status.ok()) return status;
        own.reset(fd);
        if (!SameFile(locked, named)) return Fail(Failure::Stale, 0);
    }
    return CheckStoreHeader(fd, storeHeader);
}

}  // namespace

Status TakeWriteLock(const std::string& dataPath, WriteLock& lock, bool wait) {
    const std::string target = ResolvedPath(dataPath);
    return WriteLockTaker::take(target, target, lock, wait);
}

Exposure ExposureOf(const std::string& dataPath) {
    Exposure exposure;
    const std::string resolved = ResolvedPath(dataPath);
    constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
    FileInfo st{};
    if (Fs().stat(resolved, &st) == 0 && (st.st_mode & kOthersWrite)) exposure.file = resolved;
    std::string folder = FolderOf(resolved);
    if (Fs().stat(folder, &st) == 0 && (st.st_mode & kOthersWrite)) {
        if (folder.size() > 1 && EndsWithSeparator(folder)) folder.pop_back();
        exposure.folder = folder;
        exposure.addOnly = st.st_mode & S_ISVTX;
    }
    return exposure;
}

std::optional<FileStamp> StampOf(const std::string& path) {
    FileInfo st{};
    if (Fs().stat(path, &st) != 0) return std::nullopt;
    return StampFrom(st);
}

std::string BackupPath(const std::string& dataPath) {
    return dataPath.substr(0, dataPath.size() >= 3 ? dataPath.size() - 3 : 0) + std::string(kBackupExtension);
}

Status ForEachLine(const std::string& path, const std::function<bool(std::string_view)>& line, FileStamp* stamp) {
    return ForEachLineInPlace(
        path, [&](std::span<char> text) { return line(std::string_view(text.data(), text.size())); }, stamp);
}

Status ForEachLineInPlace(const std::string& path, const std::function<bool(std::span<char>)>& line, FileStamp* stamp) {
    return ForEachLineAt(
        path, [&](std::span<char> text, std::uint64_t) { return line(text); }, stamp);
}

Status ForEachLineAt(const std::string& path, const std::function<bool(std::span<char>, std::uint64_t)>& line,
                     FileStamp* stamp) {
    FileInfo st{};
    int fd = -1;
    if (Status status = OpenForReading(path, fd, st); !status.ok()) return status;
    FileCloser closer(fd);
    if (stamp) *stamp = StampFrom(st);

    // A small file needs no more than its size (and one byte to see its end);
    // one whose size says nothing of its content (as in /proc) gets 64 KiB.
    const std::size_t bufferSize =
        std::min(kBufferSize, std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 64 << 10));
    std::unique_ptr<char[]> buffer(new char[bufferSize]);  // not zeroed: every byte used is read first
    // A line that runs over the end of a buffer. Its room grows by doubling,
    // but never past what is left of the file: one line as long as the file
    // then costs its size once, not nearly twice. (A vector's room is what is
    // asked for; a string's would double regardless.)
    std::vector<char> carry;
    std::size_t offset = 0;     // bytes read so far
    std::uint64_t carryAt = 0;  // where the line in `carry` starts
    const auto carryOn = [&](const char* from, const char* to) {
        const auto more = static_cast<std::size_t>(to - from);
        if (carry.size() + more > carry.capacity()) {
            const auto size = static_cast<std::size_t>(st.st_size);
            const std::size_t left = size > offset ? size - offset : 0;
            const std::size_t needed = carry.size() + more;
            carry.reserve(std::max(needed, std::min(2 * carry.capacity(), needed + left)));
        }
        carry.insert(carry.end(), from, to);
    };
    bool skipLf = false;
    // The first read is small: a reader that wants only the lines at the top
    // (the class lines, at start-up) is done before the rest is read.
    std::size_t toRead = std::min<std::size_t>(bufferSize, 64 << 10);
    for (;;) {
        const ssize_t got = Fs().read(fd, buffer.get(), toRead);
        toRead = bufferSize;
        if (got < 0) return Fail(Failure::Read);
        if (got == 0) break;
        const std::uint64_t base = offset;
        offset += static_cast<std::size_t>(got);
        char* p = buffer.get();
        const auto at = [&](const char* q) { return base + static_cast<std::uint64_t>(q - buffer.get()); };
        char* end = p + got;
        if (skipLf && *p == '\n') ++p;
        skipLf = false;
        while (p < end) {
            char* cr = static_cast<char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
            if (!cr) {
                if (carry.empty()) carryAt = at(p);
                carryOn(p, end);
                break;
            }
            std::span<char> text(p, static_cast<std::size_t>(cr - p));
            std::uint64_t start = at(p);
            if (!carry.empty()) {
                carryOn(p, cr);
                text = std::span<char>(carry);
                start = carryAt;
            }
            if (!line(text, start)) return {};
            carry.clear();
            p = cr + 1;
            if (p == end)
                skipLf = true;
            else if (*p == '\n')
                ++p;
        }
    }
    if (!carry.empty()) line(std::span<char>(carry), carryAt);
    return {};
}

Status ReadAllLines(const std::string& path, std::vector<std::string>& lines, FileStamp* stamp) {
    return ForEachLine(
        path,
        [&](std::string_view text) {
            lines.emplace_back(text);
            return true;
        },
        stamp);
}

Status ReadAllLines(const std::string& path, LineBuffer& lines, FileStamp* stamp) {
    lines.clear();
    FileInfo st{};
    int fd = -1;
    if (Status status = OpenForReading(path, fd, st); !status.ok()) return status;
    FileCloser closer(fd);
    if (stamp) *stamp = StampFrom(st);
    try {
        // Room for the file and a last line end; the file is read in pieces
        // that stay in the cache, and each is copied in with its LFs dropped.
        const std::span<char> room = lines.reserve(static_cast<std::size_t>(st.st_size) + 1);
        static_cast<void>(Fs().adviseLargePages(room.data(), room.size()));  // advice: the read goes on without it
        const std::size_t pieceSize = std::min(kBufferSize, std::max<std::size_t>(room.size(), 64 << 10));
        const auto piece = std::make_unique_for_overwrite<char[]>(pieceSize);
        for (;;) {
            const ssize_t got = Fs().read(fd, piece.get(), pieceSize);
            if (got < 0) {
                lines.clear();
                return Fail(Failure::Read);
            }
            if (got == 0) break;
            lines.appendFileBytes(std::string_view(piece.get(), static_cast<std::size_t>(got)));
        }
        lines.endFileBytes();
    } catch (const std::bad_alloc&) {
        lines.clear();
        return Fail(Failure::Read, ENOMEM);
    } catch (const std::length_error&) {
        lines.clear();
        return Fail(Failure::Read, ENOMEM);
    }
    return {};
}

std::optional<std::string> ReadFirstLine(const std::string& path) {
    std::optional<std::string> first;
    const Status read = ForEachLine(path, [&](std::string_view text) {
        first.emplace(text);
        return false;
    });
    if (!read.ok()) return std::nullopt;
    return first;
}

Status ReadLineAt(const std::string& path, const FileStamp& expected, std::uint64_t offset, std::string& line) {
    line.clear();
    FileInfo st{};
    int fd = -1;
    if (Status status = OpenForReading(path, fd, st); !status.ok()) return status;
    FileCloser closer(fd);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (StampFrom(st) != expected || offset > size) return Fail(Failure::Stale, 0);
    // Most lines are short: a page first, more only for a long one.
    std::size_t want = 4096;
    std::uint64_t at = offset;
    for (;;) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(want, size - at));
        if (chunk == 0) break;
        const std::size_t filled = line.size();
        line.resize(filled + chunk);
        const ssize_t got = Fs().pread(fd, line.data() + filled, chunk, static_cast<off_t>(at));
        if (got < 0) {
            line.clear();
            return Fail(Failure::Read);
        }
        line.resize(filled + static_cast<std::size_t>(got));
        if (got == 0) break;
        if (const auto cr = line.find('\r', filled); cr != std::string::npos) {
            line.resize(cr);
            break;
        }
        at += static_cast<std::uint64_t>(got);
        want = std::min<std::size_t>(want * 2, kBufferSize);
    }
    // Changed in place while it was read (no writer of ours does that): the
    // bytes may be half old, half new.
    FileInfo now{};
    if (Fs().fstat(fd, &now) != 0) {
        line.clear();
        return Fail(Failure::Read);
    }
    if (StampFrom(now) != expected) {
        line.clear();
        return Fail(Failure::Stale, 0);
    }
    return {};
}

Status CreateDataFile(const std::string& path, const std::vector<std::string>& lines) {
    const std::string target = ResolvedPath(path);
    // A folder that already holds the name gets no lock file either; the
    // rename below refuses a name taken in the meantime all the same.
    FileInfo st{};
    if (Fs().lstat(target, &st) == 0) return Fail(Failure::Exists, EEXIST);
    WriteLock lock;
    if (Status status = TakeWriteLock(target, lock); !status.ok()) return status;
    std::string fresh;
    Status status = WriteFreshFile(
        target,
        [&](LineSink& sink) {
            for (const auto& text : lines) sink.add(text);
            return Status{};
        },
        fresh);
    if (status.ok()) status = TakeFreeName(fresh, target);
    if (status.ok()) RemoveLeftovers(target);
    return status;
}

Status AppendLine(const std::string& path, std::string_view line, const std::function<bool()>& stillValid,
                  std::string_view storeHeader, WrittenChange* change) {
    const std::string target = ResolvedPath(path);
    WriteLock lock;
    if (Status status = TakeWriteLock(target, lock); !status.ok()) return status;
    const int fd = Fs().open(target, O_RDWR | O_APPEND, 0);
    if (fd < 0)
        return Fail(errno == ENOENT               ? Failure::Missing
                    : IsUnopenableSpecial(target) ? Failure::NotAFile
                                                  : Failure::Open);
    FileCloser closer(fd);
    FileInfo st{};
    if (Fs().fstat(fd, &st) != 0) return Fail(Failure::Open);
    if (!S_ISREG(st.st_mode)) return Fail(Failure::NotAFile, 0);
    if (Status status = CheckLockedFile(lock, target, st, storeHeader); !status.ok()) return status;
    if (stillValid && !stillValid()) return Fail(Failure::Stale, 0);
    // The path must still name the file being written: a line appended to a
    // file another writer has just replaced would be lost with it.
    const auto stillNamed = [&] {
        FileInfo now{};
        return Fs().stat(target, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
    };
    if (!stillNamed()) return Fail(Failure::Stale, 0);
    // The new line must start a line of its own, not run on from the last one.
    bool lacksLineEnd = false, bareCr = false;
    if (Status status = LacksLastLineEnd(fd, st.st_size, lacksLineEnd, bareCr); !status.ok()) return status;
    std::string text = lacksLineEnd ? "\r\n" : bareCr && line.starts_with('\n') ? "\n" : "";
    text += line;
    text += "\r\n";
    Status status = WriteAll(fd, text.data(), text.size());
    if (status.ok() && Fs().fsync(fd) != 0) status = Fail(Failure::Sync);
    if (status.ok() && !stillNamed()) status = Fail(Failure::Stale, 0);
    if (!status.ok()) {
        // Take back whatever part of the line got in, so that no partial line stays.
        const int error = status.error;
        Fs().ftruncate(fd, st.st_size);
        Fs().fsync(fd);
        status.error = error;
        return status;
    }
    if (change) {
        *change = WrittenChange{};
        change->before = StampFrom(st);
        change->offset = static_cast<std::uint64_t>(st.st_size) + text.size() - line.size() - 2;
        if (FileInfo now{}; Fs().fstat(fd, &now) == 0) change->after = StampFrom(now);
    }
    // The line is on disk once flushed; a failing close cannot take it back,
    // and reporting it would make the user save the record twice.
    Fs().close(closer.release());
    JournalAppend(target, line);
    RemoveLeftovers(target);
    return status;
}

Status RewriteFromOldAt(const std::string& path, const ReworkerAt& rework, const FileStamp* expected,
                        std::string_view storeHeader, WrittenChange* change) {
    const std::string target = ResolvedPath(path);
    WriteLock lock;
    if (Status status = TakeWriteLock(target, lock); !status.ok()) return status;
    FileInfo old{};
    if (Fs().stat(target, &old) != 0) return Fail(Failure::Missing, ENOENT);
    if (Status status = CheckLockedFile(lock, target, old, storeHeader); !status.ok()) return status;
    const FileStamp before = StampFrom(old);
    if (expected && *expected != before) return Fail(Failure::Stale, 0);
    if (Status status = CheckWritable(target); !status.ok()) return status;
    if (HasOtherNames(target, old)) return Fail(Failure::Linked, 0);
    Original original;
    if (Status status = DescribeOriginal(target, old, original); !status.ok()) return status;

    // By the resolved name, which the final check below holds to `before`;
    // the stamp of what is read must be that too, or these are another file's lines.
    const OldLinesAt oldLines = [&](const std::function<bool(std::string_view, std::uint64_t)>& line) {
        FileStamp read;
        bool other = false;
        Status status = ForEachLineAt(
            target,
            [&](std::span<char> text, std::uint64_t start) {
                other = read != before;
                return !other && line(std::string_view(text.data(), text.size()), start);
            },
            &read);
        if (status.ok() && (other || read != before)) status = Fail(Failure::Stale, 0);
        return status;
    };
    std::string fresh;
    Status status = WriteFreshFile(
        target, [&](LineSink& sink) { return rework(sink, oldLines); }, fresh, &original);
    if (!status.ok()) return status;
    // Locked before it takes the name, so that the next writer waits for
    // this one to finish, whichever of the two files it opened.
    const int freshFd = Fs().open(fresh, O_WRONLY | O_NOFOLLOW, 0);
    FileCloser freshLock(freshFd);
    if (freshFd >= 0 && Fs().tryLock(freshFd) != 0) Fs().close(freshLock.release());

    bool keptOldBackup = false;
    const std::string backup = LinkBackup(target, keptOldBackup);
    // Another writer that does not keep to the lock may still have been at work.
    const auto now = StampOf(target);
    if (!now || *now != before) {
        status = Fail(now ? Failure::Stale : Failure::Missing, 0);
    } else if (Fs().rename(fresh, target) != 0) {
        status = Fail(Failure::Rename);
    }
    if (!status.ok()) {
        Fs().unlink(fresh);
    } else {
        Fs().syncFolder(FolderOf(target));
        if (change) {
            change->before = before;
            // The new file itself, still locked: not whatever another program
            // may put under the name later.
            if (FileInfo written{}; freshLock.get() >= 0 && Fs().fstat(freshLock.get(), &written) == 0)
                change->after = StampFrom(written);
        }
        if (const int held = freshLock.release(); held >= 0) WriteLockTaker::moveDataLock(lock, held);
    }
    if (status.ok()) JournalRewrite(target, backup);
    if (!backup.empty()) Fs().unlink(backup);
    if (status.ok()) RemoveLeftovers(target);
    status.keptOldBackup = keptOldBackup;
    return status;
}

Status RewriteFromOld(const std::string& path, const Reworker& rework, const FileStamp* expected,
                      std::string_view storeHeader, WrittenChange* change) {
    return RewriteFromOldAt(
        path,
        [&](LineSink& sink, const OldLinesAt& oldLines) {
            return rework(sink, [&](const std::function<bool(std::string_view)>& line) {
                return oldLines([&](std::string_view text, std::uint64_t) { return line(text); });
            });
        },
        expected, storeHeader, change);
}

Status Rewrite(const std::string& path, const Producer& produce, const FileStamp* expected,
               std::string_view storeHeader, WrittenChange* change) {
    return RewriteFromOld(
        path, [&](LineSink& sink, const OldLines&) { return produce(sink); }, expected, storeHeader, change);
}

Status Rewrite(const std::string& path, const std::vector<std::string>& lines, const FileStamp* expected,
               std::string_view storeHeader) {
    return Rewrite(
        path,
        [&](LineSink& sink) {
            for (const auto& text : lines) sink.add(text);
            return Status{};
        },
        expected, storeHeader);
}

Status RewriteHeader(const std::string& path, std::string_view header, const FileStamp* expected,
                     std::string_view storeHeader, WrittenChange* change) {
    return RewriteFromOld(
        path,
        [&](LineSink& sink, const OldLines& oldLines) {
            sink.add(header);
            bool first = true;
            return oldLines([&](std::string_view text) {
                if (!std::exchange(first, false)) sink.add(text);
                return true;
            });
        },
        expected, storeHeader, change);
}

Status RestoreBackup(const std::string& path, const std::string& backup) {
    const std::string target = ResolvedPath(path);
    const std::string from = backup.empty() ? BackupPath(target) : backup;
    WriteLock lock;
    if (Status status = WriteLockTaker::take(target, from, lock, false); !status.ok()) return status;
    if (Fs().renameNoReplace(from, target) == 0) return {};
    if (errno == EEXIST) return Fail(Failure::Exists);
    if (errno == ENOENT) return Fail(Failure::Missing);
    return Fail(Failure::Rename);
}

}  // namespace arcavo
