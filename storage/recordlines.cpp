#include "storage/recordlines.h"

#include <cerrno>
#include <limits>
#include <span>
#include <utility>

#include "storage/cipher.h"
#include "storage/dataformat.h"

namespace arcavo {

bool RecordNames::add(std::string_view name) {
    if (bytes.size() + name.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    bytes.append(name);
    ends.push_back(static_cast<std::uint32_t>(bytes.size()));
    return true;
}

Status ListRecordNames(const std::string& path, int classNo, RecordNames& names) {
    bool header = true;
    bool fits = true;
    const char classChar = ClassChar(classNo);
    Status status = ForEachLine(path, [&](std::string_view line) {
        if (std::exchange(header, false)) return true;
        if (line.empty() || line.front() != classChar || !IsRecordLine(line)) return true;
        const std::string_view field = RecordNameField(line);
        const std::size_t at = names.bytes.size();
        if (!(fits = names.add(field))) return false;
        // Deciphered where it lies in the buffer; only what can be read counts.
        const std::size_t read = DecifraInPlace(std::span<char>(names.bytes.data() + at, field.size()));
        names.bytes.resize(at + read);
        names.ends.back() = static_cast<std::uint32_t>(names.bytes.size());
        return true;
    });
    if (status.ok() && !fits) status = {Failure::Read, EFBIG};
    return status;
}

Status FindRecord(const std::string& path, int classNo, const std::string& encipheredName, RecordMatch& match,
                  FileStamp* stamp) {
    const char classChar = ClassChar(classNo);
    match = RecordMatch{};
    return ForEachLine(
        path,
        [&](std::string_view line) {
            ++match.lastLineRead;
            // The name field sits between the class character and the first RS.
            if (match.lastLineRead == 0 || line.size() < encipheredName.size() + 2 || line.front() != classChar ||
                line[encipheredName.size() + 1] != RS || line.compare(1, encipheredName.size(), encipheredName) != 0 ||
                !IsRecordLine(line))
                return true;
            match.line.emplace(line);
            match.lineNo = static_cast<std::size_t>(match.lastLineRead);
            return false;
        },
        stamp);
}

namespace {

// A record is known by its whole line, as it was read: that is the line to
// change, wherever the lines around it have gone. Two lines of the same
// bytes are the same record twice over, and either may take the change; the
// first is taken, the one that a look-up by name meets first. In a file that
// nobody else changed, that is the line the look-up found: the first of its
// class with its name. Line 0 is the header whatever it holds.
bool IsTheRecord(std::size_t lineNo, std::string_view line, std::string_view expected) {
    return lineNo > 0 && line == expected;
}

}  // namespace

Status FindRecordLine(const std::string& path, std::string_view line, RecordMatch& match) {
    match = RecordMatch{};
    return ForEachLine(path, [&](std::string_view text) {
        const auto lineNo = static_cast<std::size_t>(++match.lastLineRead);
        if (!IsTheRecord(lineNo, text, line)) return true;
        match.line.emplace(text);
        match.lineNo = lineNo;
        return false;
    });
}

// One pass over the file, whatever its size: each line is written on as it
// is read, and the record's line is told by its bytes alone, so no line has
// to wait for a later one to decide where the change goes.
Status RewriteRecordLine(const std::string& path, const std::string& expected,
                         const std::optional<std::string>& replacement, std::string_view storeHeader) {
    return RewriteFromOld(
        path,
        [&](LineSink& sink, const OldLines& oldLines) {
            std::size_t lineNo = 0;
            bool found = false;
            Status status = oldLines([&](std::string_view line) {
                if (!found && IsTheRecord(lineNo++, line, expected)) {
                    found = true;
                    if (replacement) sink.add(*replacement);
                } else {
                    sink.add(line);
                }
                return true;
            });
            if (status.ok() && !found) status.failure = Failure::Stale;
            return status;
        },
        nullptr, storeHeader);
}

}  // namespace arcavo
