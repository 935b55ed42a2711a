// Feeds arbitrary bytes, as a data file, to everything that reads one: the
// line reader, the catalogue load, the record list, the look-up and the
// field walk.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/cipher.h"
#include "storage/classlines.h"
#include "storage/dataformat.h"
#include "storage/datafile.h"
#include "storage/recordlines.h"

namespace {
const std::string& ScratchFile() {
    static const std::string path = [] {
        char name[] = "/tmp/arcavo-fuzz-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0) ::close(fd);
        return std::string(name);
    }();
    return path;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return;
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0) break;
        data += written;
        size -= static_cast<size_t>(written);
    }
    ::close(fd);
}

// The field walk as the record view does it: each field deciphered alone.
void WalkFields(std::string_view line) {
    for (std::string_view field : arcavo::SplitFields(line)) {
        volatile size_t sink = arcavo::Decifra(field).size();
        (void)sink;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = ScratchFile();
    Write(path, data, size);

    std::vector<std::string> lines;
    arcavo::ReadAllLines(path, lines);
    if (!lines.empty()) arcavo::HeaderPassword(lines.front());
    const arcavo::ClassLines fromList = arcavo::ScanClassLines(lines);
    arcavo::ClassLines fromFile;
    arcavo::ScanClassLines(path, fromFile);
    if (fromList.templates != fromFile.templates || fromList.firstRecordLine != fromFile.firstRecordLine)
        __builtin_trap();  // the two readers must agree

    for (int classNo = 0; classNo < arcavo::kMaxClasses; ++classNo) {
        arcavo::RecordNames names;
        arcavo::ListRecordNames(path, classNo, names);
        for (std::size_t i = 0; i < names.size(); ++i) {
            arcavo::RecordMatch match;
            arcavo::FindRecord(path, classNo, arcavo::Cifra(names.at(i)), match);
            if (match.line) WalkFields(*match.line);
        }
    }
    for (const auto& line : lines) WalkFields(line);
    return 0;
}
