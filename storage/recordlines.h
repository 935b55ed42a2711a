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

// Names of bytes end to end in one buffer: a few bytes for each name beside
// its own, where a string per name would cost dozens.
struct RecordNames {
    std::string bytes;
    std::vector<std::uint32_t> ends;  // name i ends at ends[i] and starts where name i - 1 ends

    std::size_t size() const { return ends.size(); }
    std::size_t start(std::size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
    std::string_view at(std::size_t i) const { return std::string_view(bytes).substr(start(i), ends[i] - start(i)); }
    // False, with nothing added, when the buffer would pass what the ends can
    // address (4 GiB).
    bool add(std::string_view name);
};

// The plain names of the record lines of class `classNo`, in file order.
// The header, class lines and damaged lines are passed over. Fails (EFBIG)
// if the names pass 4 GiB.
Status ListRecordNames(const std::string& path, int classNo, RecordNames& names);

struct RecordMatch {
    std::optional<std::string> line;  // the record's line, when found
    std::size_t lineNo = 0;           // its 0-based number
    long long lastLineRead = -1;      // number of the last line read
};

// The first record line of class `classNo` whose name field equals
// `encipheredName`. Only the name fields are compared, nothing is deciphered.
Status FindRecord(const std::string& path, int classNo, const std::string& encipheredName, RecordMatch& match,
                  FileStamp* stamp = nullptr);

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
// `storeHeader` as for Rewrite.
Status RewriteRecordLine(const std::string& path, const std::string& expected,
                         const std::optional<std::string>& replacement, std::string_view storeHeader = {});

}  // namespace arcavo
