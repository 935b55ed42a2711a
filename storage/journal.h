// What a merge of two versions of the data file needs to know and the file
// itself cannot say: which lines were removed, and which line took the place
// of which. Each machine keeps its own journal beside the data file, so that
// the sync client carries it to the others and no two machines ever write
// the same file. A journal holds hashes of lines and times, never a line's
// text: nothing in it can be read back into a record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/datafile.h"

namespace arcavo {

using LineId = std::uint64_t;

// A 64-bit hash of bytes: an identity for lines, not a protection.
std::uint64_t Hash64(std::string_view bytes, std::uint64_t seed = 0);

enum class LineKind { Header, Class, Record, Other };

struct IdentifiedLine {
    LineKind kind = LineKind::Other;
    LineId id = 0;     // 0 for the header and for lines that are neither class nor record
    int classNo = -1;  // a record's class number, a class line's number
};

// Gives each line of a data file, fed from line 0 on, an identity that does
// not depend on class numbers: a class line is known by its template (name
// and labels), a record line by its class's template and its fields. A
// record whose class changes number keeps its identity.
class LineIdentifier {
public:
    IdentifiedLine take(std::string_view line);
    // The plain templates of the user classes met so far, by class number - 3.
    const std::vector<std::string>& templates() const { return templates_; }
    // The key of class `classNo` as the lines so far define it.
    std::uint64_t classKey(int classNo) const;
    // A record line's identity under the given class key.
    static LineId RecordId(std::string_view line, std::uint64_t classKey);
    static LineId ClassId(std::string_view plainTemplate);
    static std::uint64_t TemplateKey(std::string_view plainTemplate);

private:
    std::vector<std::string> templates_;
    std::vector<std::uint64_t> keys_;
    std::size_t lineNo_ = 0;
    bool classLinesOver_ = false;
};

enum class JournalOp : char { Added = '+', Removed = '-', Replaced = '~' };

struct JournalEvent {
    long long timeMs = 0;  // milliseconds since 1970, the machine's clock
    JournalOp op = JournalOp::Added;
    LineId id = 0;           // the line added or removed; the line replaced
    LineId replacement = 0;  // Replaced: the line that took its place
    bool operator==(const JournalEvent&) const = default;
};

// Events older than this count for nothing and are dropped when a journal is
// compacted: a machine that comes back after longer may bring back records
// deleted meanwhile, never lose any.
inline constexpr long long kJournalKeepMs = 180LL * 24 * 3600 * 1000;

// A journal is compacted (one event per line, the latest; expired ones
// dropped) once it passes this size and twice its size after the last time.
inline constexpr off_t kJournalCompactAt = 256 << 10;

long long NowMs();

// The program's folder for what it keeps per user: $XDG_STATE_HOME/arcavo,
// else ~/.local/state/arcavo. Empty when neither is known.
std::string StateFolder();

// This machine's identity: 16 hex digits drawn once and kept, owner-only, in
// the state folder. Empty when it cannot be kept (then nothing is journaled).
std::string MachineId();

// Lets a test play several machines in one process.
class ScopedMachineId {
public:
    explicit ScopedMachineId(std::string id);
    ~ScopedMachineId();
    ScopedMachineId(const ScopedMachineId&) = delete;
    ScopedMachineId& operator=(const ScopedMachineId&) = delete;

private:
    std::string previous_;
    bool hadPrevious_;
};

// This machine's journal for a data file: ".<name>.<machine>.journal" beside
// the file the data path leads to.
std::string JournalPath(const std::string& dataPath, const std::string& machine);

// Every journal beside the data file, of every machine (and the sync
// client's conflict copies of them), in name order: regular files of the
// data file's owner only.
std::vector<std::string> JournalPaths(const std::string& dataPath);

// The events of one journal, in their order; malformed lines are passed over.
Status ReadJournal(const std::string& journalPath, std::vector<JournalEvent>& events);

// Appends events to this machine's journal, giving a new journal the data
// file's owner and group and the mode 0600; compacts it when due. Called
// with the data file's lock held, so one program at a time writes it.
Status WriteJournalEvents(const std::string& dataPath, const std::vector<JournalEvent>& events);

// The writers' hooks, called once their change is in place and the lock
// still held. A failure here leaves the data file as written; the merge then
// knows less and keeps more, it never drops what it cannot place.
void JournalAppend(const std::string& target, std::string_view line);
// `before` holds the content the rewrite replaced (the backup's link), or
// is empty when no link to it could be made.
void JournalRewrite(const std::string& target, const std::string& before);

// While alive, the next rewrite of `dataPath` journals `events` instead of
// what it finds changed: a writer that knows exactly what it changes (a
// class created adds one line) spares the comparison of the two files.
class JournalOverride {
public:
    JournalOverride(std::string dataPath, std::vector<JournalEvent> events);
    ~JournalOverride();
    JournalOverride(const JournalOverride&) = delete;
    JournalOverride& operator=(const JournalOverride&) = delete;

private:
    friend void JournalRewrite(const std::string&, const std::string&);
    std::string target_;
    std::vector<JournalEvent> events_;
    JournalOverride* previous_;
};

// The latest event about each line across all journals beside a data file,
// expired ones left out.
struct LineHistory {
    struct Latest {
        long long timeMs = 0;
        bool removed = false;
    };
    std::vector<std::pair<LineId, Latest>> latest;  // sorted by id
    // Replaced events: which line took the place of which, with its time.
    struct Replacement {
        LineId from = 0;
        LineId to = 0;
        long long timeMs = 0;
    };
    std::vector<Replacement> replacements;
    const Latest* find(LineId id) const;
    bool removed(LineId id) const;
};
LineHistory ReadLineHistory(const std::string& dataPath, long long nowMs);

}  // namespace arcavo
