#include "storage/recordlines.h"

#include <algorithm>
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

PackedPlace RecordNames::place(std::size_t row) const {
    PackedPlace packed = 0;
    std::memcpy(&packed, bytes_.data() + start(rows_[row]), kPlaceBytes);
    return packed;
}

void RecordNames::setPlace(std::size_t row, PackedPlace packed) {
    std::memcpy(bytes_.data() + start(rows_[row]), &packed, kPlaceBytes);
}

bool RecordNames::canAdd(std::size_t length) const {
    return bytes_.size() + kPlaceBytes + length <= std::numeric_limits<std::uint32_t>::max();
}

bool RecordNames::add(std::string_view name, PackedPlace packed) { return insert(size(), name, packed); }

bool RecordNames::insert(std::size_t row, std::string_view name, PackedPlace packed) {
    if (!canAdd(name.size())) return false;
    // Every entry takes at least its place's 8 bytes: their count fits the rows.
    const auto entry = static_cast<std::uint32_t>(ends_.size());
    const auto* place = reinterpret_cast<const char*>(&packed);
    bytes_.insert(bytes_.end(), place, place + kPlaceBytes);
    bytes_.insert(bytes_.end(), name.begin(), name.end());
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(row), entry);
    return true;
}

bool RecordNames::rename(std::size_t row, std::string_view name) {
    const std::uint32_t entry = rows_[row];
    const std::size_t from = start(entry) + kPlaceBytes;
    const std::size_t length = ends_[entry] - from;
    if (bytes_.size() - length + name.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    const auto at = bytes_.begin() + static_cast<std::ptrdiff_t>(from);
    if (name.size() < length)
        bytes_.erase(at + static_cast<std::ptrdiff_t>(name.size()), at + static_cast<std::ptrdiff_t>(length));
    else
        bytes_.insert(at + static_cast<std::ptrdiff_t>(length), name.size() - length, '\0');
    std::copy(name.begin(), name.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(from));
    shiftEnds(entry, static_cast<std::ptrdiff_t>(name.size()) - static_cast<std::ptrdiff_t>(length));
    return true;
}

void RecordNames::erase(std::size_t firstRow, std::size_t count) {
    if (count == 0) return;
    if (firstRow == 0 && count == size()) {
        *this = RecordNames{};  // gives the memory back
        return;
    }
    const auto first = rows_.begin() + static_cast<std::ptrdiff_t>(firstRow);
    std::vector<std::uint32_t> gone(first, first + static_cast<std::ptrdiff_t>(count));
    rows_.erase(first, first + static_cast<std::ptrdiff_t>(count));
    std::sort(gone.begin(), gone.end());
    // The entries kept close up, in their order.
    std::size_t read = 0;
    std::size_t written = 0;
    std::uint32_t kept = 0;
    auto next = gone.begin();
    for (std::uint32_t entry = 0; entry < ends_.size(); ++entry) {
        const std::size_t end = ends_[entry];
        if (next != gone.end() && *next == entry) {
            ++next;
        } else {
            if (written != read) std::memmove(bytes_.data() + written, bytes_.data() + read, end - read);
            written += end - read;
            ends_[kept++] = static_cast<std::uint32_t>(written);
        }
        read = end;
    }
    bytes_.resize(written);
    ends_.resize(kept);
    for (std::uint32_t& entry : rows_)
        entry -= static_cast<std::uint32_t>(std::lower_bound(gone.begin(), gone.end(), entry) - gone.begin());
}

void RecordNames::shiftEnds(std::uint32_t entry, std::ptrdiff_t delta) {
    for (auto end = ends_.begin() + entry; end != ends_.end(); ++end)
        *end = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(*end) + delta);
}

namespace {

// Room for `more` elements more in `v`, once it is full. Half as much again
// while little of the file is read: the copies are small. Further on, what
// the part read foretells for the whole file, so that the list is seldom
// copied late in the read (the old room and the new one both held), when
// it is largest; never more than what is left of the file could fill.
template <typename T>
void GrowFor(std::vector<T>& v, std::size_t more, std::uint64_t offset, std::uint64_t fileSize) {
    const std::size_t needed = v.size() + more;
    if (needed <= v.capacity()) return;
    std::size_t room = std::max(needed, v.capacity() + v.capacity() / 2);
    if (offset >= fileSize / 16 && offset > 0 && fileSize > offset) {
        const std::uint64_t left = fileSize - offset;
        // A little more than foretold: the lines ahead may be longer.
        const double foretold =
            static_cast<double>(needed) * static_cast<double>(fileSize) / static_cast<double>(offset) * 1.05;
        const std::size_t most = needed + static_cast<std::size_t>(left / sizeof(T));  // what the rest could fill
        room = std::max(room, std::min(static_cast<std::size_t>(foretold), most));
    }
    // Room too for the names the window adds later, so that the first one
    // does not copy the whole list.
    v.reserve(room + needed / 64);
}

}  // namespace

void RecordNames::reserveFor(std::size_t more, std::uint64_t offset, std::uint64_t fileSize) {
    GrowFor(bytes_, more, offset, fileSize);
    GrowFor(ends_, 1, offset, fileSize);
    GrowFor(rows_, 1, offset, fileSize);
}

Status ListRecordNames(const std::string& path, int classNo, RecordNames& names, std::uint64_t* lines) {
    std::uint64_t lineNo = 0;
    bool fits = true;
    const char classChar = ClassChar(classNo);
    FileStamp stamp;
    Status status = ForEachLineAt(
        path,
        [&](std::span<char> text, std::uint64_t offset) {
            const std::string_view line(text.data(), text.size());
            if (lineNo++ == 0) return true;
            if (line.empty() || line.front() != classChar || !IsRecordLine(line)) return true;
            const std::string_view field = RecordNameField(line);
            names.reserveFor(RecordNames::kPlaceBytes + field.size(), offset, static_cast<std::uint64_t>(stamp.size));
            const std::size_t at = names.bytes_.size() + RecordNames::kPlaceBytes;
            if (!(fits = names.add(field, PackPlace(offset, lineNo - 1)))) return false;
            // Deciphered where it lies in the buffer; only what can be read counts.
            const std::size_t read = DecifraInPlace(std::span<char>(names.bytes_.data() + at, field.size()));
            names.bytes_.resize(at + read);
            names.ends_.back() = static_cast<std::uint32_t>(names.bytes_.size());
            return true;
        },
        &stamp);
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
