/*
 * Keeps a log per machine of which lines of a data file were added, removed or replaced, and reads
 * the logs of several machines back into one history. Writers call JournalAppend or JournalRewrite
 * after their change; what these record goes through AppendEvents, which appends to this machine's
 * journal and runs Compact once it has grown enough. ReadLineHistory goes the other way, from
 * JournalPaths through ReadJournal to the latest event about each line. No lock is taken here:
 * writers must hold the data file's lock. Two global pointers, set by scope objects, replace the
 * machine id or a rewrite's events.
 */
#include "storage/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <bit>
#include <chrono>
#include <functional>
#include <random>
#include <unordered_map>
#include <utility>

#include "storage/dataformat.h"
#include "storage/filesystem.h"
#include "storage/line_changes.h"

namespace arcavo {

namespace {

constexpr std::string_view kJournalMagic = "arcavo-journal 1 ";
constexpr std::string_view kJournalSuffix = ".journal";
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// r must be 1 to 63: at 0 the right shift would be by 64 bits, which is undefined.
std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Little-endian whatever the machine, so that two machines agree on a hash.
std::uint64_t Load(const char* p, std::size_t n) {
    std::uint64_t k = 0;
    if (n == sizeof k && std::endian::native == std::endian::little) {
        std::memcpy(&k, p, sizeof k);  // the same value in one load: a full comparison hashes every line
        return k;
    }
    for (std::size_t i = 0; i < n; ++i) k |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return k;
}

// Fixed width, high digit first: 42 gives 000000000000002a. ParseHex takes back exactly this form,
// so neither may change alone.
std::string Hex(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xf];
    return text;
}

// Takes exactly 16 lower-case hex digits, which fill 64 bits without overflow. After a bad digit
// `value` is left half built, so use it only when the result is true.
bool ParseHex(std::string_view text, std::uint64_t& value) {
    if (text.size() != 16) return false;
    value = 0;
    for (const char c : text) {
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= static_cast<std::uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= static_cast<std::uint64_t>(c - 'a' + 10);
        else
            return false;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const auto slash = LastSeparator(path);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const auto slash = LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The default argument is evaluated at the call, so Fail must come before any other call that
// could change errno.
Status Fail(Failure failure, int error = errno) { return Status{failure, error, false}; }

Status WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = Fs().write(fd, text.data(), text.size());
        // A write may take only a part: if 60 of 100 bytes go out, the next round starts at byte
        // 60. A count of 0 sets no errno, so it is reported as a full disk instead of looping for
        // ever.
        if (written <= 0) return Fail(Failure::Write, written == 0 ? ENOSPC : errno);
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::string RandomHex() {
    std::random_device random;
    const std::uint64_t value = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    return Hex(value);
}

bool ValidMachineId(std::string_view id) {
    std::uint64_t ignored;
    return ParseHex(id, ignored);
}

// One read of 64 bytes is plenty for a 16-digit id and its newline. O_NONBLOCK keeps the open from
// hanging on a named pipe. A failure and an empty file look the same to the caller.
std::string ReadSmallFile(const std::string& path) {
    const int fd = Fs().open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0) return {};
    char buffer[64];
    const ssize_t got = Fs().read(fd, buffer, sizeof buffer);
    Fs().close(fd);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

// Each folder on the way that is not there yet, owner-only. The first
// separator of an absolute path, and a drive such as "C:", are no folder.
void MakeFolders(const std::string& folder) {
    // For /home/u/.local this makes /home, /home/u and /home/u/.local in turn. Results are
    // ignored: mkdir fails on a folder already there, and a real failure shows when a file in it
    // is opened.
    for (std::size_t at = folder.find_first_of(kSeparators, 1);; at = folder.find_first_of(kSeparators, at + 1)) {
        const std::string part = folder.substr(0, at);
        const bool drive = part.size() == 2 && part[1] == ':';
        if (!part.empty() && !drive && !EndsWithSeparator(part)) Fs().mkdir(part, S_IRWXU);
        if (at == std::string::npos) break;
    }
}

std::string* gMachineOverride = nullptr;
// The newest live JournalOverride, which links to the one before it. The scopes own the objects,
// not this list.
JournalOverride* gJournalOverride = nullptr;

// Gives for example 1700000000000 + 000000000000002a; a Replaced event adds a space and a second
// id. ReadJournal relies on these single spaces and widths.
void AppendEventText(const JournalEvent& event, std::string& text) {
    text += std::to_string(event.timeMs);
    text += ' ';
    text += static_cast<char>(event.op);
    text += ' ';
    text += Hex(event.id);
    if (event.op == JournalOp::Replaced) {
        text += ' ';
        text += Hex(event.replacement);
    }
    text += "\r\n";
}

std::string JournalText(const std::vector<JournalEvent>& events) {
    std::string text;
    for (const auto& event : events) AppendEventText(event, text);
    return text;
}

// Padding to 12 digits makes the header 17 + 12 + 2 = 31 bytes for any size below 10^12. Compact
// and AppendEvents need that, as the size they put in counts the header itself: a body of 1000
// bytes gives 000000001031.
std::string JournalHeader(std::size_t compactedSize) {
    std::string size = std::to_string(compactedSize);
    return std::string(kJournalMagic) + std::string(12 - std::min<std::size_t>(12, size.size()), '0') + size + "\r\n";
}

// The size a journal had right after it was last compacted, from its first line.
off_t CompactedSize(int fd) {
    char buffer[64];
    const ssize_t got = Fs().pread(fd, buffer, sizeof buffer, 0);
    // Without a readable header the answer is 0, which leaves kJournalCompactAt as the only limit.
    if (got <= 0) return 0;
    const std::string_view first(buffer, static_cast<std::size_t>(got));
    if (!first.starts_with(kJournalMagic)) return 0;
    off_t size = 0;
    for (const char c : first.substr(kJournalMagic.size())) {
        if (c < '0' || c > '9') break;
        size = size * 10 + (c - '0');
    }
    return size;
}

// One event per line, the latest; expired ones dropped.
void Compact(const std::string& path, long long nowMs) {
    std::vector<JournalEvent> events;
    if (!ReadJournal(path, events).ok()) return;
    std::unordered_map<LineId, std::size_t> latest;
    // The position in the journal decides what is latest, not the time, since the clock may have
    // been set back between two events.
    for (std::size_t i = 0; i < events.size(); ++i) {
        latest[events[i].id] = i;
        if (events[i].op == JournalOp::Replaced) latest[events[i].replacement] = i;
    }
    std::vector<JournalEvent> kept;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& event = events[i];
        if (nowMs - event.timeMs > kJournalKeepMs) continue;
        // A Replaced event speaks of two lines and stays while it is the latest for either. Of
        // Added A, Replaced A by B, Removed B, the first is dropped, the second stays for A and
        // the third for B.
        if (latest[event.id] == i || (event.op == JournalOp::Replaced && latest[event.replacement] == i))
            kept.push_back(event);
    }
    const std::string body = JournalText(kept);
    const std::string text = JournalHeader(JournalHeader(0).size() + body.size()) + body;
    const std::string fresh = path + ".new";
    Fs().unlink(fresh);  // one left by a compaction that died; the lock keeps out any other
    const int fd = Fs().open(fresh, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, kOwnerOnly);
    if (fd < 0) return;
    FileInfo old{};
    bool ok = Fs().stat(path, &old) == 0;
    if (ok) {
        // The rename puts a new file in place of the old one, so owner and group are carried over;
        // JournalPaths passes over a journal with another owner than the data file's.
        FileInfo mine{};
        if (Fs().fstat(fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid))
            Fs().fchown(fd, old.st_uid, old.st_gid);
    }
    // The text has to reach the disk before the rename, or a crash could leave the journal's name
    // on an incomplete file.
    ok = ok && WriteAll(fd, text).ok() && Fs().fsync(fd) == 0;
    // The close stands first so that it runs even after a failure.
    ok = Fs().close(fd) == 0 && ok;
    // The old journal is untouched up to the rename, so a failure costs only the fresh copy.
    if (!ok || Fs().rename(fresh, path) != 0) Fs().unlink(fresh);
}

bool SameEvents(const std::string& a, const std::string& b) { return ResolvedPath(a) == ResolvedPath(b); }

}  // namespace

// Takes eight bytes at a time, then the 0 to 7 left over. The length goes into the start value
// because the tail is padded with zeros: the letter a alone and a followed by a zero byte load the
// same tail word. Results are stored in journals and compared between machines, so changing a
// constant here would cut the stored ids off from their lines.
std::uint64_t Hash64(std::string_view bytes, std::uint64_t seed) {
    constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
    std::uint64_t h = Mix(seed ^ (kGolden * (bytes.size() + 1)));
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        h ^= Mix(Load(bytes.data() + i, 8) + kGolden);
        h = Rotl(h, 27) * kGolden + 0x52dce729;
    }
    h ^= Mix(Load(bytes.data() + i, bytes.size() - i) ^ 0x2545F4914F6CDD1DULL);
    return Mix(h);
}

