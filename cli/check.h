// What a data file holds, as the window would read it, found without the
// password in one pass over the file.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "storage/datafile.h"
#include "storage/dataformat.h"

namespace arcavo::cli {

enum class HeaderTag { Creation, Change, Other };

struct CheckedClass {
    int number = 0;
    std::string name;  // Windows-1252
    std::size_t lineNo = 0;
};

// A line the window passes over or reads only in part; `why` is an Italian
// sentence in UTF-8.
struct DamagedLine {
    std::size_t lineNo = 0;
    std::string why;
};

struct RecordWithoutClass {
    std::size_t lineNo = 0;
    int classNo = 0;
};

struct CheckReport {
    Status read;  // the file could not be read (whole) when not ok
    std::size_t lineCount = 0;
    bool headerPresent = false;    // the file has a first line
    bool passwordPresent = false;  // it holds an RS: a password before it
    HeaderTag tag = HeaderTag::Other;
    std::vector<CheckedClass> classes;           // the user classes loaded
    std::vector<std::size_t> ignoredClassLines;  // class lines past the seventh
    std::array<std::size_t, kMaxClasses> recordsPerClass{};
    std::vector<DamagedLine> damaged;
    std::vector<RecordWithoutClass> withoutClass;

    bool whole() const { return damaged.empty() && ignoredClassLines.empty() && withoutClass.empty(); }
    // 0 whole, 1 damaged lines found, 2 unreadable.
    int exitStatus() const { return !read.ok() ? 2 : whole() ? 0 : 1; }
};

// Feed the file's lines from line 0 on; then `finish`.
class StoreChecker {
public:
    void take(std::string_view line);
    CheckReport finish(const Status& read);

private:
    void header(std::string_view line);
    void classLine(std::string_view line);
    void recordLine(std::string_view line);
    void damaged(std::string why);
    CheckReport report_;
    std::size_t lineNo_ = 0;
    bool classLinesOver_ = false;
    std::vector<char> scratch_;
};

CheckReport CheckStore(const std::string& path);

}  // namespace arcavo::cli
