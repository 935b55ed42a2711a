// Finding records in the data file: the names of a class, and the line of a
// record looked up by its enciphered name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "storage/datafile.h"

namespace arcavo {

// The plain names of the record lines of class `classNo`, in file order.
// The header, class lines and damaged lines are passed over.
Status ListRecordNames(const std::string& path, int classNo, std::vector<std::string>& names);

struct RecordMatch {
    std::optional<std::string> line;  // the record's line, when found
    std::size_t lineNo = 0;           // its 0-based number
    long long lastLineRead = -1;      // number of the last line read
};

// The first record line of class `classNo` whose name field equals
// `encipheredName`. Only the name fields are compared, nothing is deciphered.
Status FindRecord(const std::string& path, int classNo, const std::string& encipheredName, RecordMatch& match,
                  FileStamp* stamp = nullptr);

// Rewrites the data file with line `lineNo` replaced by `replacement`, or
// removed when there is none, provided that the line still reads `expected`.
// Fails with Stale otherwise.
Status RewriteRecordLine(const std::string& path, std::size_t lineNo, const std::string& expected,
                         const std::optional<std::string>& replacement);

}  // namespace arcavo
