#include "cli/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace arcavo::cli {

namespace {

// The hidden name to remove when a signal ends the command; a fixed buffer,
// since the handler may use nothing that allocates.
char gHidden[4096];
volatile std::sig_atomic_t gHiddenSet = 0;

void RemoveHidden(int signal) {
    if (gHiddenSet) ::unlink(gHidden);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

std::string FolderOfOutput(const std::string& output) {
    const auto slash = output.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : output.substr(0, slash);
}

Status Failed(Failure failure) { return {failure, errno}; }

}  // namespace

Status ExportFile::create(const std::string& output) {
    output_ = output;
    const std::string folder = FolderOfOutput(output);
    fd_ = ::open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd_ >= 0) return {};
    // Older kernels say EISDIR, file systems without unnamed files EOPNOTSUPP.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Failed(Failure::Open);
    std::string pattern = folder + "/.arcavo-cli-esportazione-XXXXXX";
    if (pattern.size() >= sizeof gHidden) return {Failure::Open, ENAMETOOLONG};
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(signal, RemoveHidden);
    pattern.copy(gHidden, pattern.size());
    gHidden[pattern.size()] = '\0';
    fd_ = ::mkostemp(gHidden, O_CLOEXEC);  // owner-only
    if (fd_ < 0) return Failed(Failure::Open);
    hidden_ = gHidden;
    gHiddenSet = 1;
    return {};
}

Status ExportFile::publish() {
    if (::fsync(fd_) != 0) return Failed(Failure::Sync);
    if (!hidden_.empty()) {
        // link refuses a name that is taken, where rename would replace it.
        if (::link(hidden_.c_str(), output_.c_str()) != 0)
            return Failed(errno == EEXIST ? Failure::Exists : Failure::Rename);
        gHiddenSet = 0;
        ::unlink(hidden_.c_str());
        hidden_.clear();
    } else {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, output_.c_str(), AT_SYMLINK_FOLLOW);
        // Without /proc, the descriptor itself, where the process may.
        if (linked != 0 && errno == ENOENT) linked = ::linkat(fd_, "", AT_FDCWD, output_.c_str(), AT_EMPTY_PATH);
        if (linked != 0) return Failed(errno == EEXIST ? Failure::Exists : Failure::Rename);
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) return Failed(Failure::Write);
    // The new name on disk too.
    if (const int folder = ::open(FolderOfOutput(output_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

void ExportFile::discard() {
    if (!hidden_.empty()) {
        gHiddenSet = 0;
        ::unlink(hidden_.c_str());
        hidden_.clear();
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace arcavo::cli
