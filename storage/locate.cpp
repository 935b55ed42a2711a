#include "storage/locate.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "storage/datafile.h"
#include "storage/dataformat.h"
#include "storage/filesystem.h"
#include "storage/folder_names.h"

namespace arcavo {

namespace {

bool IsFolder(const std::string& path) {
    FileInfo st{};
    return Fs().stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsRegularFile(const std::string& path) {
    FileInfo st{};
    return Fs().stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The data file's path in `folder`, under its own name or one that differs
// only in letter case. A data file that a password change left under the
// backup's name alone is given back its own name, so that the old password
// opens it again. Empty when the folder holds neither.
std::string ProbeFolder(const std::string& folder, DataFileSearch& search) {
    std::string exactPath = InFolder(folder, std::string(kDataFileName));
    if (const auto name = FindName(folder, kDataFileName, FileExists)) return InFolder(folder, *name);
    // A data file that is a symbolic link has its backup beside its target.
    std::string backup = BackupPath(ResolvedPath(exactPath));
    if (!FileExists(backup)) {
        const auto backupName = FindName(folder, BackupPath(std::string(kDataFileName)), FileExists);
        if (!backupName) return {};
        backup = InFolder(folder, *backupName);
    }
    // Only a regular file may take the data file's name: a FIFO or a device
    // under the backup's name is left where it is.
    if (!IsRegularFile(backup)) {
        search.unrestored.push_back(backup);
        return {};
    }
    const Status restored = RestoreBackup(exactPath, backup);
    if (restored.ok()) {
        search.restored.push_back(exactPath);
        return exactPath;
    }
    (restored.failure == Failure::Busy ? search.inUse : search.unrestored).push_back(backup);
    return {};
}

}  // namespace

bool FileExists(const std::string& path) {
    FileInfo st{};
    return Fs().stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

std::vector<std::string> ListFolderItems(const std::string& folder) {
    std::vector<std::string> items;
    if (Fs().listFolder(folder, items) != 0) return {};
    // Hidden items and any name with a full stop are not offered.
    std::erase_if(items, [](const std::string& name) { return name.find('.') != std::string::npos; });
    std::sort(items.begin(), items.end());
    return items;
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return EndsWithSeparator(folder) ? folder + name : folder + "/" + name;
}

Status MakeBaseFolder(const std::string& baseDir) {
    std::string folder = baseDir;
    while (folder.size() > 1 && EndsWithSeparator(folder)) folder.pop_back();
    if (Fs().mkdir(folder, S_IRWXU) != 0) {
        if (errno == EEXIST) return {};
        return {Failure::Open, errno};
    }
    // The new folder's name must reach the disk before the data file in it.
    const std::size_t slash = LastSeparator(folder);
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    if (Fs().syncFolder(parent) != 0) return {Failure::Sync, errno};
    return {};
}

std::vector<std::string> LeftoverBackups(const std::string& dataPath) {
    const std::string target = ResolvedPath(dataPath);
    FileInfo data{};
    if (Fs().stat(target, &data) != 0) return {};
    const std::string backup = BackupPath(target);
    const auto slash = LastSeparator(backup);
    const std::string folder = slash == std::string::npos ? std::string(".") : backup.substr(0, slash + 1);
    const std::string_view backupName = std::string_view(backup).substr(slash == std::string::npos ? 0 : slash + 1);
    std::vector<std::string> names;
    if (Fs().listFolder(folder, names) != 0) return {};
    std::sort(names.begin(), names.end());
    std::vector<std::string> found;
    for (const auto& name : names) {
        std::string_view stem = name;
        std::size_t digits = 0;
        while (digits < stem.size() && digits < 3 && IsDigit(stem[stem.size() - 1 - digits])) ++digits;
        if (digits == 3 || (digits > 0 && stem[stem.size() - digits] == '0')) continue;
        stem.remove_suffix(digits);
        if (!SameNameIgnoringCase(stem, backupName)) continue;
        const std::string path = slash == std::string::npos ? name : folder + name;
        FileInfo st{};
        if (Fs().stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_dev == data.st_dev && st.st_ino == data.st_ino) continue;
        found.push_back(path);
    }
    return found;
}

DataFileSearch FindDataFile(const std::string& currentDir, const std::string& baseDir) {
    DataFileSearch search;
    search.BaseDir = currentDir;
    search.DataPath = ProbeFolder(currentDir, search);
    if (!search.DataPath.empty()) return search;
    search.BaseDir = baseDir;
    search.DataPath = ProbeFolder(baseDir, search);
    if (!search.DataPath.empty()) return search;

    auto& list = search.folderList;
    list.emplace_back("Documenti");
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
        std::string found = ProbeFolder(baseDir + entry, search);
        if (!found.empty()) search.DataPath = std::move(found);
    }
    return search;
}

}  // namespace arcavo