// A record's identity has its lowest bit set, a class line's has it clear,
// so that a list of identities tells the two apart; 0 is no identity.
LineId LineIdentifier::RecordId(std::string_view line, std::uint64_t classKey) {
    // The first byte is left out and the class key seeds the hash instead, so a record keeps its
    // id when its class is renumbered. The min keeps substr from throwing on an empty line.
    return Hash64(line.substr(std::min<std::size_t>(1, line.size())), classKey) | 1;
}

LineId LineIdentifier::ClassId(std::string_view plainTemplate) {
    // A hash of 1 would become 0, the value for no identity, so 2 takes its place and is still
    // even.
    const LineId id = Hash64(plainTemplate, 0x636c6173734c696eULL) & ~LineId{1};
    return id == 0 ? 2 : id;
}

std::uint64_t LineIdentifier::TemplateKey(std::string_view plainTemplate) {
    return Hash64(plainTemplate, 0x436c6173734b6579ULL);
}

std::uint64_t LineIdentifier::classKey(int classNo) const {
    if (classNo >= 0 && classNo < kBuiltinClasses) return Hash64("builtin", static_cast<std::uint64_t>(classNo) + 1);
    const auto user = static_cast<std::size_t>(classNo - kBuiltinClasses);
    // For a number below kBuiltinClasses `user` wraps to a huge value, so the first test goes with
    // the second. A number past the classes met so far gets a key from the number alone.
    if (classNo >= kBuiltinClasses && user < keys_.size()) return keys_[user];
    return Hash64("noclass", static_cast<std::uint64_t>(classNo) + 1);
}

