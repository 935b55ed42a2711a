// Reading and writing the data file. Readers scan it line by line (a CR ends
// a line, an LF right after it is skipped, every other byte is kept). Writers
// never leave a damaged file: new content goes to a fresh owner-only file in
// the same folder, is flushed to disk, and only then takes the data file's
// name; the previous content stays under the data file's or the backup's
// name at every instant.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace arcavo {

// Identity and version of a file on disk, to notice another writer.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

enum class Failure {
    None,
    Open,      // the file could not be opened or created
    NotAFile,  // a FIFO, a device or another special file stands in the file's place
    Read,      // reading failed
    Write,     // writing failed (a full disk, among others)
    Sync,      // flushing to disk failed
    Rename,    // a file could not be moved to its name
    Missing,   // the file that should be there is not
    Exists,    // a file that must not be overwritten is already there
    Stale,     // the file changed since it was read: another program wrote it
    Busy,      // another program is writing the file and did not finish in time
    Linked,    // the file has other names (hard links) that a rewrite would part from it
    Owner,     // the new content could not be given the file's owner, group or mode
};

struct Status {
    Failure failure = Failure::None;
    int error = 0;  // errno of the failing call, 0 when none applies
    // True when a backup left from before was found and kept untouched.
    bool keptOldBackup = false;
    bool ok() const { return failure == Failure::None; }
};

std::optional<FileStamp> StampOf(const std::string& path);

// Calls `line` for each line in order; it returns false to stop early.
// `stamp`, when given, receives the identity of the file that was read.
// Only a regular file is read, after following links; anything else fails
// with NotAFile without waiting (a FIFO would hold the open until a writer
// came, a device such as /dev/zero never ends).
Status ForEachLine(const std::string& path, const std::function<bool(std::string_view)>& line,
                   FileStamp* stamp = nullptr);

// The same, with each line's bytes where they lie in the reader's buffer, for
// a caller that deciphers them there rather than in a copy.
Status ForEachLineInPlace(const std::string& path, const std::function<bool(std::span<char>)>& line,
                          FileStamp* stamp = nullptr);

// Appends every line of the file to `lines` (the whole-file load).
Status ReadAllLines(const std::string& path, std::vector<std::string>& lines, FileStamp* stamp = nullptr);

// The first line, or nothing when the file cannot be read or is empty.
std::optional<std::string> ReadFirstLine(const std::string& path);

// Collects the lines of a new file; writes them through with CR LF.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void add(std::string_view line) = 0;
};
using Producer = std::function<Status(LineSink&)>;

// The backup's path: the data file's path less its extension, then "Bak".
std::string BackupPath(const std::string& dataPath);

// The one writer at a time. Every writer below holds a lock on a file beside
// the data file (after following symbolic links) from before it looks at the
// file until its change is in place: that lock file is never replaced or
// removed, so it keeps meaning the same data file across rewrites. A lock
// held by another program is waited for briefly, then the writer gives up
// with Failure::Busy. The lock ends with the program that holds it, killed
// or not. Reading takes no lock.
class WriteLock {
public:
    WriteLock() = default;
    ~WriteLock() { release(); }
    WriteLock(WriteLock&& other) noexcept;
    WriteLock& operator=(WriteLock&& other) noexcept;
    bool held() const { return fd_ >= 0; }
    void release();

private:
    friend Status TakeWriteLock(const std::string& dataPath, WriteLock& lock, bool wait);
    int fd_ = -1;
};

// Takes the data file's lock; without `wait`, gives up at once when it is held.
Status TakeWriteLock(const std::string& dataPath, WriteLock& lock, bool wait = true);

// The lock file's path: hidden, beside the file the data path leads to.
std::string LockPath(const std::string& dataPath);

// The file a data path leads to, following symbolic links of its last
// component even when the final target does not exist (yet or any more).
std::string ResolvedPath(const std::string& path);

// Where the data file could be changed or replaced by other users: the
// file, when group or others may write it; its folder, when they may write
// there and the folder is not sticky. Empty when neither.
struct Exposure {
    std::string file;
    std::string folder;
    bool any() const { return !file.empty() || !folder.empty(); }
};
Exposure ExposureOf(const std::string& dataPath);

// Creates the data file with the given lines. Refuses to replace a file that
// is already there.
Status CreateDataFile(const std::string& path, const std::vector<std::string>& lines);

// Appends one line at the end of an existing data file. A failed append
// leaves the file at its former length. `stillValid`, when given, is asked
// once the lock is held whether what the caller read still holds; when not,
// nothing is written (Failure::Stale).
Status AppendLine(const std::string& path, std::string_view line, const std::function<bool()>& stillValid = {});

// Rewrites the data file with what `produce` gives: a symbolic link stays a
// link and its target gets the new content; the new file takes the old one's
// owner, group and permission bits (Failure::Owner when it cannot); a file
// with other hard links is refused (Failure::Linked), since a rewrite would
// leave them the old content. The previous content is
// kept under the backup's name while the new one is written and removed
// afterwards. With `expected`, refuses when the file is no longer the one
// that was read. The file must not change between the start and the end of
// the rewrite; if it does, nothing is replaced (Failure::Stale).
Status Rewrite(const std::string& path, const Producer& produce, const FileStamp* expected = nullptr);
Status Rewrite(const std::string& path, const std::vector<std::string>& lines, const FileStamp* expected = nullptr);

// Moves the data file to its backup's name; refuses to overwrite a backup.
// With `held`, the lock stays there after a successful move, so that no
// other program takes the lone backup for a change that never finished.
Status MoveToBackup(const std::string& path, WriteLock* held = nullptr);

// Writes the data file anew from its backup with a new first line, then
// removes the backup (the end of a password change). Uses the lock in `held`
// when it is held there, and lets it go once the file is back.
Status RestoreWithNewHeader(const std::string& path, std::string_view header, WriteLock* held = nullptr);

// Gives a data file back its name from a lone backup. Fails with Exists when
// a data file is there too, and with Busy, without waiting, when another
// program holds the lock: that program is in the middle of a password change.
// `backup`, when given, is the backup's path (a name in another letter case).
Status RestoreBackup(const std::string& path, const std::string& backup = {});

}  // namespace arcavo
