#include "storage/datafile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "storage/dataformat.h"
#include "storage/linebuffer.h"

#include "storage/filesystem.h"

namespace arcavo {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

Status Fail(Failure failure, int error = errno) { return Status{failure, error, false}; }

FileStamp StampFrom(const struct stat& st) {
    return FileStamp{st.st_dev, st.st_ino, st.st_size,
                     static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// A name in the data file's folder that no other file has, for new content.
std::string FreshName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

class FileCloser {
public:
    explicit FileCloser(int fd) : fd_(fd) {}
    ~FileCloser() { if (fd_ >= 0) Fs().close(fd_); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
    int release() { return std::exchange(fd_, -1); }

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

// Writes a new owner-only file under a fresh name, flushed to disk, and
// returns that name; on failure nothing is left behind.
Status WriteFreshFile(const std::string& path, const Producer& produce, std::string& freshPath) {
    freshPath = FreshName(path);
    const int fd = Fs().open(freshPath, O_WRONLY | O_CREAT | O_EXCL, kOwnerOnly);
    if (fd < 0) return Fail(Failure::Open);
    FileCloser closer(fd);
    FileSink sink(fd);
    Status status = produce(sink);
    if (status.ok()) status = sink.finish();
    if (status.ok() && Fs().fsync(fd) != 0) status = Fail(Failure::Sync);
    if (status.ok() && Fs().close(closer.release()) != 0) status = Fail(Failure::Write);
    if (!status.ok()) Fs().unlink(freshPath);
    return status;
}

// Links the current content under the backup's name. An older backup is
// never touched: a free name beside it is used instead.
std::string LinkBackup(const std::string& path, bool& keptOldBackup) {
    const std::string backup = BackupPath(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = attempt == 0 ? backup : backup + std::to_string(attempt);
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
// file that the user made read-only, and the move to the backup's name would
// carry off a folder standing in its place. Both want a file the user may write.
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

// Opens a file to read it without waiting on whatever stands in its place,
// and only when it is a regular file. O_NONBLOCK lets the open of a FIFO
// return at once; a regular file then reads as it always does.
Status OpenForReading(const std::string& path, int& fd, struct stat& st) {
    fd = Fs().open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) return Fail(Failure::Open);
    FileCloser closer(fd);
    if (Fs().fstat(fd, &st) != 0) return Fail(Failure::Read);
    if (S_ISDIR(st.st_mode)) return Fail(Failure::Open, EISDIR);
    if (!S_ISREG(st.st_mode)) return Fail(Failure::NotAFile, 0);
    if (Fs().clearNonBlocking(fd) != 0) return Fail(Failure::Read);
    closer.release();
    return {};
}

}  // namespace

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat st {};
    if (Fs().stat(path, &st) != 0) return std::nullopt;
    return StampFrom(st);
}

std::string BackupPath(const std::string& dataPath) {
    return dataPath.substr(0, dataPath.size() >= 3 ? dataPath.size() - 3 : 0) + std::string(kBackupExtension);
}

Status ForEachLine(const std::string& path, const std::function<bool(std::string_view)>& line,
                   FileStamp* stamp) {
    struct stat st {};
    int fd = -1;
    if (Status status = OpenForReading(path, fd, st); !status.ok()) return status;
    FileCloser closer(fd);
    if (stamp) *stamp = StampFrom(st);

    // A small file needs no more than its size (and one byte to see its end);
    // one whose size says nothing of its content (as in /proc) gets 64 KiB.
    const std::size_t bufferSize =
        std::min(kBufferSize, std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 64 << 10));
    std::unique_ptr<char[]> buffer(new char[bufferSize]);  // not zeroed: every byte used is read first
    std::string carry;  // a line that runs over the end of a buffer
    bool skipLf = false;
    for (;;) {
        const ssize_t got = Fs().read(fd, buffer.get(), bufferSize);
        if (got < 0) return Fail(Failure::Read);
        if (got == 0) break;
        const char* p = buffer.get();
        const char* end = p + got;
        if (skipLf && *p == '\n') ++p;
        skipLf = false;
        while (p < end) {
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
            if (!cr) {
                carry.append(p, end);
                break;
            }
            std::string_view text(p, static_cast<std::size_t>(cr - p));
            if (!carry.empty()) {
                carry.append(text);
                text = carry;
            }
            if (!line(text)) return {};
            carry.clear();
            p = cr + 1;
            if (p == end) skipLf = true;
            else if (*p == '\n') ++p;
        }
    }
    if (!carry.empty()) line(carry);
    return {};
}

Status ReadAllLines(const std::string& path, std::vector<std::string>& lines, FileStamp* stamp) {
    return ForEachLine(path, [&](std::string_view text) {
        lines.emplace_back(text);
        return true;
    }, stamp);
}

Status ReadAllLines(const std::string& path, LineBuffer& lines, FileStamp* stamp) {
    lines.clear();
    struct stat st {};
    int fd = -1;
    if (Status status = OpenForReading(path, fd, st); !status.ok()) return status;
    FileCloser closer(fd);
    if (stamp) *stamp = StampFrom(st);
    std::string bytes;
    try {
        // One byte more than the file: the read that finds its end, then
        // room for a last line end.
        bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
        std::size_t filled = 0;
        for (;;) {
            if (filled == bytes.size()) bytes.resize(bytes.size() + bytes.size() / 2 + 1);  // it grew meanwhile
            const ssize_t got = Fs().read(fd, bytes.data() + filled, bytes.size() - filled);
            if (got < 0) return Fail(Failure::Read);
            if (got == 0) break;
            filled += static_cast<std::size_t>(got);
        }
        bytes.resize(filled);
    } catch (const std::bad_alloc&) {
        return Fail(Failure::Read, ENOMEM);
    } catch (const std::length_error&) {
        return Fail(Failure::Read, ENOMEM);
    }
    lines.assignFileBytes(std::move(bytes));
    return {};
}

std::optional<std::string> ReadFirstLine(const std::string& path) {
    std::optional<std::string> first;
    ForEachLine(path, [&](std::string_view text) {
        first.emplace(text);
        return false;
    });
    return first;
}

Status CreateDataFile(const std::string& path, const std::vector<std::string>& lines) {
    std::string fresh;
    Status status = WriteFreshFile(path, [&](LineSink& sink) {
        for (const auto& text : lines) sink.add(text);
        return Status{};
    }, fresh);
    if (!status.ok()) return status;
    return TakeFreeName(fresh, path);
}

Status AppendLine(const std::string& path, std::string_view line) {
    const int fd = Fs().open(path, O_RDWR | O_APPEND, 0);
    if (fd < 0) return Fail(errno == ENOENT ? Failure::Missing : Failure::Open);
    FileCloser closer(fd);
    struct stat st {};
    if (Fs().fstat(fd, &st) != 0) return Fail(Failure::Open);
    // The new line must start a line of its own, not run on from the last one.
    bool lacksLineEnd = false, bareCr = false;
    if (Status status = LacksLastLineEnd(fd, st.st_size, lacksLineEnd, bareCr); !status.ok()) return status;
    std::string text = lacksLineEnd ? "\r\n" : bareCr && line.starts_with('\n') ? "\n" : "";
    text += line;
    text += "\r\n";
    Status status = WriteAll(fd, text.data(), text.size());
    if (status.ok() && Fs().fsync(fd) != 0) status = Fail(Failure::Sync);
    if (!status.ok()) {
        // Take back whatever part of the line got in, so that no partial line stays.
        const int error = status.error;
        Fs().ftruncate(fd, st.st_size);
        Fs().fsync(fd);
        status.error = error;
        return status;
    }
    // The line is on disk once flushed; a failing close cannot take it back,
    // and reporting it would make the user save the record twice.
    Fs().close(closer.release());
    return status;
}

Status Rewrite(const std::string& path, const Producer& produce, const FileStamp* expected) {
    const auto before = StampOf(path);
    if (!before) return Fail(Failure::Missing, ENOENT);
    if (expected && *expected != *before) return Fail(Failure::Stale, 0);
    if (Status status = CheckWritable(path); !status.ok()) return status;

    std::string fresh;
    Status status = WriteFreshFile(path, produce, fresh);
    if (!status.ok()) return status;

    bool keptOldBackup = false;
    const std::string backup = LinkBackup(path, keptOldBackup);
    const auto now = StampOf(path);
    if (!now || *now != *before) {
        status = Fail(now ? Failure::Stale : Failure::Missing, 0);
    } else if (Fs().rename(fresh, path) != 0) {
        status = Fail(Failure::Rename);
    }
    if (!status.ok()) Fs().unlink(fresh);
    else Fs().syncFolder(FolderOf(path));
    if (!backup.empty()) Fs().unlink(backup);
    status.keptOldBackup = keptOldBackup;
    return status;
}

Status Rewrite(const std::string& path, const std::vector<std::string>& lines, const FileStamp* expected) {
    return Rewrite(path, [&](LineSink& sink) {
        for (const auto& text : lines) sink.add(text);
        return Status{};
    }, expected);
}

Status MoveToBackup(const std::string& path) {
    if (Status status = CheckWritable(path); !status.ok()) return status;
    if (Fs().renameNoReplace(path, BackupPath(path)) == 0) return {};
    if (errno == ENOENT) return Fail(Failure::Missing);
    if (errno == EEXIST) return Fail(Failure::Exists);
    return Fail(Failure::Rename);
}

Status RestoreWithNewHeader(const std::string& path, std::string_view header) {
    const std::string backup = BackupPath(path);
    std::string fresh;
    Status status = WriteFreshFile(path, [&](LineSink& sink) {
        sink.add(header);
        bool first = true;
        return ForEachLine(backup, [&](std::string_view text) {
            if (!first) sink.add(text);
            first = false;
            return true;
        });
    }, fresh);
    if (!status.ok()) return status;
    status = TakeFreeName(fresh, path);
    if (status.ok()) Fs().unlink(backup);
    return status;
}

Status RestoreBackup(const std::string& path) {
    if (Fs().renameNoReplace(BackupPath(path), path) == 0) return {};
    if (errno == EEXIST) return Fail(Failure::Exists);
    if (errno == ENOENT) return Fail(Failure::Missing);
    return Fail(Failure::Rename);
}

}  // namespace arcavo
