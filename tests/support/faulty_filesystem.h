// A file system that counts the storage layer's calls and makes one chosen
// call fail, as a full disk, a refused permission or a broken medium would;
// or freezes the disk right after a chosen call, as if the program had been
// killed there: every later call then fails and changes nothing.
#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "storage/filesystem.h"

namespace arcavo::testing {

// Any stands for every operation together: its calls are all the calls.
enum class Op {
    Open,
    Read,
    Write,
    Fsync,
    Close,
    Rename,
    RenameNoReplace,
    Link,
    Unlink,
    Pread,
    Ftruncate,
    SyncFolder,
    Fchown,
    Fchmod,
    Lock,
    ListFolder,
    ListAttributes,
    GetAttribute,
    SetAttribute,
    RemoveAttribute,
    Any
};

inline const char* OpName(Op op) {
    static constexpr const char* kNames[] = {
        "open", "read",       "write",          "fsync",        "close",        "rename",          "renameNoReplace",
        "link", "unlink",     "pread",          "ftruncate",    "syncFolder",   "fchown",          "fchmod",
        "lock", "listFolder", "listAttributes", "getAttribute", "setAttribute", "removeAttribute", "any"};
    static_assert(std::size(kNames) == static_cast<std::size_t>(Op::Any) + 1);
    return kNames[static_cast<int>(op)];
}

inline void PrintTo(Op op, std::ostream* os) { *os << OpName(op); }

class FaultyFileSystem : public FileSystem {
public:
    // Fails call number `failAt` (1-based) of `op` with `error`; 0 only counts.
    explicit FaultyFileSystem(Op op = Op::Open, int failAt = 0, int error = EIO)
        : op_(op), failAt_(failAt), error_(error) {}

    // Lets the first `callNo` calls through; every later one fails with EIO
    // and changes nothing.
    static FaultyFileSystem StoppedAfter(int callNo) {
        FaultyFileSystem fs(Op::Any, 0, EIO);
        fs.stopAfter_ = callNo;
        return fs;
    }

    // Caps every read at `bytes`, so that lines cross the reader's buffer anywhere.
    void capReads(std::size_t bytes) { readCap_ = bytes; }

    int calls(Op op) const {
        if (op == Op::Any) return static_cast<int>(log_.size());
        const auto it = calls_.find(op);
        return it == calls_.end() ? 0 : it->second;
    }
    bool fired() const { return fired_; }
    // True once the chosen call was reached: the operation had that many calls.
    bool reached() const { return stopAfter_ ? calls(Op::Any) >= stopAfter_ : calls(op_) >= failAt_; }
    // Every call counted so far, in order.
    const std::vector<Op>& log() const { return log_; }

    int open(const std::string& path, int flags, mode_t mode) override {
        return pass(Op::Open) ? FileSystem::open(path, flags, mode) : -1;
    }
    ssize_t read(int fd, void* buffer, std::size_t size) override {
        if (!pass(Op::Read)) return -1;
        return FileSystem::read(fd, buffer, readCap_ && size > readCap_ ? readCap_ : size);
    }
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override {
        return pass(Op::Pread) ? FileSystem::pread(fd, buffer, size, offset) : -1;
    }
    // A failing write first puts half of its bytes on disk: a torn write.
    ssize_t write(int fd, const void* buffer, std::size_t size) override {
        const Fate fate = next(Op::Write);
        if (fate == Fate::Pass) return FileSystem::write(fd, buffer, size);
        if (fate == Fate::Fail) {
            FileSystem::write(fd, buffer, size / 2);
            errno = error_;
        }
        return -1;
    }
    int fsync(int fd) override { return pass(Op::Fsync) ? FileSystem::fsync(fd) : -1; }
    // The descriptor is gone even when close reports an error.
    int close(int fd) override {
        if (pass(Op::Close)) return FileSystem::close(fd);
        const int error = errno;
        FileSystem::close(fd);
        errno = error;
        return -1;
    }
    int ftruncate(int fd, off_t length) override {
        return pass(Op::Ftruncate) ? FileSystem::ftruncate(fd, length) : -1;
    }
    int rename(const std::string& from, const std::string& to) override {
        return pass(Op::Rename) ? FileSystem::rename(from, to) : -1;
    }
    int renameNoReplace(const std::string& from, const std::string& to) override {
        return pass(Op::RenameNoReplace) ? FileSystem::renameNoReplace(from, to) : -1;
    }
    int link(const std::string& from, const std::string& to) override {
        return pass(Op::Link) ? FileSystem::link(from, to) : -1;
    }
    int unlink(const std::string& path) override { return pass(Op::Unlink) ? FileSystem::unlink(path) : -1; }
    int syncFolder(const std::string& folder) override {
        return pass(Op::SyncFolder) ? FileSystem::syncFolder(folder) : -1;
    }
    int fchown(int fd, uid_t owner, gid_t group) override {
        return pass(Op::Fchown) ? FileSystem::fchown(fd, owner, group) : -1;
    }
    int fchmod(int fd, mode_t mode) override { return pass(Op::Fchmod) ? FileSystem::fchmod(fd, mode) : -1; }
    int tryLock(int fd) override { return pass(Op::Lock) ? FileSystem::tryLock(fd) : -1; }
    int listFolder(const std::string& folder, std::vector<std::string>& names) override {
        return pass(Op::ListFolder) ? FileSystem::listFolder(folder, names) : -1;
    }
    int listAttributes(int fd, std::vector<std::string>& names) override {
        return pass(Op::ListAttributes) ? FileSystem::listAttributes(fd, names) : -1;
    }
    int getAttribute(int fd, const std::string& name, std::string& value) override {
        return pass(Op::GetAttribute) ? FileSystem::getAttribute(fd, name, value) : -1;
    }
    int setAttribute(int fd, const std::string& name, const std::string& value) override {
        return pass(Op::SetAttribute) ? FileSystem::setAttribute(fd, name, value) : -1;
    }
    int removeAttribute(int fd, const std::string& name) override {
        return pass(Op::RemoveAttribute) ? FileSystem::removeAttribute(fd, name) : -1;
    }

private:
    enum class Fate { Pass, Fail, Frozen };

    // Counts the call about to be made and tells what becomes of it; a call
    // that does not pass has errno set.
    Fate next(Op op) {
        log_.push_back(op);
        const int n = ++calls_[op];
        if (stopAfter_) {
            if (calls(Op::Any) <= stopAfter_) return Fate::Pass;
            fired_ = true;
            errno = EIO;
            return Fate::Frozen;
        }
        if ((op_ == Op::Any ? calls(Op::Any) : op == op_ ? n : 0) != failAt_ || failAt_ == 0) return Fate::Pass;
        fired_ = true;
        errno = error_;
        return Fate::Fail;
    }
    bool pass(Op op) { return next(op) == Fate::Pass; }

    Op op_;
    int failAt_;
    int error_;
    int stopAfter_ = 0;
    std::size_t readCap_ = 0;
    std::map<Op, int> calls_;
    std::vector<Op> log_;
    bool fired_ = false;
};

// Runs `action` with the first extended attribute a writer sets refused with
// `error`, as for one this user may not set; true when the refusal was reached.
inline bool WithAttributeRefused(const std::function<void()>& action, int error = EPERM) {
    FaultyFileSystem faulty(Op::SetAttribute, 1, error);
    ScopedFileSystem scoped(faulty);
    action();
    return faulty.fired();
}

}  // namespace arcavo::testing
