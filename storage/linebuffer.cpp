#include "storage/linebuffer.h"

#include <cstring>

namespace arcavo {

void LineBuffer::assignFileBytes(std::string&& bytes) {
    bytes_ = std::move(bytes);
    char* const data = bytes_.data();
    const std::size_t size = bytes_.size();
    // Each LF is found with memchr and dropped where a CR is before it: the
    // bytes between go in one move, and a file of CR LF ends costs one move
    // a line instead of a test a byte.
    std::size_t to = 0, from = 0;
    for (;;) {
        const auto* lf = static_cast<const char*>(std::memchr(data + from, '\n', size - from));
        const std::size_t at = lf ? static_cast<std::size_t>(lf - data) : size;
        if (to != from) std::memmove(data + to, data + from, at - from);
        to += at - from;
        if (!lf) break;
        if (at == 0 || data[at - 1] != '\r') data[to++] = '\n';
        from = at + 1;
    }
    bytes_.resize(to);
    // The last line may lack its line end; every kept line has one.
    if (to > 0 && bytes_.back() != '\r') bytes_.push_back('\r');
}

std::span<char> LineBuffer::reserve(std::size_t size) {
    bytes_.clear();
    bytes_.reserve(size);
    afterCr_ = false;
    return {bytes_.data(), bytes_.capacity()};
}

void LineBuffer::appendFileBytes(std::string_view piece) {
    if (piece.empty()) return;
    const bool endsWithCr = piece.back() == '\r';
    bool crBefore = afterCr_;  // the file's byte before the piece's first
    // The bytes between two LFs go in one copy; an LF that follows a CR is
    // left out, any other is kept.
    while (!piece.empty()) {
        const auto* lf = static_cast<const char*>(std::memchr(piece.data(), '\n', piece.size()));
        if (!lf) {
            bytes_.append(piece);
            break;
        }
        const auto at = static_cast<std::size_t>(lf - piece.data());
        const bool dropped = at == 0 ? crBefore : piece[at - 1] == '\r';
        bytes_.append(piece.substr(0, dropped ? at : at + 1));
        piece.remove_prefix(at + 1);
        crBefore = false;
    }
    afterCr_ = endsWithCr;
}

void LineBuffer::endFileBytes() {
    // The last line may lack its line end; every kept line has one.
    if (!bytes_.empty() && bytes_.back() != '\r') bytes_.push_back('\r');
    afterCr_ = false;
}

}  // namespace arcavo
