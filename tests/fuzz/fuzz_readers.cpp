// Feeds arbitrary bytes, as a data file, to everything that reads one: the
// line reader, both whole-file loads, the catalogue load, the record list,
// the look-up, the field walk and arcavo-cli's check. The file is served from
// memory through the file-system seam, so the readers run as on disk at
// memory's speed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/check.h"
#include "storage/cipher.h"
#include "storage/classlines.h"
#include "storage/datafile.h"
#include "storage/dataformat.h"
#include "storage/linebuffer.h"
#include "storage/recordlines.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Check;
using fuzz::kPath;
using fuzz::Memory;

// The field walk as the record view does it: each field deciphered alone.
void WalkFields(std::string_view line) {
    for (std::string_view field : arcavo::SplitFields(line)) {
        volatile size_t sink = arcavo::Decifra(field).size();
        (void)sink;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& memory = Memory();
    memory.put(kPath, std::string(reinterpret_cast<const char*>(data), size));

    std::vector<std::string> lines;
    Check(arcavo::ReadAllLines(kPath, lines).ok());
    // The one-buffer load gives the same lines as the line reader.
    arcavo::LineBuffer buffer;
    Check(arcavo::ReadAllLines(kPath, buffer).ok());
    Check(std::vector<std::string>(buffer.begin(), buffer.end()) == lines);
    Check(buffer.size() <= size + 1);
    const auto first = arcavo::ReadFirstLine(kPath);
    Check(first.has_value() == !lines.empty() && (!first || *first == lines.front()));
    if (first) arcavo::HeaderPassword(*first);

    // The three ways of reading the class lines agree.
    const arcavo::ClassLines fromList = arcavo::ScanClassLines(lines);
    const arcavo::ClassLines fromBuffer = arcavo::ScanClassLines(buffer);
    arcavo::ClassLines fromFile;
    Check(arcavo::ScanClassLines(kPath, fromFile).ok());
    for (const arcavo::ClassLines* other : {&fromBuffer, static_cast<const arcavo::ClassLines*>(&fromFile)})
        Check(fromList.templates == other->templates && fromList.firstRecordLine == other->firstRecordLine &&
              fromList.lineNos == other->lineNos);

    // check must count what the window loads and lists.
    const arcavo::cli::CheckReport report = arcavo::cli::CheckStore(kPath);
    Check(report.classes.size() == fromFile.templates.size());
    for (int classNo = 0; classNo < arcavo::kMaxClasses; ++classNo) {
        arcavo::RecordNames names;
        Check(arcavo::ListRecordNames(kPath, classNo, names).ok());
        Check(report.recordsPerClass[static_cast<std::size_t>(classNo)] == names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            arcavo::RecordMatch match;
            arcavo::FindRecord(kPath, classNo, arcavo::Cifra(names.at(i)), match);
            if (match.line) WalkFields(*match.line);
        }
    }
    for (const auto& line : lines) WalkFields(line);
    Check(memory.openCount() == 0);
    return 0;
}
