// A file system that counts the storage layer's calls and makes one chosen
// call fail, as a full disk, a refused permission or a broken medium would.
#pragma once

#include <cerrno>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "storage/filesystem.h"

namespace arcavo::testing {

enum class Op { Open, Read, Write, Fsync, Close, Rename, RenameNoReplace, Link, Unlink, Lock, ListFolder };

inline const char* OpName(Op op) {
    static constexpr const char* kNames[] = {"open", "read",  "write", "fsync", "close", "rename", "renameNoReplace",
                                             "link", "unlink", "lock", "listFolder"};
    return kNames[static_cast<int>(op)];
}

class FaultyFileSystem : public FileSystem {
public:
    // Fails call number `failAt` (1-based) of `op` with `error`; 0 only counts.
    explicit FaultyFileSystem(Op op = Op::Open, int failAt = 0, int error = EIO)
        : op_(op), failAt_(failAt), error_(error) {}

    // Caps every read at `bytes`, so that lines cross the reader's buffer anywhere.
    void capReads(std::size_t bytes) { readCap_ = bytes; }

    int calls(Op op) const {
        const auto it = calls_.find(op);
        return it == calls_.end() ? 0 : it->second;
    }
    bool fired() const { return fired_; }
    // Every call counted so far, in order.
    const std::vector<Op>& log() const { return log_; }

    int open(const std::string& path, int flags, mode_t mode) override {
        return hit(Op::Open) ? -1 : FileSystem::open(path, flags, mode);
    }
    ssize_t read(int fd, void* buffer, std::size_t size) override {
        if (hit(Op::Read)) return -1;
        return FileSystem::read(fd, buffer, readCap_ && size > readCap_ ? readCap_ : size);
    }
    // A failing write first puts half of its bytes on disk: a torn write.
    ssize_t write(int fd, const void* buffer, std::size_t size) override {
        if (!hit(Op::Write)) return FileSystem::write(fd, buffer, size);
        FileSystem::write(fd, buffer, size / 2);
        errno = error_;
        return -1;
    }
    int fsync(int fd) override { return hit(Op::Fsync) ? -1 : FileSystem::fsync(fd); }
    // The descriptor is gone even when close reports an error.
    int close(int fd) override {
        if (!hit(Op::Close)) return FileSystem::close(fd);
        FileSystem::close(fd);
        errno = error_;
        return -1;
    }
    int rename(const std::string& from, const std::string& to) override {
        return hit(Op::Rename) ? -1 : FileSystem::rename(from, to);
    }
    int renameNoReplace(const std::string& from, const std::string& to) override {
        return hit(Op::RenameNoReplace) ? -1 : FileSystem::renameNoReplace(from, to);
    }
    int link(const std::string& from, const std::string& to) override {
        return hit(Op::Link) ? -1 : FileSystem::link(from, to);
    }
    int unlink(const std::string& path) override { return hit(Op::Unlink) ? -1 : FileSystem::unlink(path); }
    int tryLock(int fd) override { return hit(Op::Lock) ? -1 : FileSystem::tryLock(fd); }
    int listFolder(const std::string& folder, std::vector<std::string>& names) override {
        return hit(Op::ListFolder) ? -1 : FileSystem::listFolder(folder, names);
    }

private:
    bool hit(Op op) {
        log_.push_back(op);
        const int n = ++calls_[op];
        if (op != op_ || n != failAt_) return false;
        fired_ = true;
        errno = error_;
        return true;
    }

    Op op_;
    int failAt_;
    int error_;
    std::size_t readCap_ = 0;
    std::map<Op, int> calls_;
    std::vector<Op> log_;
    bool fired_ = false;
};

}  // namespace arcavo::testing
