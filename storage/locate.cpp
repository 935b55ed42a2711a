#include "storage/locate.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "storage/datafile.h"
#include "storage/dataformat.h"
#include "storage/filesystem.h"

namespace arcavo {

namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A data file that a password change left under the backup's name alone is
// given back its name, so that the old password opens it again.
bool ProbeFolder(const std::string& dataPath, DataFileSearch& search) {
    if (FileExists(dataPath)) return true;
    if (!FileExists(BackupPath(dataPath))) return false;
    if (RestoreBackup(dataPath).ok()) {
        search.restored.push_back(dataPath);
        return true;
    }
    search.unrestored.push_back(BackupPath(dataPath));
    return false;
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::vector<std::string> ListFolderItems(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || name.find('.') != std::string::npos) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

Status MakeBaseFolder(const std::string& baseDir) {
    std::string folder = baseDir;
    while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
    if (::mkdir(folder.c_str(), S_IRWXU) != 0) {
        if (errno == EEXIST) return {};
        return {Failure::Open, errno};
    }
    // The new folder's name must reach the disk before the data file in it.
    const std::size_t slash = folder.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    if (Fs().syncFolder(parent) != 0) return {Failure::Sync, errno};
    return {};
}

DataFileSearch FindDataFile(const std::string& currentDir, const std::string& baseDir) {
    DataFileSearch search;
    const std::string fileName(kDataFileName);

    search.BaseDir = currentDir;
    if (ProbeFolder(InFolder(currentDir, fileName), search)) {
        search.DataPath = InFolder(currentDir, fileName);
        return search;
    }
    search.BaseDir = baseDir;
    if (ProbeFolder(InFolder(baseDir, fileName), search)) {
        search.DataPath = InFolder(baseDir, fileName);
        return search;
    }

    auto& list = search.folderList;
    list.push_back("Documenti");
    for (auto& name : ListFolderItems(baseDir)) list.push_back(std::move(name));
    const std::size_t firstLevel = list.size();
    for (std::size_t i = 0; i < firstLevel; ++i) {
        const std::string entry = list[i];
        const std::string folder = baseDir + entry;
        if (!IsFolder(folder)) continue;
        for (const auto& name : ListFolderItems(folder)) list.push_back(entry + "/" + name + "/");
    }
    // The last entry that holds a data file wins.
    for (const auto& entry : list) {
        const std::string candidate = InFolder(baseDir + entry, fileName);
        if (ProbeFolder(candidate, search)) search.DataPath = candidate;
    }
    return search;
}

}  // namespace arcavo
