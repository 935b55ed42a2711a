// Runs one writer on an arbitrary data file, served from memory through the
// file-system seam: a rewrite with new lines, an appended line, the
// replacement or removal of the first line past the header that reads as
// expected, or a class change (a new class line, or a class dropped with its
// records), which must give what the same change gives on the whole file held
// as a list of lines. Either the file then reads back as exactly the lines the
// writer was asked for, or the writer refused and the file is byte for byte as
// it was; no other file is left behind.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/classlines.h"
#include "storage/datafile.h"
#include "storage/recordlines.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/whole_file_class_changes.h"

namespace {

using fuzz::Check;
using fuzz::kPath;
using fuzz::Memory;

std::vector<std::string> LinesNow() {
    std::vector<std::string> lines;
    Check(arcavo::ReadAllLines(kPath, lines).ok());
    return lines;
}

// New lines as writers get them: a CR always ends a line, so none holds one.
std::vector<std::string> SplitAtCr(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t cr; (cr = text.find('\r', start)) != std::string::npos; start = cr + 1)
        lines.push_back(text.substr(start, cr - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}
std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int writer = input.ConsumeIntegralInRange(0, 4);
    const auto lineNo = input.ConsumeIntegral<uint16_t>();
    const bool expectTheLine = input.ConsumeBool();
    const bool replace = input.ConsumeBool();
    const std::string text = input.ConsumeRandomLengthString(4096);
    const std::string content = input.ConsumeRemainingBytesAsString();

    auto& memory = Memory();
    memory.put(kPath, content);
    const std::vector<std::string> before = LinesNow();

    std::vector<std::string> expected;
    arcavo::Status status;
    if (writer == 0) {
        expected = SplitAtCr(text);
        status = arcavo::Rewrite(kPath, expected);
    } else if (writer == 1) {
        const std::string line = WithoutCr(text);
        expected = before;
        expected.push_back(line);
        status = arcavo::AppendLine(kPath, line);
    } else if (writer == 3 || writer == 4) {
        const arcavo::ClassLines classes = arcavo::ScanClassLines(before);
        const std::string classLine = WithoutCr(text);
        const int classNo = lineNo % arcavo::kMaxClasses;
        bool recordsOfNewClass = false;
        arcavo::ClassLines written;
        const auto whole = writer == 3 ? arcavo::testing::WholeAddingClass(before, classLine)
                                       : arcavo::testing::WholeDroppingClass(before, classNo);
        status = arcavo::Rewrite(kPath, [&](arcavo::LineSink& sink) {
            return writer == 3 ? arcavo::CopyAddingClass(kPath, classes, classLine, sink, recordsOfNewClass)
                               : arcavo::CopyDroppingClass(kPath, classes, classNo, sink, written);
        });
        Check(whole || !status.ok());
        Check(recordsOfNewClass == (writer == 3 && !whole));
        if (whole) expected = *whole;
        if (status.ok() && writer == 4) Check(written == arcavo::ScanClassLines(*whole));
    } else {
        const std::string replacement = WithoutCr(text);
        const bool there = lineNo < before.size();
        const std::string expectedLine = there && expectTheLine ? before[lineNo] : replacement;
        expected = before;
        // The first line past the header that reads as expected, wherever it is.
        const auto found = before.empty() ? before.end() : std::find(before.begin() + 1, before.end(), expectedLine);
        if (found != before.end()) {
            const auto at = expected.begin() + (found - before.begin());
            if (replace)
                *at = replacement;
            else
                expected.erase(at);
        }
        status = arcavo::RewriteRecordLine(kPath, expectedLine,
                                           replace ? std::optional<std::string>(replacement) : std::nullopt);
    }
    const std::string* after = memory.bytes(kPath);
    Check(after != nullptr);
    if (status.ok())
        Check(LinesNow() == expected);
    else
        Check(*after == content);
    Check(memory.fileCountBesidesLocks() == 1 && memory.openCount() == 0);
    return 0;
}
