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

// Names of bytes end to end in one buffer: a few bytes for each name beside
// its own, where a string per name would cost dozens. Each entry is the
// place of its line (8 bytes) followed by the name.
struct RecordNames {
    static constexpr std::size_t kPlaceBytes = sizeof(PackedPlace);
    std::string bytes;
    std::vector<std::uint32_t> ends;  // entry i ends at ends[i] and starts where entry i - 1 ends

    std::size_t size() const { return ends.size(); }
    std::size_t start(std::size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
    std::string_view at(std::size_t i) const {
        const std::size_t from = start(i) + kPlaceBytes;
        return std::string_view(bytes).substr(from, ends[i] - from);
    }
    PackedPlace place(std::size_t i) const;
    void setPlace(std::size_t i, PackedPlace place);
    // False, with nothing added, when the buffer would pass what the ends can
    // address (4 GiB).
    bool add(std::string_view name, PackedPlace place = kNoPlace);
    // The same at index i, entries from i on moving up one.
    bool insert(std::size_t i, std::string_view name, PackedPlace place = kNoPlace);
    // Entry i's name replaced, its place kept.
    bool rename(std::size_t i, std::string_view name);
    void erase(std::size_t first, std::size_t count);

private:
    // Moves the ends of the entries from `i` on by `delta` bytes.
    void shiftEnds(std::size_t i, std::ptrdiff_t delta);
};

// The plain names of the record lines of class `classNo`, in file order,
// each with its line's place. The header, class lines and damaged lines are
// passed over. Fails (EFBIG) if the names pass 4 GiB.
// `lines`, when given, receives the number of lines read.
Status ListRecordNames(const std::string& path, int classNo, RecordNames& names, std::uint64_t* lines = nullptr);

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
