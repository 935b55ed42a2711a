// A file system held in memory: files are byte strings under their paths,
// with hard links, renames and descriptors that keep an offset. Fuzzing
// serves its input through it, so the readers and writers run exactly as on
// disk without a disk. Folders are not modelled: every path names a file.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/filesystem.h"

namespace arcavo::testing {

// Names and contents are kept apart: files_ maps a path to a shared File, and two paths holding
// the same File are hard links. Each open descriptor also shares its File, so a file that is
// unlinked or replaced stays readable until it is closed. Calls report failure as the system does,
// with -1 and errno.
class MemoryFileSystem final : public FileSystem {
public:
    // Puts `bytes` under `path`, as a new file.
    void put(const std::string& path, std::string bytes) {
        // A fresh File takes over the path. Descriptors and other names of the file that was there
        // before keep the old bytes and inode.
        auto file = std::make_shared<File>();
        file->bytes = std::move(bytes);
        file->inode = ++inodes_;
        file->modified = ++clock_;
        files_[path] = std::move(file);
    }
    // The bytes under `path`; nothing when no file has that name.
    const std::string* bytes(const std::string& path) const {
        // The pointer leads into the stored file, so later writes show through it. It must not be
        // used once the file has lost its last name and descriptor.
        const auto it = files_.find(path);
        return it == files_.end() ? nullptr : &it->second->bytes;
    }
    // Counts names, so a file with two hard links counts twice.
    std::size_t fileCount() const { return files_.size(); }
    // The files but those that stay once made: the writers' lock files, the
    // journal of changes and the machine's id it is named by.
    std::size_t fileCountBesidesLocks() const {
        return std::count_if(files_.begin(), files_.end(), [](const auto& entry) {
            const std::string& path = entry.first;
            return !path.ends_with(".lock") && !path.ends_with(".journal") && !path.ends_with("/machine-id");
        });
    }
    // Descriptors not yet closed; a value above zero after an operation has ended shows one left
    // open.
    std::size_t openCount() const { return open_.size(); }