IdentifiedLine LineIdentifier::take(std::string_view line) {
    if (lineNo_++ == 0) return {LineKind::Header, 0, -1};
    // The first record line ends the class section for good: a class line after it comes out as
    // Other and takes no number, so the keys are settled from here on.
    if (!classLinesOver_ && IsRecordLine(line)) classLinesOver_ = true;
    if (!classLinesOver_) {
        if (templates_.size() >= static_cast<std::size_t>(kMaxClasses - kBuiltinClasses)) return {};
        auto text = ClassLineTemplate(line);
        if (!text) return {};
        // templates_ and keys_ grow together, so a user class's number is its index in both plus
        // kBuiltinClasses.
        const int classNo = kBuiltinClasses + static_cast<int>(templates_.size());
        keys_.push_back(TemplateKey(*text));
        const LineId id = ClassId(*text);
        templates_.push_back(std::move(*text));
        return {LineKind::Class, id, classNo};
    }
    if (!IsRecordLine(line)) return {};
    const int classNo = ClassNumber(line);
    return {LineKind::Record, RecordId(line, classKey(classNo)), classNo};
}

// Wall-clock time, because ReadLineHistory compares the times of different machines. It can jump
// back, so the order within one journal counts for more.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string StateFolder() {
#ifdef _WIN32
    const char* local = std::getenv("LOCALAPPDATA");
    if (local && local[0] != '\0') return std::string(local) + "\\arcavo";
    return {};
#else
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/arcavo";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/arcavo";
    return {};
#endif
}

