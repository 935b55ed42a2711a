// What both fuzz targets share: the one data file, held in memory and put in
// place of the file system for the whole run, and the check that stops the
// run on a broken promise.
#pragma once

#include <string>

#include "storage/filesystem.h"
#include "tests/storage/memory_filesystem.h"

namespace fuzz {

inline const std::string kPath = "/arcavo-memory/Custa.dla";

inline arcavo::testing::MemoryFileSystem& Memory() {
    static arcavo::testing::MemoryFileSystem memory;
    static arcavo::ScopedFileSystem scoped(memory);
    return memory;
}

inline void Check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace fuzz
