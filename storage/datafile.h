// Reading and writing the data file. Readers scan it line by line (a CR ends
// a line, an LF right after it is skipped, every other byte is kept). Writers
// never leave a damaged file: new content goes to a fresh owner-only file in
// the same folder, is flushed to disk, and only then takes the data file's
// name; the previous content stays under the data file's or the backup's
// name at every instant.
#pragma once

#include <sys/types.h>

#include <cstdint>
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
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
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
    // the new content could not be given the file's extended attributes, its access list (ACL) among them
    Attributes,
    // Error 0: a symbolic link, a FIFO, a folder or another special file
    // stands in the lock file's place. Otherwise the lock file could not be
    // opened or created for another reason than a permission.
    LockFile,
    OtherStore,  // the file at the data file's place is not the store this session logged into
};

struct [[nodiscard]] Status {
    Failure failure = Failure::None;
    int error = 0;  // errno of the failing call, 0 when none applies
    // True when a backup left from before was found and kept untouched.
    bool keptOldBackup = false;
    bool ok() const { return failure == Failure::None; }
};

// Marks a status that the caller rightly does not act on; the reason stands
// beside each call.
inline void Disregard(const Status& /*status*/) {}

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

// The same, with where each line starts in the file (bytes from its
// beginning), for a caller that comes back to one line later.
Status ForEachLineAt(const std::string& path, const std::function<bool(std::span<char>, std::uint64_t)>& line,
                     FileStamp* stamp = nullptr);

// The line that starts `offset` bytes into the file, read alone, when the
// file is still the one stamped `expected` before and after the read; fails
// with Stale, leaving `line` empty, when it is not. A line that runs to the
// end of the file without a line end is read to its end.
Status ReadLineAt(const std::string& path, const FileStamp& expected, std::uint64_t offset, std::string& line);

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

// The one writer at a time. Every writer below holds two locks from before
// it looks at the file until its change is in place, always taken in this
// order: one on a file beside the data file (after following symbolic
// links), which programs of earlier versions take as well, then one on the
// data file itself. Each is checked, once held, to be on the file that its
// name still leads to, and taken again when not: a lock file removed or
// renamed over, or a data file replaced by a rewrite or a sync client,
// never lets two writers in. The lock file takes the data file's owner,
// group and permission bits, so that it never locks out someone who may
// write the data file; where it cannot be opened at all (a read-only folder,
// another user's owner-only file) the lock on the data file holds alone.
// A lock held by another program is waited for briefly, then the writer
// gives up with Failure::Busy. The locks end with the program that holds
// them, killed or not. Reading takes no lock.
class WriteLock {
public:
    WriteLock() = default;
    ~WriteLock() { release(); }
    WriteLock(WriteLock&& other) noexcept;
    WriteLock& operator=(WriteLock&& other) noexcept;
    bool held() const { return lockFd_ >= 0 || dataFd_ >= 0; }
    void release();

private:
    friend class WriteLockTaker;
    int lockFd_ = -1;  // the lock file, or -1 where there can be none
    int dataFd_ = -1;  // the data file itself, or -1 while there is none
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
// there (`addOnly` when it is sticky: they may add files, a lock file of
// their own among them, but not rename or remove ours). Empty when neither.
struct Exposure {
    std::string file;
    std::string folder;
    bool addOnly = false;
    bool any() const { return !file.empty() || !folder.empty(); }
};
Exposure ExposureOf(const std::string& dataPath);

// Creates the data file with the given lines. Refuses to replace a file that
// is already there.
Status CreateDataFile(const std::string& path, const std::vector<std::string>& lines);

// What a writer tells a caller that keeps a view of the file (the record
// list): the file's stamp just before the change and just after it, both
// taken under the lock, so that a view of the `before` file with the one
// change made in it is the `after` file. Either stays empty when it could
// not be known.
struct WrittenChange {
    std::optional<FileStamp> before;
    std::optional<FileStamp> after;
    std::uint64_t offset = 0;  // where the line appended, changed or removed starts (in `before`)
    // How far the lines after that one moved, in bytes, when every other line
    // kept its bytes and the length of its line end; empty otherwise.
    std::optional<std::int64_t> shift;
};

// `storeHeader`, for the writers below: the first line of the store the
// caller logged into. Once the lock is held, the file locked must begin
// with it, or nothing is written (Failure::OtherStore): a link or a file
// swapped in after login is not written to. Empty: not checked.

// Appends one line at the end of an existing data file. A failed append
// leaves the file at its former length. `stillValid`, when given, is asked
// once the lock is held whether what the caller read still holds; when not,
// nothing is written (Failure::Stale).
Status AppendLine(const std::string& path, std::string_view line, const std::function<bool()>& stillValid = {},
                  std::string_view storeHeader = {}, WrittenChange* change = nullptr);

// Rewrites the data file with what `produce` gives: a symbolic link stays a
// link and its target gets the new content; the new file takes the old one's
// owner, group and permission bits (Failure::Owner when it cannot), then
// every extended attribute, its access list among them (Failure::Attributes
// when it cannot: without its list the file would be open to whom the list's
// mask lets in, and closed to the users the list named); a file
// with other hard links is refused (Failure::Linked), since a rewrite would
// leave them the old content. The previous content is
// kept under the backup's name while the new one is written and removed
// afterwards. With `expected`, refuses when the file is no longer the one
// that was read. The file must not change between the start and the end of
// the rewrite; if it does, nothing is replaced (Failure::Stale).
Status Rewrite(const std::string& path, const Producer& produce, const FileStamp* expected = nullptr,
               std::string_view storeHeader = {}, WrittenChange* change = nullptr);
Status Rewrite(const std::string& path, const std::vector<std::string>& lines, const FileStamp* expected = nullptr,
               std::string_view storeHeader = {});

// The lines of the file being rewritten, for new content made from the old:
// read from the file the rewrite locked and checked, never from wherever the
// path leads by then (a link pointed elsewhere meanwhile). A file found
// changed fails with Stale.
using OldLines = std::function<Status(const std::function<bool(std::string_view)>& line)>;
using Reworker = std::function<Status(LineSink& sink, const OldLines& oldLines)>;

// A Rewrite whose new content is made from the old file's own lines.
Status RewriteFromOld(const std::string& path, const Reworker& rework, const FileStamp* expected = nullptr,
                      std::string_view storeHeader = {}, WrittenChange* change = nullptr);

// The same, each old line with where it starts in the old file.
using OldLinesAt = std::function<Status(const std::function<bool(std::string_view, std::uint64_t)>& line)>;
using ReworkerAt = std::function<Status(LineSink& sink, const OldLinesAt& oldLines)>;
Status RewriteFromOldAt(const std::string& path, const ReworkerAt& rework, const FileStamp* expected = nullptr,
                        std::string_view storeHeader = {}, WrittenChange* change = nullptr);

// Rewrites the data file with its first line replaced by `header` and every
// other line kept as it is (the end of a password change): a Rewrite, so the
// file is in place, old or new, at every instant. With `expected`, refuses
// when the file is no longer the one that was read. `storeHeader` as for the
// writers above: the new header is written only to the store logged into.
Status RewriteHeader(const std::string& path, std::string_view header, const FileStamp* expected = nullptr,
                     std::string_view storeHeader = {}, WrittenChange* change = nullptr);

// Gives a data file back its name from a lone backup. Fails with Exists when
// a data file is there too, and with Busy, without waiting, when another
// program holds the lock: that program is in the middle of a password change.
// `backup`, when given, is the backup's path (a name in another letter case).
Status RestoreBackup(const std::string& path, const std::string& backup = {});

}  // namespace arcavo