std::string MachineId() {
    if (gMachineOverride) return *gMachineOverride;
    // Only a valid id is cached, so after a failure the next call tries afresh.
    static std::string cached;
    if (!cached.empty()) return cached;
    const std::string folder = StateFolder();
    if (folder.empty()) return {};
    const std::string path = folder + "/machine-id";
    std::string id = ReadSmallFile(path).substr(0, 16);
    if (ValidMachineId(id)) return cached = id;
    MakeFolders(folder);
    // Written whole under another name first: a second program starting at
    // the same moment either finds no id or a whole one, never half of one.
    const std::string fresh = path + ".tmp-" + std::to_string(Fs().processId()) + "-" + RandomHex();
    const int fd = Fs().open(fresh, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, kOwnerOnly);
    if (fd < 0) return {};
    id = RandomHex();
    bool ok = WriteAll(fd, id + "\n").ok() && Fs().fsync(fd) == 0;
    ok = Fs().close(fd) == 0 && ok;
    // When another program has put its id there first, this rename fails; the own id is dropped
    // and the other's read below, so that both programs use one id.
    if (ok && Fs().renameNoReplace(fresh, path) == 0) return cached = id;
    Fs().unlink(fresh);
    id = ReadSmallFile(path).substr(0, 16);
    return ValidMachineId(id) ? cached = id : std::string();
}

ScopedMachineId::ScopedMachineId(std::string id) : hadPrevious_(gMachineOverride != nullptr) {
    if (hadPrevious_) previous_ = *gMachineOverride;
    gMachineOverride = new std::string(std::move(id));
}

// Nested scopes must end in reverse order, as each puts back the copy it took at its start.
ScopedMachineId::~ScopedMachineId() {
    delete gMachineOverride;
    gMachineOverride = hadPrevious_ ? new std::string(previous_) : nullptr;
}

std::string JournalPath(const std::string& dataPath, const std::string& machine) {
    const std::string target = ResolvedPath(dataPath);
    return FolderOf(target) + "." + NameOf(target) + "." + machine + std::string(kJournalSuffix);
}

std::vector<std::string> JournalPaths(const std::string& dataPath) {
    const std::string target = ResolvedPath(dataPath);
    const std::string folder = FolderOf(target);
    const std::string prefix = "." + NameOf(target) + ".";
    std::vector<std::string> names;
    std::vector<std::string> paths;
    // Only the data file's owner's journals count: one planted by another
    // user could otherwise have a merge drop records.
    FileInfo store{};
    if (Fs().stat(target, &store) != 0 || Fs().listFolder(folder, names) != 0) return paths;
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (name.size() <= prefix.size() + kJournalSuffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(kJournalSuffix))
            continue;
        const std::string path = folder + name;
        FileInfo st{};
        // With lstat a symbolic link is judged as a link and left out, instead of passing as the
        // file it leads to.
        if (Fs().lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == store.st_uid) paths.push_back(path);
    }
    return paths;
}

Status ReadJournal(const std::string& journalPath, std::vector<JournalEvent>& events) {
    return ForEachLine(journalPath, [&](std::string_view line) {
        // "<time> <op> <id>" or "<time> ~ <id> <replacement>"
        const auto space = line.find(' ');
        // The shortest event has space + 3 + 16 characters, so the indexing below stays in range.
        // The header line drops out here too: its first space is at 14 and it has 29 characters
        // where 33 are needed.
        if (space == std::string_view::npos || space == 0 || space > 19 || line.size() < space + 3 + 16) return true;
        JournalEvent event;
        for (const char c : line.substr(0, space)) {
            if (c < '0' || c > '9') return true;
            event.timeMs = event.timeMs * 10 + (c - '0');
        }
        const char op = line[space + 1];
        if (line[space + 2] != ' ') return true;
        const std::string_view ids = line.substr(space + 3);
        if (op == '+' || op == '-') {
            if (!ParseHex(ids, event.id)) return true;
            event.op = op == '+' ? JournalOp::Added : JournalOp::Removed;
        } else if (op == '~') {
            if (ids.size() != 33 || ids[16] != ' ' || !ParseHex(ids.substr(0, 16), event.id) ||
                !ParseHex(ids.substr(17), event.replacement))
                return true;
            event.op = JournalOp::Replaced;
        } else {
            return true;
        }
        events.push_back(event);
        return true;
    });
}

