// The class lines of a data file: the lines after the header up to the first
// record line. Each is a class template enciphered as one text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "storage/datafile.h"

namespace arcavo {

inline constexpr int kMaxUserClasses = 7;

struct ClassLines {
    std::vector<std::string> templates;  // plain templates of the user classes, at most seven
    std::vector<std::size_t> lineNos;    // the line number of each of them
    std::size_t firstRecordLine = 0;     // line number of the first record line, or the line count
};

// Feed the file's lines from line 0 on; `take` returns false once the class
// lines are over. Lines that are neither record lines nor class lines (a
// damaged line) are passed over; class lines past the seventh are ignored.
class ClassLineScanner {
public:
    bool take(std::string_view line);
    const ClassLines& result() const { return result_; }

private:
    ClassLines result_;
    std::size_t lineNo_ = 0;
};

// Any range of lines from line 0 on: a vector of strings, a LineBuffer.
template <typename Lines>
ClassLines ScanClassLines(const Lines& lines) {
    ClassLineScanner scanner;
    for (std::string_view line : lines)
        if (!scanner.take(line)) break;
    return scanner.result();
}
inline ClassLines ScanClassLines(const std::vector<std::string>& lines) {
    return ScanClassLines<std::vector<std::string>>(lines);
}
Status ScanClassLines(const std::string& path, ClassLines& classLines);

}  // namespace arcavo
