// The file an export writes: it holds every secret in plain text, so it has
// no name until it is whole. A kill at any instant then leaves nothing
// behind: the kernel drops an unnamed file with the last process holding it.
#pragma once

#include <string>

#include "storage/datafile.h"

namespace arcavo::cli {

class ExportFile {
public:
    ExportFile() = default;
    ~ExportFile() { discard(); }
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // Makes the file, owner-only, in the folder of `output`: unnamed where
    // the file system can (O_TMPFILE), else under a hidden fresh name that
    // is removed on failure and on SIGINT, SIGTERM, SIGHUP, SIGQUIT and
    // SIGPIPE (a SIGKILL can leave that one behind).
    Status create(const std::string& output);
    int fd() const { return fd_; }
    bool unnamed() const { return hidden_.empty(); }

    // Flushes the whole file to disk and gives it the output's name; never
    // over a file (or a link) already there: Failure::Exists then.
    Status publish();

    // Drops what was written; the output's name is never touched.
    void discard();

private:
    std::string output_;
    std::string hidden_;  // the fallback's name, empty when unnamed
    int fd_ = -1;
};

}  // namespace arcavo::cli
