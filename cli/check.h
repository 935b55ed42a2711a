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

// The first few of many: how many there are, and the first `kKept` of them
// to show. A damaged file may hold millions; the report stays small.
template <typename T>
struct Sample {
    static constexpr std::size_t kKept = 20;
    std::vector<T> first;
    std::size_t count = 0;
    void add(T item) {
        if (first.size() < kKept) first.push_back(std::move(item));
        ++count;
    }
    bool empty() const { return count == 0; }
};

struct CheckReport {
    Status read;  // the file could not be read (whole) when not ok
    std::size_t lineCount = 0;
    bool headerPresent = false;    // the file has a first line
    bool passwordPresent = false;  // it holds an RS: a password before it
    HeaderTag tag = HeaderTag::Other;
    std::vector<CheckedClass> classes;      // the user classes loaded
    Sample<std::size_t> ignoredClassLines;  // class lines past the seventh
    std::array<std::size_t, kMaxClasses> recordsPerClass{};
    Sample<DamagedLine> damaged;
    Sample<RecordWithoutClass> withoutClass;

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
    // Why comes as a function: the sentence is built only for the lines shown.
    template <typename Why>
    void damaged(Why why) {
        if (report_.damaged.first.size() < Sample<DamagedLine>::kKept)
            report_.damaged.add({lineNo_, why()});
        else
            ++report_.damaged.count;
    }
    CheckReport report_;
    std::size_t lineNo_ = 0;
    bool classLinesOver_ = false;
};

CheckReport CheckStore(const std::string& path);

}  // namespace arcavo::cli
