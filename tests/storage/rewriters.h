// The changes that write the data file anew, each run on a data path, with
// the bytes it leaves there from the same old content.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "storage/datafile.h"
#include "storage/recordlines.h"
#include "tests/support/files.h"

namespace arcavo::testing {

inline const std::vector<std::string> kOld = {"header", "class", "record one", "record two"};
inline const std::string kOldBytes = JoinLines(kOld);

// A writer run on the data path, and the bytes it leaves when it succeeds.
struct WriterCase {
    const char* name;
    std::function<Status(const std::string& path)> run;
    std::string after;
};

inline void PrintTo(const WriterCase& writer, std::ostream* out) { *out << writer.name; }

inline const std::vector<WriterCase> kRewriters = {
    {"Rewrite",
     [](const std::string& p) {
         return Rewrite(p, {"new header", "class"});
     },
     "new header\r\nclass\r\n"},
    {"RewriteRecordLine", [](const std::string& p) { return RewriteRecordLine(p, "record one", "record 1"); },
     "header\r\nclass\r\nrecord 1\r\nrecord two\r\n"},
    {"RewriteHeader", [](const std::string& p) { return RewriteHeader(p, "new header"); },
     "new header\r\nclass\r\nrecord one\r\nrecord two\r\n"},
};

}  // namespace arcavo::testing