namespace {

// Appends `count` events, the text of event i being what `event(i, text)`
// adds to `text`, a piece at a time: a rewrite that removes a million lines
// never holds their text whole. A new journal written from `oneEachLine`
// events (no line twice, none expired) counts as compacted already.
Status AppendEvents(const std::string& dataPath, std::size_t count,
                    const std::function<void(std::size_t, std::string&)>& event, bool oneEachLine) {
    // Returning before anything is opened keeps a change without events from creating a journal.
    if (count == 0) return {};
    const std::string machine = MachineId();
    if (machine.empty()) return Fail(Failure::Open, ENOENT);
    const std::string target = ResolvedPath(dataPath);
    const std::string path = JournalPath(target, machine);
    // Read too: the first line says when the journal is due for compaction.
    const int fd = Fs().open(path, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK, kOwnerOnly);
    if (fd < 0) return Fail(Failure::Open);
    FileInfo st{};
    if (Fs().fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Fs().close(fd);
        return Fail(Failure::NotAFile, 0);
    }
    // As protected as the data file, and its owner's, as the lock file is.
    FileInfo store{};
    if (Fs().stat(target, &store) == 0 && (st.st_uid != store.st_uid || st.st_gid != store.st_gid))
        Fs().fchown(fd, store.st_uid, store.st_gid);
    if ((st.st_mode & 0777) != kOwnerOnly) Fs().fchmod(fd, kOwnerOnly);
    constexpr std::size_t kPiece = 1 << 20;
    std::string text;
    off_t written = 0;
    if (st.st_size == 0) {
        std::size_t compacted = 0;
        // The header is written first but states the full size, so the events are turned into text
        // twice: here for their length, then below for writing. `event` must therefore give the
        // same text for the same i both times.
        if (oneEachLine) {
            compacted = JournalHeader(0).size();
            for (std::size_t i = 0; i < count; ++i, text.clear()) {
                event(i, text);
                compacted += text.size();
            }
        }
        text = JournalHeader(compacted);
    }
    Status status;
    for (std::size_t i = 0; i < count && status.ok(); ++i) {
        event(i, text);
        // In a new journal `text` starts with the header, which goes out with the first piece. A
        // piece is written once it reaches 1 MiB or at the last event.
        if (text.size() < kPiece && i + 1 < count) continue;
        status = WriteAll(fd, text);
        written += static_cast<off_t>(text.size());
        text.clear();
    }
    const off_t size = st.st_size + written;
    // After a compacted size of 100000 the 256 KiB limit decides; after 200000 the journal must
    // pass 400000. The size is read while `fd` is open, but Compact waits for the close, as it
    // puts a new file under the path.
    const bool due = status.ok() && size > kJournalCompactAt && size > 2 * CompactedSize(fd);
    if (Fs().close(fd) != 0 && status.ok()) status = Fail(Failure::Write);
    if (due) Compact(path, NowMs());
    return status;
}

}  // namespace

// A caller's list may name a line twice, so a new journal's header says 0, not compacted yet.
Status WriteJournalEvents(const std::string& dataPath, const std::vector<JournalEvent>& events) {
    return AppendEvents(
        dataPath, events.size(), [&](std::size_t i, std::string& text) { AppendEventText(events[i], text); }, false);
}

void JournalAppend(const std::string& target, std::string_view line) {
    if (!IsRecordLine(line)) return;
    LineIdentifier identifier;
    // The record's key needs only the class lines, and none counts after the first record, so
    // reading stops there.
    if (!ForEachLine(target, [&](std::string_view text) {
             return identifier.take(text).kind != LineKind::Record;
         }).ok())
        return;
    const LineId id = LineIdentifier::RecordId(line, identifier.classKey(ClassNumber(line)));
    // A hook's failure leaves the data file as written (see journal.h).
    Disregard(WriteJournalEvents(target, {{NowMs(), JournalOp::Added, id, 0}}));
}

