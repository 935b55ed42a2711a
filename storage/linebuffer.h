// The lines of a whole data file held in one buffer. Each line is kept as
// its bytes followed by a CR, so a line costs one byte beyond its own,
// however short the lines are: a file of a hundred million empty lines takes
// no more memory than its size.
#pragma once

#include <cstddef>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "storage/datafile.h"

namespace arcavo {

class LineBuffer {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view*;
        using reference = std::string_view;

        Iterator() = default;
        std::string_view operator*() const { return {at_, static_cast<std::size_t>(lineEnd_ - at_)}; }
        Iterator& operator++() {
            at_ = lineEnd_ + 1;
            lineEnd_ = FindLineEnd(at_, end_);
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }
        // Where the line starts in the buffer.
        std::size_t offset(const LineBuffer& lines) const {
            return static_cast<std::size_t>(at_ - lines.bytes_.data());
        }

    private:
        friend class LineBuffer;
        Iterator(const char* at, const char* end) : at_(at), lineEnd_(FindLineEnd(at, end)), end_(end) {}
        static const char* FindLineEnd(const char* at, const char* end) {
            if (at >= end) return end;
            return static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(end - at)));
        }
        const char* at_ = nullptr;
        const char* lineEnd_ = nullptr;
        const char* end_ = nullptr;
    };

    Iterator begin() const { return {bytes_.data(), bytes_.data() + bytes_.size()}; }
    Iterator end() const { return {bytes_.data() + bytes_.size(), bytes_.data() + bytes_.size()}; }
    bool empty() const { return bytes_.empty(); }
    // Bytes held: the lines and one CR after each.
    std::size_t size() const { return bytes_.size(); }
    // The bytes, for a caller that changes lines where they lie (never into
    // a CR); iterators made before stay valid.
    std::span<char> bytes() { return bytes_; }
    // Lets the memory go.
    void clear() { std::string().swap(bytes_); }

    // Takes the raw bytes of a file and keeps its lines as the line reader
    // reads them: a CR ends a line, an LF right after it is dropped, every
    // other byte is kept. Works in place, so the file is in memory once.
    void assignFileBytes(std::string&& bytes);

    // The same for a file read a piece at a time: each piece is copied in
    // as it comes, its LFs already dropped, so the file's bytes are written
    // into memory once. `reserve` first gives room for the whole file (and
    // returns it, for advice on its pages); `endFileBytes` after the last
    // piece ends the last line.
    std::span<char> reserve(std::size_t size);
    void appendFileBytes(std::string_view piece);
    void endFileBytes();

    // Keeps, in order, the lines for which `keep(lineNo, line)` is true,
    // closing up the buffer in place. `line` is a `char*` and a length:
    // `keep` may change its bytes, but never into a CR.
    template <typename Keep>
    void keepIf(Keep keep) {
        char* const data = bytes_.data();
        const std::size_t size = bytes_.size();
        std::size_t from = 0, to = 0, lineNo = 0;
        while (from < size) {
            const auto* cr = static_cast<const char*>(std::memchr(data + from, '\r', size - from));
            const std::size_t length = static_cast<std::size_t>(cr - (data + from)) + 1;  // with its CR
            if (keep(lineNo++, data + from, length - 1)) {
                if (to != from) std::memmove(data + to, data + from, length);
                to += length;
            }
            from += length;
        }
        bytes_.resize(to);
    }

private:
    std::string bytes_;
    bool afterCr_ = false;  // the last piece ended with a CR: an LF first in the next is dropped
};

// The lines from `from` up to `to`: a part of a LineBuffer, with no copy.
struct LineRange {
    LineBuffer::Iterator from, to;
    LineBuffer::Iterator begin() const { return from; }
    LineBuffer::Iterator end() const { return to; }
};

// Loads the whole file into `lines` (replacing what they held); on failure
// they are left empty.
Status ReadAllLines(const std::string& path, LineBuffer& lines, FileStamp* stamp = nullptr);

// Adds every line of `lines` to `sink`, in order.
template <typename Lines>
void AddLines(const Lines& lines, LineSink& sink) {
    for (std::string_view line : lines) sink.add(line);
}

}  // namespace arcavo