    // Permission bits are stored but not checked here. The access mode in flags is kept with the
    // descriptor and enforced by the reading and writing calls.
    int open(const std::string& path, int flags, mode_t mode) override {
        auto it = files_.find(path);
        if (it == files_.end()) {
            if (!(flags & O_CREAT)) return fail(ENOENT);
            put(path, {});
            it = files_.find(path);
            // The mode counts only for a file made by this call, and replaces the default that put
            // gave it. No umask is applied.
            it->second->mode = mode;
        } else if ((flags & O_CREAT) && (flags & O_EXCL)) {
            return fail(EEXIST);
        } else if ((flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY) {
            // Cleared in place, so other names and open descriptors of the file see it empty too.
            it->second->bytes.clear();
            it->second->modified = ++clock_;
        }
        const int fd = nextFd_++;
        open_[fd] = Descriptor{it->second, 0, flags};
        return fd;
    }
    // Takes the bytes from pread and moves the offset by what was read. With a 5-byte file and a
    // size of 4, successive calls return 4, 1 and 0.
    ssize_t read(int fd, void* buffer, std::size_t size) override {
        Descriptor* d = find(fd);
        if (!d) return fail(EBADF);
        const ssize_t got = pread(fd, buffer, size, d->offset);
        if (got > 0) d->offset += got;
        return got;
    }
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override {
        Descriptor* d = find(fd);
        if (!d || (d->flags & O_ACCMODE) == O_WRONLY) return fail(EBADF);
        const std::string& bytes = d->file->bytes;
        // Tested before the cast below, which would turn a negative offset into a huge one and
        // report end of file.
        if (offset < 0) return fail(EINVAL);
        // Returning here also keeps the subtraction in the next line from wrapping around.
        if (static_cast<std::size_t>(offset) >= bytes.size()) return 0;
        const std::size_t count = std::min(size, bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer, bytes.data() + offset, count);
        return static_cast<ssize_t>(count);
    }
    ssize_t write(int fd, const void* buffer, std::size_t size) override {
        Descriptor* d = find(fd);
        if (!d || (d->flags & O_ACCMODE) == O_RDONLY) return fail(EBADF);
        std::string& bytes = d->file->bytes;
        // An appending descriptor goes to the current end at every write, wherever reads or other
        // writers have left things.
        if (d->flags & O_APPEND) d->offset = static_cast<off_t>(bytes.size());
        const auto at = static_cast<std::size_t>(d->offset);
        // The file only grows here, and a gap is filled with zero bytes. If the offset is 5 and
        // the file was cut to 2 bytes, writing 3 bytes gives a length of 8 with bytes 2 to 4 zero.
        if (bytes.size() < at + size) bytes.resize(at + size);
        std::memcpy(bytes.data() + at, buffer, size);
        d->offset += static_cast<off_t>(size);
        d->file->modified = ++clock_;
        return static_cast<ssize_t>(size);
    }
    int fsync(int fd) override { return find(fd) ? 0 : fail(EBADF); }
    // Drops the descriptor's share of the file, which frees a file without names. Numbers are not
    // reused, so closing twice gives EBADF.
    int close(int fd) override { return open_.erase(fd) ? 0 : fail(EBADF); }
    // A greater length extends the file with zero bytes. Offsets of open descriptors stay where
    // they were.
    int ftruncate(int fd, off_t length) override {
        Descriptor* d = find(fd);
        if (!d || (d->flags & O_ACCMODE) == O_RDONLY || length < 0) return fail(EINVAL);
        d->file->bytes.resize(static_cast<std::size_t>(length));
        d->file->modified = ++clock_;
        return 0;
    }
    // Unlike rename, this refuses a target that exists, including the source's own name.
    int renameNoReplace(const std::string& from, const std::string& to) override {
        if (!files_.count(from)) return fail(ENOENT);
        if (files_.count(to)) return fail(EEXIST);
        return rename(from, to);
    }
    int rename(const std::string& from, const std::string& to) override {
        const auto it = files_.find(from);
        if (it == files_.end()) return fail(ENOENT);
        if (from == to) return 0;
        // Holds the file while its old name is erased, which also invalidates the iterator. A file
        // already under the new name loses that name.
        auto file = it->second;
        files_.erase(it);
        files_[to] = std::move(file);
        return 0;
    }
    int link(const std::string& from, const std::string& to) override {
        const auto it = files_.find(from);
        if (it == files_.end()) return fail(ENOENT);
        if (files_.count(to)) return fail(EEXIST);
        // Both names now share one File, so a write through either shows in both.
        files_[to] = it->second;
        return 0;
    }
    int unlink(const std::string& path) override { return files_.erase(path) ? 0 : fail(ENOENT); }
    int stat(const std::string& path, struct stat* st) override {
        const auto it = files_.find(path);
        if (it == files_.end()) return fail(ENOENT);
        fill(*it->second, st);
        return 0;
    }
    int fstat(int fd, struct stat* st) override {
        Descriptor* d = find(fd);
        if (!d) return fail(EBADF);
        fill(*d->file, st);
        return 0;
    }
    int clearNonBlocking(int fd) override { return find(fd) ? 0 : fail(EBADF); }
    int syncFolder(const std::string&) override { return 0; }
    // No symbolic links here: a name describes its file.
    int lstat(const std::string& path, struct stat* st) override { return stat(path, st); }
    // EINVAL is the system's answer for a name that exists but is no symbolic link.
    int readLink(const std::string& path, std::string&) override { return fail(files_.count(path) ? EINVAL : ENOENT); }
    // Every file belongs to the running user, who may give it back.
    int fchown(int fd, uid_t, gid_t) override { return find(fd) ? 0 : fail(EBADF); }
    int fchmod(int fd, mode_t mode) override {
        Descriptor* d = find(fd);
        if (!d) return fail(EBADF);
        // Only permission bits are kept; fill adds the file type.
        d->file->mode = mode & 07777;
        return 0;
    }
    // One program at a time: a lock is always free.
    int tryLock(int fd) override { return find(fd) ? 0 : fail(EBADF); }
    int mkdir(const std::string&, mode_t) override { return 0; }
    // Lists the files directly in the folder, in byte order. For "/a", the path "/a/x" gives "x",
    // while "/a/b/y" and "/ab" give nothing. An unknown folder gives an empty list and no error.
    int listFolder(const std::string& folder, std::vector<std::string>& names) override {
        names.clear();
        const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
        for (const auto& [path, file] : files_)
            if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos)
                names.push_back(path.substr(prefix.size()));
        return 0;
    }
    int listAttributes(int fd, std::vector<std::string>& names) override {
        names.clear();
        Descriptor* d = find(fd);
        if (!d) return fail(EBADF);
        for (const auto& [name, value] : d->file->attributes) names.push_back(name);
        return 0;
    }
    int getAttribute(int fd, const std::string& name, std::string& value) override {
        Descriptor* d = find(fd);
        if (!d) return fail(EBADF);
        const auto it = d->file->attributes.find(name);
        // ENODATA tells a missing attribute from an empty one, and value is left untouched.
        if (it == d->file->attributes.end()) return fail(ENODATA);
        value = it->second;
        return 0;
    }
    int setAttribute(int fd, const std::string& name, const std::string& value) override {
        Descriptor* d = find(fd);
        if (!d) return fail(EBADF);
        d->file->attributes[name] = value;
        return 0;
    }
    int removeAttribute(int fd, const std::string& name) override {
        Descriptor* d = find(fd);
        if (!d) return fail(EBADF);
        return d->file->attributes.erase(name) ? 0 : fail(ENODATA);
    }

private:
    // What all names and descriptors of a file share, attributes and mode included.
    struct File {
        std::string bytes;
        std::map<std::string, std::string> attributes;
        mode_t mode = S_IRUSR | S_IWUSR;
        ino_t inode = 0;
        long long modified = 0;
    };
    // Each open makes its own, so two descriptors of one file move independently.
    struct Descriptor {
        std::shared_ptr<File> file;
        off_t offset = 0;
        int flags = 0;
    };
    static int fail(int error) {
        errno = error;
        return -1;
    }
    // The pointer stays valid until that descriptor is closed, as map entries do not move when
    // others are added.
    Descriptor* find(int fd) {
        const auto it = open_.find(fd);
        return it == open_.end() ? nullptr : &it->second;
    }
    void fill(const File& file, struct stat* st) const {
        *st = {};
        st->st_dev = 1;
        st->st_ino = file.inode;
        st->st_mode = S_IFREG | file.mode;
        // Links are counted by finding the names that share this File; an unlinked file that is
        // still open gives 0.
        st->st_nlink = static_cast<nlink_t>(std::count_if(files_.begin(), files_.end(), [&](const auto& entry) {
            return entry.second.get() == &file;
        }));
        st->st_uid = ::geteuid();
        st->st_gid = ::getegid();
        st->st_size = static_cast<off_t>(file.bytes.size());
        // The change counter is read as nanoseconds, so each counted change gives a new time: 5
        // becomes 0 s and 5 ns.
        st->st_mtim.tv_sec = file.modified / 1000000000;
        st->st_mtim.tv_nsec = file.modified % 1000000000;
    }

    std::map<std::string, std::shared_ptr<File>> files_;
    std::map<int, Descriptor> open_;
    // Descriptors far above any real one, so that a call that slips past
    // this file system fails instead of reaching a real file.
    int nextFd_ = 1 << 24;
    // Raised before use and never lowered, so a new file under an old path has a different inode.
    ino_t inodes_ = 0;
    long long clock_ = 0;
};

}  // namespace arcavo::testing
