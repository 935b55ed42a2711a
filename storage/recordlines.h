// Finding records in the data file: the names of a class, and the line of a
// record looked up by its enciphered name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/datafile.h"

namespace arcavo {

// Where a record's line lies in the file it was listed from: its first
// byte and its number, packed in 8 bytes (40 bits the offset, 24 the line
// number). A line out of that reach, or a name added by hand, has none.
struct LinePlace {
    std::uint64_t offset = 0;
    std::uint32_t lineNo = 0;
};
using PackedPlace = std::uint64_t;
inline constexpr PackedPlace kNoPlace = ~PackedPlace{0};
PackedPlace PackPlace(std::uint64_t offset, std::uint64_t lineNo);
std::optional<LinePlace> UnpackPlace(PackedPlace place);

class RecordNames;

// The plain names of the record lines of class `classNo`, in file order,
// each with its line's place. The header, class lines and damaged lines are
// passed over. Fails (EFBIG) if the names pass 4 GiB.
// `lines`, when given, receives the number of lines read.
Status ListRecordNames(const std::string& path, int classNo, RecordNames& names, std::uint64_t* lines = nullptr);

// Names of bytes end to end in one buffer: a few bytes for each name beside
// its own, where a string per name would cost dozens. Each entry is the
// place of its line (8 bytes) followed by the name; entries stay where they
// were added (file order, then the names added later), and the list's order
// is a row's entry number apiece, 4 bytes a name: sorting moves those alone,
// and a name put in at its row moves 4 bytes of each later row, not the
// names. Every accessor takes a row.
class RecordNames {
public:
    static constexpr std::size_t kPlaceBytes = sizeof(PackedPlace);

    std::size_t size() const { return rows_.size(); }
    std::string_view at(std::size_t row) const { return nameOf(rows_[row]); }
    PackedPlace place(std::size_t row) const;
    void setPlace(std::size_t row, PackedPlace place);
    // Whether a name of `length` bytes can be added: the buffer stops where
    // the ends can address (4 GiB).
    bool canAdd(std::size_t length) const;
    // False, with nothing added, when the buffer is full.
    bool add(std::string_view name, PackedPlace place = kNoPlace);
    // The same at row `row`, the rows from there on moving down one.
    bool insert(std::size_t row, std::string_view name, PackedPlace place = kNoPlace);
    // Row `row`'s name replaced, its place kept.
    bool rename(std::size_t row, std::string_view name);
    void erase(std::size_t firstRow, std::size_t count);

private:
    friend Status ListRecordNames(const std::string& path, int classNo, RecordNames& names, std::uint64_t* lines);
    friend void SortRecordNames(RecordNames& names);

    std::size_t start(std::uint32_t entry) const { return entry == 0 ? 0 : ends_[entry - 1]; }
    std::string_view nameOf(std::uint32_t entry) const {
        const std::size_t from = start(entry) + kPlaceBytes;
        return std::string_view(bytes_.data() + from, ends_[entry] - from);
    }
    // Moves the ends of the entries from `entry` on by `delta` bytes.
    void shiftEnds(std::uint32_t entry, std::ptrdiff_t delta);
    // Makes room for `more` bytes, when the buffer is full as far as the
    // names of a file of `fileSize` bytes read up to `offset` let one judge.
    void reserveFor(std::size_t more, std::uint64_t offset, std::uint64_t fileSize);

    std::vector<char> bytes_;          // not a string: its room is what is asked for
    std::vector<std::uint32_t> ends_;  // entry i ends at ends_[i] and starts where entry i - 1 ends
    std::vector<std::uint32_t> rows_;  // the entry of each row
};

struct RecordMatch {
    std::optional<std::string> line;  // the record's line, when found
    std::size_t lineNo = 0;           // its 0-based number
    long long lastLineRead = -1;      // number of the last line read
};

// The first record line of class `classNo` whose name field equals
// `encipheredName`. Only the name fields are compared, nothing is deciphered.
Status FindRecord(const std::string& path, int classNo, const std::string& encipheredName, RecordMatch& match,
                  FileStamp* stamp = nullptr);

// The record line at `place` of the file, read alone, when the file is still
// the one stamped `listed` (taken when the place was) and that line is a
// record line of class `classNo` named `encipheredName`: what FindRecord
// finds when `place` is where the first such line lies. `match.line` stays
// empty otherwise (Stale: the file changed).
Status ReadRecordAt(const std::string& path, const FileStamp& listed, const LinePlace& place, int classNo,
                    const std::string& encipheredName, RecordMatch& match);

// The first line after the header that reads `line` (a record line as it
// was read) byte for byte, wherever it now stands in the file; `match.line`
// stays empty when none does.
Status FindRecordLine(const std::string& path, std::string_view line, RecordMatch& match);

// Rewrites the data file with the record line that reads `expected` replaced
// by `replacement`, or removed when there is none. The line is found by its
// bytes, as FindRecordLine finds it: another program may have added or
// removed lines above it since it was read. Fails with Stale, writing
// nothing, when no record line reads `expected` any more (the record was
// changed or deleted meanwhile).
// `storeHeader` and `change` as for Rewrite; `change` also tells where the
// record's line was and how far the lines after it moved.
Status RewriteRecordLine(const std::string& path, const std::string& expected,
                         const std::optional<std::string>& replacement, std::string_view storeHeader = {},
                         WrittenChange* change = nullptr);

}  // namespace arcavo
