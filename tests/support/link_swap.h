// A link pointed elsewhere at the worst moment: the data file's link is
// renamed over by one to another file the moment a rewrite makes its new
// file, that is after the writers' lock and the store's check and before
// the old lines are read. The swap itself is a real rename of a real link.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "storage/filesystem.h"

namespace arcavo::testing {

class SwapOnFreshFile : public FileSystem {
public:
    SwapOnFreshFile(std::string link, std::string to) : link_(std::move(link)), to_(std::move(to)) {}
    int open(const std::string& path, int flags, mode_t mode) override {
        if ((flags & O_CREAT) && (flags & O_EXCL) && !swapped_) {
            swapped_ = true;
            const std::string spare = link_ + ".swap";
            if (::symlink(to_.c_str(), spare.c_str()) != 0 || ::rename(spare.c_str(), link_.c_str()) != 0) return -1;
        }
        return FileSystem::open(path, flags, mode);
    }
    bool swapped() const { return swapped_; }

private:
    std::string link_;
    std::string to_;
    bool swapped_ = false;
};

}  // namespace arcavo::testing
