// A file system that lets one chosen call of the storage layer fail, or
// freezes the disk right after it as if the program had been killed there:
// every later call then fails and changes nothing.
#pragma once

#include <cerrno>

#include "storage/filesystem.h"

class InjectedFault : public arcavo::FileSystem {
public:
    enum class Mode { FailCall, StopAfterCall };
    // A failing call reports `error`; after the stop every call reports EIO.
    InjectedFault(Mode mode, int callNo, int error = ENOSPC) : mode_(mode), callNo_(callNo), error_(error) {}

    // True once the chosen call was reached: the operation had that many calls.
    bool reached() const { return calls_ >= callNo_; }
    int calls() const { return calls_; }

    int open(const std::string& p, int fl, mode_t m) override { return pass() ? FileSystem::open(p, fl, m) : -1; }
    ssize_t read(int fd, void* b, std::size_t n) override { return pass() ? FileSystem::read(fd, b, n) : -1; }
    ssize_t pread(int fd, void* b, std::size_t n, off_t at) override {
        return pass() ? FileSystem::pread(fd, b, n, at) : -1;
    }
    ssize_t write(int fd, const void* b, std::size_t n) override {
        return pass() ? FileSystem::write(fd, b, n) : -1;
    }
    int fsync(int fd) override { return pass() ? FileSystem::fsync(fd) : -1; }
    int close(int fd) override {
        // The descriptor goes in any case; only the outcome differs.
        const bool ok = pass();
        FileSystem::close(fd);
        return ok ? 0 : -1;
    }
    int ftruncate(int fd, off_t n) override { return pass() ? FileSystem::ftruncate(fd, n) : -1; }
    int renameNoReplace(const std::string& a, const std::string& b) override {
        return pass() ? FileSystem::renameNoReplace(a, b) : -1;
    }
    int rename(const std::string& a, const std::string& b) override { return pass() ? FileSystem::rename(a, b) : -1; }
    int link(const std::string& a, const std::string& b) override { return pass() ? FileSystem::link(a, b) : -1; }
    int unlink(const std::string& p) override { return pass() ? FileSystem::unlink(p) : -1; }
    int syncFolder(const std::string& p) override { return pass() ? FileSystem::syncFolder(p) : -1; }

private:
    // Whether the call about to be made goes through.
    bool pass() {
        const int callNo = ++calls_;
        const bool goesThrough = mode_ == Mode::FailCall ? callNo != callNo_ : callNo <= callNo_;
        if (!goesThrough) errno = mode_ == Mode::FailCall ? error_ : EIO;
        return goesThrough;
    }
    Mode mode_;
    int callNo_;
    int error_;
    int calls_ = 0;
};
