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
    bool operator==(const ClassLines&) const = default;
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
// Reads the class lines of the file and no further; `stamp`, when given,
// receives the identity of the file that was read.
Status ScanClassLines(const std::string& path, ClassLines& classLines, FileStamp* stamp = nullptr);

// The producers of the two class changes, for Rewrite: each reads the file
// at `path` once, line by line, and gives `sink` the new content. Both fail
// with Stale, giving nothing usable, when the file's class lines are no
// longer `classes` (as ScanClassLines read them before).

// Every line, with `classLine` put after the class lines, before the first
// record line. Record lines that already bear the new class's number would
// become the new class's records: the copy stops there with Stale, and
// `recordsOfNewClass` says why.
Status CopyAddingClass(const std::string& path, const ClassLines& classes, std::string_view classLine, LineSink& sink,
                       bool& recordsOfNewClass);
// The same from the lines a rewrite gives of the file it locked (RewriteFromOld).
Status CopyAddingClass(const OldLines& lines, const ClassLines& classes, std::string_view classLine, LineSink& sink,
                       bool& recordsOfNewClass);

// `classLine` added as CopyAddingClass adds it, by the crash-safe rewrite of
// the file at `path` (`expected`, `storeHeader` and `change` as for
// RewriteFromOld). No other line changes, so the journal notes the one line
// added without comparing the two files again.
Status RewriteAddingClass(const std::string& path, const ClassLines& classes, std::string_view classLine,
                          bool& recordsOfNewClass, const FileStamp* expected = nullptr,
                          std::string_view storeHeader = {}, WrittenChange* change = nullptr);

// Every line but the class line of user class `classNo` and its record
// lines; the record lines of the classes above it move one class down.
// Every other line, a damaged one among them, stays byte for byte. `after`
// receives the class lines of the new content.
Status CopyDroppingClass(const std::string& path, const ClassLines& classes, int classNo, LineSink& sink,
                         ClassLines& after);
Status CopyDroppingClass(const OldLines& lines, const ClassLines& classes, int classNo, LineSink& sink,
                         ClassLines& after);

}  // namespace arcavo
