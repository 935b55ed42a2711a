#include "storage/line_changes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "storage/dataformat.h"
#include "storage/filesystem.h"

namespace arcavo {

namespace {

// An open file read at offsets, closed with the object.
class Reader {
public:
    explicit Reader(const std::string& path) : fd_(Fs().open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW, 0)) {
        FileInfo st{};
        if (fd_ >= 0 && Fs().fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = st.st_size;
    }
    ~Reader() {
        if (fd_ >= 0) Fs().close(fd_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    bool ok() const { return size_ >= 0; }
    off_t size() const { return size_; }
    bool read(off_t at, std::size_t count, std::string& bytes) const {
        bytes.resize(count);
        std::size_t got = 0;
        while (got < count) {
            const ssize_t n = Fs().pread(fd_, bytes.data() + got, count - got, at + static_cast<off_t>(got));
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_;
    off_t size_ = -1;
};

constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kWindow = 64 << 10;

// The number of bytes both files share at their start (from the front) or
// at their end, up to `limit`; -1 when a read fails.
off_t Common(const Reader& a, const Reader& b, off_t limit, bool fromEnd) {
    std::string x, y;
    off_t same = 0;
    while (same < limit) {
        const auto count = static_cast<std::size_t>(std::min<off_t>(kChunk, limit - same));
        const off_t atA = fromEnd ? a.size() - same - static_cast<off_t>(count) : same;
        const off_t atB = fromEnd ? b.size() - same - static_cast<off_t>(count) : same;
        if (!a.read(atA, count, x) || !b.read(atB, count, y)) return -1;
        if (x == y) {
            same += static_cast<off_t>(count);
            continue;
        }
        std::size_t k = 0;
        if (fromEnd)
            while (k < count && x[count - 1 - k] == y[count - 1 - k]) ++k;
        else
            while (k < count && x[k] == y[k]) ++k;
        return same + static_cast<off_t>(k);
    }
    return same;
}

// Where the record lines of a cleanly written file begin, with the keys of
// its classes; -1 when the class lines cannot be read.
off_t RecordLinesStart(const std::string& path, LineIdentifier& identifier) {
    off_t at = 0;
    bool found = false;
    if (!ForEachLine(path, [&](std::string_view line) {
             if (identifier.take(line).kind == LineKind::Record) return !(found = true);
             at += static_cast<off_t>(line.size()) + 2;
             return true;
         }).ok())
        return -1;
    return at;
}

// The identities of the lines in bytes [from, to) of a file, which start and
// end at line boundaries and lie among its record lines.
bool MiddleIds(const Reader& file, off_t from, off_t to, const LineIdentifier& classes, std::vector<LineId>& ids) {
    std::string bytes;
    if (!file.read(from, static_cast<std::size_t>(to - from), bytes)) return false;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const auto cr = rest.find('\r');
        const std::string_view line = rest.substr(0, cr);
        if (IsRecordLine(line)) ids.push_back(LineIdentifier::RecordId(line, classes.classKey(ClassNumber(line))));
        if (cr == std::string_view::npos) break;
        rest.remove_prefix(cr + 1);
        if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
    }
    return true;
}

// A file's lines one at a time, split as the line reader splits them (a CR
// ends a line, an LF right after it is dropped), so that two files can be
// walked side by side.
class LinePuller {
public:
    explicit LinePuller(const Reader& file) : file_(file) {}
    // False past the last line, or when the file cannot be read (`failed`).
    // The line stays valid until the next call.
    bool next(std::string_view& line) {
        split_.clear();
        for (;;) {
            if (pos_ == piece_.size() && !fill()) {
                line = split_;  // a last line without a CR
                return !split_.empty();
            }
            if (dropLf_ && piece_[pos_] == '\n') ++pos_;
            dropLf_ = false;
            if (pos_ == piece_.size()) continue;
            const auto cr = piece_.find('\r', pos_);
            if (cr == std::string::npos) {  // the line goes on in the next piece
                split_.append(piece_, pos_);
                pos_ = piece_.size();
                continue;
            }
            if (split_.empty()) {
                line = std::string_view(piece_).substr(pos_, cr - pos_);
            } else {
                split_.append(piece_, pos_, cr - pos_);
                line = split_;
            }
            pos_ = cr + 1;
            dropLf_ = true;
            return true;
        }
    }
    bool failed() const { return failed_; }

private:
    bool fill() {
        const off_t left = file_.size() - at_;
        if (left <= 0) return false;
        const auto count = static_cast<std::size_t>(std::min<off_t>(left, static_cast<off_t>(kChunk)));
        if (!file_.read(at_, count, piece_)) return !(failed_ = true);
        at_ += static_cast<off_t>(count);
        pos_ = 0;
        return true;
    }
    const Reader& file_;
    off_t at_ = 0;
    std::string piece_;
    std::string split_;  // a line that runs across pieces
    std::size_t pos_ = 0;
    bool dropLf_ = false;
    bool failed_ = false;
};

// One side of a class change: the file's class lines taken in, then its
// record lines handed out one at a time.
class RecordWalk {
public:
    explicit RecordWalk(const Reader& file) : lines_(file) {
        // The class lines come first; the first record line ends them.
        while ((more_ = lines_.next(line_))) {
            const IdentifiedLine taken = identifier_.take(line_);
            if (taken.kind == LineKind::Record) return;
            if (taken.kind == LineKind::Class) classIds_.push_back(taken.id);
        }
    }
    bool more() const { return more_; }
    bool failed() const { return lines_.failed(); }
    std::string_view line() const { return line_; }
    std::uint64_t key() const { return identifier_.classKey(ClassNumber(line_)); }
    LineId id() const { return LineIdentifier::RecordId(line_, key()); }
    const std::vector<LineId>& classIds() const { return classIds_; }
    // On to the next record line.
    void advance() {
        while ((more_ = lines_.next(line_)))
            if (IsRecordLine(line_)) return;
    }
    // The same record under either file's class lines: the same identity,
    // known without hashing it.
    bool sameRecord(const RecordWalk& other) const {
        return line_.substr(1) == other.line_.substr(1) && key() == other.key();
    }

private:
    LinePuller lines_;
    LineIdentifier identifier_;
    std::string_view line_;
    bool more_ = false;
    std::vector<LineId> classIds_;
};

// A class change keeps the record lines as they were, in their order, but
// for their class numbers and, for a deletion, the lines of the class
// deleted: the two files are walked side by side and only the lines that
// differ are identified, not a million on each side. False when the new
// file's records are not the old file's in order less some (then every line
// is compared by identity).
bool ClassChangeLines(const std::string& before, const std::string& target, std::vector<LineId>& removed,
                      std::vector<LineId>& added) {
    const Reader a(before), b(target);
    if (!a.ok() || !b.ok()) return false;
    RecordWalk oldSide(a), newSide(b);
    for (; newSide.more(); newSide.advance()) {
        while (oldSide.more() && !oldSide.sameRecord(newSide)) {
            removed.push_back(oldSide.id());
            oldSide.advance();
        }
        if (!oldSide.more()) return false;  // a record the old file did not have
        oldSide.advance();
    }
    for (; oldSide.more(); oldSide.advance()) removed.push_back(oldSide.id());
    if (oldSide.failed() || newSide.failed()) return false;
    // The class lines, a few: what one side has more times than the other.
    std::vector<LineId> oldClasses = oldSide.classIds(), newClasses = newSide.classIds();
    std::sort(oldClasses.begin(), oldClasses.end());
    std::sort(newClasses.begin(), newClasses.end());
    std::set_difference(oldClasses.begin(), oldClasses.end(), newClasses.begin(), newClasses.end(),
                        std::back_inserter(removed));
    std::set_difference(newClasses.begin(), newClasses.end(), oldClasses.begin(), oldClasses.end(),
                        std::back_inserter(added));
    return true;
}

// A rewrite's old identities, sorted, each matched by at most one equal
// identity of the new file; those left unmatched are the lines it removed.
class OldIds {
public:
    explicit OldIds(std::vector<LineId>& ids) : ids_(ids), matched_(ids.size()) { std::sort(ids.begin(), ids.end()); }

    // New identities, sorted: the old ones are walked once, in order, rather
    // than searched at random for each (a million lookups at random, for a
    // class change in a large file, cost a cache miss or more each). Those
    // that match nothing go into `unmatched`.
    void match(const std::vector<LineId>& sorted, std::vector<LineId>& unmatched) {
        std::size_t from = 0;
        for (const LineId id : sorted) {
            from = LowerBoundFrom(from, id);
            std::size_t at = from;
            if (at < ids_.size() && ids_[at] == id && matched_[at]) {
                auto& next = runNext_.try_emplace(at, at + 1).first->second;
                at = next;
                if (at < ids_.size() && ids_[at] == id) ++next;
            }
            if (at < ids_.size() && ids_[at] == id)
                matched_[at] = true;
            else
                unmatched.push_back(id);
        }
    }

    // Only the unmatched ones stay in the list.
    void keepUnmatched() {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < ids_.size(); ++i)
            if (!matched_[i]) ids_[kept++] = ids_[i];
        ids_.resize(kept);
    }

private:
    // The first position from `from` on holding `id` or more: a gallop, since
    // a batch's next identity is most often a few places on.
    std::size_t LowerBoundFrom(std::size_t from, LineId id) const {
        std::size_t step = 1, to = from;
        while (to < ids_.size() && ids_[to] < id) {
            from = to + 1;
            to += step;
            step *= 2;
        }
        const auto first = ids_.begin() + static_cast<std::ptrdiff_t>(from);
        const auto last = ids_.begin() + static_cast<std::ptrdiff_t>(std::min(to, ids_.size()));
        return static_cast<std::size_t>(std::lower_bound(first, last, id) - ids_.begin());
    }

    std::vector<LineId>& ids_;
    std::vector<bool> matched_;
    std::unordered_map<std::size_t, std::size_t> runNext_;  // a run of equal old identities: its next one unmatched
};

// New identities are matched this many at a time (a megabyte).
constexpr std::size_t kMatchBatch = 128 << 10;

// Most rewrites change a line or two among the records: the two files are
// compared byte for byte, and only the lines between their common start and
// their common end are read. False when that does not hold (a class line
// changed, a line too long); then every line is read.
bool ChangedRecordLines(const std::string& before, const std::string& target, std::vector<LineId>& old,
                        std::vector<LineId>& now) {
    const Reader a(before), b(target);
    if (!a.ok() || !b.ok()) return false;
    const off_t shorter = std::min(a.size(), b.size());
    const off_t head = Common(a, b, shorter, false);
    if (head < 0) return false;
    // Back to the start of the line the difference is in.
    std::string window;
    const off_t back = std::max<off_t>(0, head - static_cast<off_t>(kWindow));
    if (!a.read(back, static_cast<std::size_t>(head - back), window)) return false;
    const auto lf = window.rfind("\r\n");
    if (lf == std::string::npos) return false;
    const off_t from = back + static_cast<off_t>(lf) + 2;
    // Both files' class lines must lie in the common start, the same ones.
    LineIdentifier classes, oldClasses;
    const off_t records = RecordLinesStart(target, classes);
    const off_t oldRecords = RecordLinesStart(before, oldClasses);
    if (records < 0 || oldRecords < 0 || from < records || from < oldRecords ||
        classes.templates() != oldClasses.templates())
        return false;
    // On to the start of the first whole line of the common end.
    const off_t tail = Common(a, b, shorter - from, true);
    if (tail < 0) return false;
    off_t toA = a.size(), toB = b.size();
    if (tail > 0) {
        const off_t start = a.size() - tail;
        std::string beforeA, beforeB;
        const bool lineStart = start - 2 >= from && a.read(start - 2, 2, beforeA) &&
                               b.read(b.size() - tail - 2, 2, beforeB) && beforeA == "\r\n" && beforeB == "\r\n";
        off_t skip = 0;
        if (!lineStart) {
            if (!a.read(start, static_cast<std::size_t>(std::min<off_t>(kWindow, tail)), window)) return false;
            const auto end = window.find("\r\n");
            if (end == std::string::npos) return false;
            skip = static_cast<off_t>(end) + 2;
        }
        toA = start + skip;
        toB = b.size() - tail + skip;
    }
    if (toA < from || toB < from) return false;
    return MiddleIds(a, from, toA, classes, old) && MiddleIds(b, from, toB, classes, now);
}

using EachId = std::function<bool(const std::function<void(LineId)>&)>;

// `old` holds the old lines' identities and keeps those the new file lacks;
// the new ones, handed out by `eachNew`, are matched against them a batch at
// a time, never all held, and those the old file lacks go into `added`.
bool MatchIds(std::vector<LineId>& old, const EachId& eachNew, std::vector<LineId>& added) {
    OldIds oldIds(old);
    std::vector<LineId> batch;
    batch.reserve(kMatchBatch);
    const auto matchBatch = [&] {
        std::sort(batch.begin(), batch.end());
        oldIds.match(batch, added);
        batch.clear();
    };
    if (!eachNew([&](LineId id) {
            batch.push_back(id);
            if (batch.size() == kMatchBatch) matchBatch();
        }))
        return false;
    matchBatch();
    oldIds.keepUnmatched();
    return true;
}

// A line or two changed among the records (see ChangedRecordLines).
bool ChangedLinesInPlace(const std::string& before, const std::string& target, std::vector<LineId>& removed,
                         std::vector<LineId>& added) {
    std::vector<LineId> now;
    if (!ChangedRecordLines(before, target, removed, now)) return false;
    return MatchIds(
        removed,
        [&](const std::function<void(LineId)>& take) {
            for (const LineId id : now) take(id);
            return true;
        },
        added);
}

// Any other rewrite: every line's identity, eight bytes a line of the old
// file whatever the line's length.
bool EveryLineCompared(const std::string& before, const std::string& target, std::vector<LineId>& removed,
                       std::vector<LineId>& added) {
    const auto identities = [](const std::string& path, const std::function<void(LineId)>& take) {
        LineIdentifier identifier;
        return ForEachLine(path,
                           [&](std::string_view line) {
                               if (const LineId id = identifier.take(line).id) take(id);
                               return true;
                           })
            .ok();
    };
    if (!identities(before, [&](LineId id) { removed.push_back(id); })) return false;
    return MatchIds(
        removed, [&](const std::function<void(LineId)>& take) { return identities(target, take); }, added);
}

}  // namespace

bool ChangedLines(const std::string& before, const std::string& target, std::vector<LineId>& removed,
                  std::vector<LineId>& added) {
    // The cheapest comparison that applies, each from nothing.
    const auto compared =
        [&](bool (*compare)(const std::string&, const std::string&, std::vector<LineId>&, std::vector<LineId>&)) {
            removed.clear();
            added.clear();
            return compare(before, target, removed, added);
        };
    if (!compared(ChangedLinesInPlace) && !compared(ClassChangeLines) && !compared(EveryLineCompared)) return false;
    // The journal keeps the latest event per line: a line twice in the file needs one.
    for (std::vector<LineId>* ids : {&removed, &added}) {
        std::sort(ids->begin(), ids->end());
        ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
    }
    return true;
}

}  // namespace arcavo
