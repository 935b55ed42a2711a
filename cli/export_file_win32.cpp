#include <io.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <random>

#include "cli/export_file.h"
#include "storage/filesystem.h"

namespace arcavo::cli {

namespace {

// The hidden name to remove when a signal ends the command; a fixed buffer,
// since the handler may use nothing that allocates.
wchar_t gHidden[32768];
volatile std::sig_atomic_t gHiddenSet = 0;

void RemoveHidden(int signal) {
    if (gHiddenSet) DeleteFileW(gHidden);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::wstring Wide(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EIO;
    }
}

Status Failed(Failure failure) { return {failure, ErrnoOf(GetLastError())}; }

std::string FolderOfOutput(const std::string& output) {
    const auto slash = LastSeparator(output);
    return slash == std::string::npos ? std::string(".\\") : output.substr(0, slash + 1);
}

}  // namespace

// Windows has no unnamed files: the export is written under a hidden fresh
// name in the output's folder, and moved to the output's name, which a move
// without replacing never takes from a file already there.
Status ExportFile::create(const std::string& output) {
    output_ = output;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string hidden =
            FolderOfOutput(output) + ".arcavo-cli-esportazione-" + std::to_string(random() % 1000000000u);
        const std::wstring wide = Wide(hidden);
        if (wide.size() >= sizeof gHidden / sizeof gHidden[0]) return {Failure::Open, ENAMETOOLONG};
        for (const int signal : {SIGINT, SIGTERM}) std::signal(signal, RemoveHidden);
        const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return Failed(Failure::Open);
        }
        wide.copy(gHidden, wide.size());
        gHidden[wide.size()] = L'\0';
        gHiddenSet = 1;
        hidden_ = hidden;
        fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
        if (fd_ < 0) {
            CloseHandle(handle);
            discard();
            return {Failure::Open, EMFILE};
        }
        return {};
    }
    return {Failure::Open, EEXIST};
}

Status ExportFile::publish() {
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd_)))) return Failed(Failure::Sync);
    const int closed = _close(fd_);
    fd_ = -1;
    if (closed != 0) return {Failure::Write, EIO};
    if (!MoveFileExW(Wide(hidden_).c_str(), Wide(output_).c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        SetLastError(error);
        return Failed(error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Failure::Exists : Failure::Rename);
    }
    gHiddenSet = 0;
    hidden_.clear();
    // The file keeps what it was made with: shown, now that it is whole.
    const std::wstring named = Wide(output_);
    if (const DWORD attributes = GetFileAttributesW(named.c_str()); attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(named.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_HIDDEN));
    return {};
}

void ExportFile::discard() {
    if (fd_ >= 0) _close(fd_);
    fd_ = -1;
    if (!hidden_.empty()) {
        gHiddenSet = 0;
        DeleteFileW(Wide(hidden_).c_str());
        hidden_.clear();
    }
}

}  // namespace arcavo::cli
