// The two class changes computed on the whole file held as a list of lines,
// the plain way: the yardstick for the copies that stream the file. No Qt
// and no test framework: the storage tests and the fuzzers share it.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "storage/classlines.h"
#include "storage/dataformat.h"

namespace arcavo::testing {

// The new class line after the class lines; nothing when a record line
// already bears the new class's number.
inline std::optional<std::vector<std::string>> WholeAddingClass(std::vector<std::string> lines,
                                                                const std::string& classLine) {
    const ClassLines classes = ScanClassLines(lines);
    const auto firstRecord = lines.begin() + static_cast<std::ptrdiff_t>(classes.firstRecordLine);
    const int newClassNo = kBuiltinClasses + static_cast<int>(classes.templates.size());
    if (std::any_of(firstRecord, lines.end(),
                    [&](const std::string& line) { return IsRecordLine(line) && ClassNumber(line) == newClassNo; }))
        return std::nullopt;
    lines.insert(firstRecord, classLine);
    return lines;
}

// Backwards from the last line to the first record line: the deleted
// class's record lines go, those of the classes above it move down; then
// its class line goes. Nothing when `classNo` is not a user class of the file.
inline std::optional<std::vector<std::string>> WholeDroppingClass(std::vector<std::string> lines, int classNo) {
    const ClassLines classes = ScanClassLines(lines);
    if (classNo < kBuiltinClasses || classNo >= kBuiltinClasses + static_cast<int>(classes.lineNos.size()))
        return std::nullopt;
    for (std::size_t i = lines.size(); i-- > classes.firstRecordLine;) {
        if (!IsRecordLine(lines[i])) continue;
        const int k = ClassNumber(lines[i]);
        if (k == classNo)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        else if (k > classNo)
            lines[i][0] = static_cast<char>(lines[i][0] - 1);
    }
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(classes.lineNos[classNo - kBuiltinClasses]));
    return lines;
}

}  // namespace arcavo::testing
