// Where the data file is sought at start-up: the current folder, the base
// folder, then the base folder's sub-folders down to two levels.
#pragma once

#include <string>
#include <vector>

namespace arcavo {

struct DataFileSearch {
    std::string DataPath;                 // empty when no data file was found
    std::string BaseDir;                  // the current folder when found there, else the base folder
    std::vector<std::string> folderList;  // the entries offered for a first run
    std::vector<std::string> restored;    // data files given back from a lone backup
    std::vector<std::string> unrestored;  // lone backups that could not be given back
    std::vector<std::string> inUse;       // lone backups of a password change another program is making
};

// `currentDir` has no closing separator; `baseDir` ends with one.
DataFileSearch FindDataFile(const std::string& currentDir, const std::string& baseDir);

// The folder-list entries of one listing: names without a full stop, in
// name order; hidden items are not listed.
std::vector<std::string> ListFolderItems(const std::string& folder);

// True when a non-folder item of that name exists.
bool FileExists(const std::string& path);

// `name` in `folder`, joined by exactly one separator whether or not the
// folder's text ends with one, so that no path shown holds "//".
std::string InFolder(const std::string& folder, const std::string& name);

// Backups left beside the data file by a rewrite or a password change that
// ended before it removed them: regular files named as the backup, or as the
// backup followed by 1 to 99 (the free names a rewrite takes beside an older
// backup), in any letter case, beside the file the data path leads to.
// A second name of the data file itself is not one: a rewrite cut short
// between linking the backup and renaming leaves the same file under both.
std::vector<std::string> LeftoverBackups(const std::string& dataPath);

struct Status;
// Makes the base folder, owner-only, when nothing of that name is there: on a
// fresh system a first run offers it before anything has made it. Whatever
// is there already is left alone.
Status MakeBaseFolder(const std::string& baseDir);

}  // namespace arcavo
