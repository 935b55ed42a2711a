#include "storage/filesystem.h"

namespace arcavo {

namespace {
FileSystem* current = nullptr;
}  // namespace

// The base class's own operations are the system's.
FileSystem& Fs() {
    static FileSystem system;
    return current ? *current : system;
}

ScopedFileSystem::ScopedFileSystem(FileSystem& replacement) : previous_(current) { current = &replacement; }
ScopedFileSystem::~ScopedFileSystem() { current = previous_; }

}  // namespace arcavo
