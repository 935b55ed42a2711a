#include "storage/linebuffer.h"

namespace arcavo {

void LineBuffer::assignFileBytes(std::string&& bytes) {
    bytes_ = std::move(bytes);
    char* const data = bytes_.data();
    const std::size_t size = bytes_.size();
    std::size_t to = 0;
    bool afterCr = false;
    for (std::size_t from = 0; from < size; ++from) {
        const char c = data[from];
        if (!(afterCr && c == '\n')) data[to++] = c;
        afterCr = c == '\r';
    }
    bytes_.resize(to);
    // The last line may lack its line end; every kept line has one.
    if (to > 0 && bytes_.back() != '\r') bytes_.push_back('\r');
}

}  // namespace arcavo