void JournalRewrite(const std::string& target, const std::string& before) {
    for (JournalOverride* scope = gJournalOverride; scope; scope = scope->previous_) {
        if (!SameEvents(scope->target_, target)) continue;
        Disregard(WriteJournalEvents(target, scope->events_));  // a hook: see journal.h
        // Cleared so that a second rewrite within the same scope does not journal these events
        // again.
        scope->events_.clear();
        return;
    }
    if (before.empty()) return;  // the old content is gone: nothing to compare with
    std::vector<LineId> removed, added;
    if (!ChangedLines(before, target, removed, added)) return;
    const long long time = NowMs();
    // One record line for another: a field change, the one rewrite that
    // replaces a record.
    if (removed.size() == 1 && added.size() == 1 && (removed[0] & 1) && (added[0] & 1)) {
        // Both low bits are set, which marks two record ids (see RecordId). A pair with a class
        // line in it goes on to separate events below.
        Disregard(WriteJournalEvents(target, {{time, JournalOp::Replaced, removed[0], added[0]}}));  // a hook
        return;
    }
    // One index runs over both lists: with 2 removed and 3 added, 0 and 1 are removals and 2 to 4
    // take added[0] to added[2]. `time` is fixed beforehand, so both passes of AppendEvents see
    // equal text.
    const auto event = [&](std::size_t i, std::string& text) {
        AppendEventText(i < removed.size() ? JournalEvent{time, JournalOp::Removed, removed[i], 0}
                                           : JournalEvent{time, JournalOp::Added, added[i - removed.size()], 0},
                        text);
    };
    // A hook: see journal.h.
    Disregard(AppendEvents(target, removed.size() + added.size(), event, true));
}

JournalOverride::JournalOverride(std::string dataPath, std::vector<JournalEvent> events)
    : target_(std::move(dataPath)), events_(std::move(events)), previous_(gJournalOverride) {
    gJournalOverride = this;
}

JournalOverride::~JournalOverride() {
    // Walks the links rather than the objects, so the head and an inner link are changed alike and
    // scopes may end in any order.
    for (JournalOverride** at = &gJournalOverride; *at; at = &(*at)->previous_) {
        if (*at == this) {
            *at = previous_;
            break;
        }
    }
}

// A binary search, so `latest` must stay sorted by id, as ReadLineHistory leaves it. Null means
// that no event about the line is known. The pointer holds only while `latest` is unchanged.
const LineHistory::Latest* LineHistory::find(LineId id) const {
    const auto it = std::lower_bound(latest.begin(), latest.end(), id,
                                     [](const auto& entry, LineId wanted) { return entry.first < wanted; });
    return it != latest.end() && it->first == id ? &it->second : nullptr;
}

// A line without any event counts as not removed.
bool LineHistory::removed(LineId id) const {
    const Latest* entry = find(id);
    return entry && entry->removed;
}

LineHistory ReadLineHistory(const std::string& dataPath, long long nowMs) {
    struct Entry {
        long long timeMs;
        bool removed;
        std::size_t journal;
    };
    std::unordered_map<LineId, Entry> latest;
    LineHistory history;
    const auto note = [&](LineId id, long long time, bool removed, std::size_t journal) {
        auto [it, fresh] = latest.try_emplace(id, Entry{time, removed, journal});
        if (fresh) return;
        Entry& entry = it->second;
        // In one journal the later line wins, whatever the clock said;
        // between two machines the later time, and at the same moment
        // keeping the line wins over removing it.
        const bool later =
            journal == entry.journal || time > entry.timeMs || (time == entry.timeMs && entry.removed && !removed);
        // Say journal 0 removed a line at time 500. Journal 1 adding it at 500 or 501 wins, at 499
        // it loses; a further event in journal 0 wins even at 400.
        if (later) entry = Entry{time, removed, journal};
    };
    const auto paths = JournalPaths(dataPath);
    for (std::size_t journal = 0; journal < paths.size(); ++journal) {
        std::vector<JournalEvent> events;
        // An unreadable journal tells nothing: its lines stay unknown, and
        // the merge keeps what it cannot place.
        Disregard(ReadJournal(paths[journal], events));
        for (const auto& event : events) {
            if (nowMs - event.timeMs > kJournalKeepMs) continue;
            switch (event.op) {
            case JournalOp::Added: note(event.id, event.timeMs, false, journal); break;
            case JournalOp::Removed: note(event.id, event.timeMs, true, journal); break;
            case JournalOp::Replaced:
                note(event.id, event.timeMs, true, journal);
                note(event.replacement, event.timeMs, false, journal);
                // Listed whatever `note` decided, so a later event about either line does not hide
                // the link between them.
                history.replacements.push_back({event.id, event.replacement, event.timeMs});
                break;
            }
        }
    }
    history.latest.reserve(latest.size());
    for (const auto& [id, entry] : latest) history.latest.push_back({id, {entry.timeMs, entry.removed}});
    // The hash map has no order of its own, and find depends on this one.
    std::sort(history.latest.begin(), history.latest.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return history;
}

}  // namespace arcavo
