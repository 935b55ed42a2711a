// Where a record's picture is found, one look-up for the window and for
// arcavo-cli: a file named after the record as the record list shows it
// (UTF-8), with an extension of its class, in the data file's folder (and,
// for a photograph, then in the current folder), under that very name or
// the first, in byte order, that differs from it only in letter case, as
// files brought from Windows often are (AMEX.BMP for "Amex"). Only a
// regular file counts, after links are followed, and never a hidden one
// (which is also what "." and ".." would make of a record's name).
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "storage/folder_names.h"

namespace arcavo {

// The extensions tried for a record of the class, in order; none for a
// class without pictures.
std::span<const std::string_view> PictureExtensions(int classNo);

// A regular file once links are followed, whose name is not hidden.
bool IsPictureFile(const std::string& path);

// Finds a name in a folder as FindName does.
using NameFinder = std::function<std::optional<std::string>(const std::string& folder, std::string_view name,
                                                            const AcceptFile& accept)>;

// The record's picture file, or "" when there is none. The folders end with
// a separator, or are empty for none.
std::string FindPicture(int classNo, std::string_view utf8Name, const std::string& dataFolder,
                        const std::string& currentFolder, const NameFinder& find = FindName);

// FindName for many look-ups: each folder is listed once, its names of
// pictures kept by their letters folded. The answers are FindName's as long
// as the folders do not change meanwhile.
class ListedFolders {
public:
    std::optional<std::string> operator()(const std::string& folder, std::string_view name, const AcceptFile& accept);
    // False when the folder was listed and holds no name a picture can
    // have: no look-up there can find one.
    bool mayHoldPictures(const std::string& folder);

private:
    struct Listing {
        bool listed = false;
        std::unordered_set<std::string> names;
        std::unordered_map<std::u32string, std::vector<std::string>> byFolded;  // each in byte order
    };
    const Listing& listing(const std::string& folder);
    std::map<std::string, Listing> folders_;
};

}  // namespace arcavo
