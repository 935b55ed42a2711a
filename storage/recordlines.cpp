#include "storage/recordlines.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#include "storage/cipher.h"
#include "storage/dataformat.h"

namespace arcavo {

namespace {

constexpr int kOffsetBits = 40;
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;
constexpr std::uint64_t kLineNoLimit = std::uint64_t{1} << (64 - kOffsetBits);

// The name field sits between the class character and the first RS.
bool IsNamedRecord(std::string_view line, char classChar, std::string_view encipheredName) {
    return line.size() >= encipheredName.size() + 2 && line.front() == classChar &&
           line[encipheredName.size() + 1] == RS && line.compare(1, encipheredName.size(), encipheredName) == 0 &&
           IsRecordLine(line);
}

}  // namespace

PackedPlace PackPlace(std::uint64_t offset, std::uint64_t lineNo) {
    const PackedPlace packed = lineNo << kOffsetBits | offset;
    if (offset > kOffsetMask || lineNo >= kLineNoLimit || packed == kNoPlace) return kNoPlace;
    return packed;
}

std::optional<LinePlace> UnpackPlace(PackedPlace place) {
    if (place == kNoPlace) return std::nullopt;
    return LinePlace{place & kOffsetMask, static_cast<std::uint32_t>(place >> kOffsetBits)};
}

PackedPlace RecordNames::place(std::size_t i) const {
    PackedPlace packed = 0;
    std::memcpy(&packed, bytes.data() + start(i), kPlaceBytes);
    return packed;
}

void RecordNames::setPlace(std::size_t i, PackedPlace packed) {
    std::memcpy(bytes.data() + start(i), &packed, kPlaceBytes);
}

bool RecordNames::add(std::string_view name, PackedPlace packed) { return insert(size(), name, packed); }

bool RecordNames::insert(std::size_t i, std::string_view name, PackedPlace packed) {
    const std::size_t length = kPlaceBytes + name.size();
    if (bytes.size() + length > std::numeric_limits<std::uint32_t>::max()) return false;
    const std::size_t at = start(i);
    if (at == bytes.size()) {
        bytes.append(reinterpret_cast<const char*>(&packed), kPlaceBytes);
        bytes.append(name);
    } else {
        bytes.insert(at, length, '\0');
        std::memcpy(bytes.data() + at, &packed, kPlaceBytes);
        // An empty name may have no data pointer, which memcpy must not be given.
        if (!name.empty()) std::memcpy(bytes.data() + at + kPlaceBytes, name.data(), name.size());
    }
    ends.insert(ends.begin() + static_cast<std::ptrdiff_t>(i), static_cast<std::uint32_t>(at));
    shiftEnds(i, static_cast<std::ptrdiff_t>(length));
    return true;
}

bool RecordNames::rename(std::size_t i, std::string_view name) {
    const std::size_t from = start(i) + kPlaceBytes;
    const std::size_t length = ends[i] - from;
    if (bytes.size() - length + name.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    bytes.replace(from, length, name);
    shiftEnds(i, static_cast<std::ptrdiff_t>(name.size()) - static_cast<std::ptrdiff_t>(length));
    return true;
}

void RecordNames::erase(std::size_t first, std::size_t count) {
    if (count == 0) return;
    if (first == 0 && count == size()) {
        *this = RecordNames{};  // gives the memory back
        return;
    }
    const std::size_t from = start(first);
    const std::size_t length = ends[first + count - 1] - from;
    bytes.erase(from, length);
    const auto begin = ends.begin() + static_cast<std::ptrdiff_t>(first);
    ends.erase(begin, begin + static_cast<std::ptrdiff_t>(count));
    shiftEnds(first, -static_cast<std::ptrdiff_t>(length));
}

void RecordNames::shiftEnds(std::size_t i, std::ptrdiff_t delta) {
    for (auto end = ends.begin() + static_cast<std::ptrdiff_t>(i); end != ends.end(); ++end)
        *end = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(*end) + delta);
}

Status ListRecordNames(const std::string& path, int classNo, RecordNames& names, std::uint64_t* lines) {
    std::uint64_t lineNo = 0;
    bool fits = true;
    const char classChar = ClassChar(classNo);
    Status status = ForEachLineAt(path, [&](std::span<char> text, std::uint64_t offset) {
        const std::string_view line(text.data(), text.size());
        if (lineNo++ == 0) return true;
        if (line.empty() || line.front() != classChar || !IsRecordLine(line)) return true;
        const std::string_view field = RecordNameField(line);
        const std::size_t at = names.bytes.size() + RecordNames::kPlaceBytes;
        if (!(fits = names.add(field, PackPlace(offset, lineNo - 1)))) return false;
        // Deciphered where it lies in the buffer; only what can be read counts.
        const std::size_t read = DecifraInPlace(std::span<char>(names.bytes.data() + at, field.size()));
        names.bytes.resize(at + read);
        names.ends.back() = static_cast<std::uint32_t>(names.bytes.size());
        return true;
    });
    if (status.ok() && !fits) status = {Failure::Read, EFBIG};
    if (lines) *lines = lineNo;
    return status;
}

Status ReadRecordAt(const std::string& path, const FileStamp& listed, const LinePlace& place, int classNo,
                    const std::string& encipheredName, RecordMatch& match) {
    match = RecordMatch{};
    std::string line;
    const Status status = ReadLineAt(path, listed, place.offset, line);
    if (!status.ok()) return status;
    // The stamp says the file is the one listed; the line says it is the record.
    if (place.lineNo == 0 || !IsNamedRecord(line, ClassChar(classNo), encipheredName)) return {};
    match.line = std::move(line);
    match.lineNo = place.lineNo;
    match.lastLineRead = place.lineNo;
    return {};
}

Status FindRecord(const std::string& path, int classNo, const std::string& encipheredName, RecordMatch& match,
                  FileStamp* stamp) {
    const char classChar = ClassChar(classNo);
    match = RecordMatch{};
    return ForEachLine(
        path,
        [&](std::string_view line) {
            ++match.lastLineRead;
            if (match.lastLineRead == 0 || !IsNamedRecord(line, classChar, encipheredName)) return true;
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
                         const std::optional<std::string>& replacement, std::string_view storeHeader,
                         WrittenChange* change) {
    // Where each line starts in the new file, against the old: the same up
    // to the record, then all by one shift, unless a line end was mended.
    std::uint64_t changedAt = 0;
    std::optional<std::int64_t> shift;
    bool uniform = true;
    const Status status = RewriteFromOldAt(
        path,
        [&](LineSink& sink, const OldLinesAt& oldLines) {
            std::size_t lineNo = 0;
            bool found = false;
            bool shiftTaken = false;
            std::uint64_t written = 0;
            uniform = true;
            Status read = oldLines([&](std::string_view line, std::uint64_t start) {
                const auto moved = static_cast<std::int64_t>(written) - static_cast<std::int64_t>(start);
                if (found && !shiftTaken) {
                    shift = moved;
                    shiftTaken = true;
                }
                uniform = uniform && moved == (shiftTaken ? *shift : 0);
                if (!found && IsTheRecord(lineNo++, line, expected)) {
                    found = true;
                    changedAt = start;
                    if (replacement) {
                        sink.add(*replacement);
                        written += replacement->size() + 2;
                    }
                } else {
                    sink.add(line);
                    written += line.size() + 2;
                }
                return true;
            });
            // The record as the last line: no line after it moves.
            if (found && !shiftTaken) shift = 0;
            if (read.ok() && !found) read.failure = Failure::Stale;
            return read;
        },
        nullptr, storeHeader, change);
    if (change && status.ok()) {
        change->offset = changedAt;
        change->shift = uniform ? shift : std::nullopt;
    }
    return status;
}

}  // namespace arcavo
