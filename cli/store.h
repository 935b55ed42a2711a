// The store as the window reads it, for the command line: the catalogue,
// the password check, the records of a class and a record's pictures.
// Texts are Windows-1252 bytes, as the file holds them.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/datafile.h"
#include "storage/dataformat.h"
#include "storage/picture_lookup.h"
#include "storage/recordlines.h"

namespace arcavo::cli {

struct StoreClass {
    int number = 0;
    std::string name;
    std::array<std::string, kFieldCount> labels;  // "" where the template has no such label
};

// The built-in classes and the user classes of the file's class lines, as
// the catalogue load takes them.
struct Catalogue {
    std::vector<StoreClass> classes;
    Status read;  // the file's status; the built-in classes are there regardless
    const StoreClass* find(std::string_view nameOrNumber) const;
};
Catalogue LoadCatalogue(const std::string& path);

// Compares a typed password with the header as the login does: the password
// enciphered against the bytes before the header's first RS.
enum class PasswordCheck { Right, Wrong, NoHeader, Unreadable };
PasswordCheck CheckPassword(const std::string& path, std::string_view plainPassword, Status* status = nullptr);

// A record's fields, deciphered as the record view deciphers them: field 0
// without its class character; a field that cannot be deciphered whole
// keeps the part before the first byte that fails.
struct Record {
    int classNo = 0;
    std::size_t lineNo = 0;  // 0-based
    std::array<std::string, kFieldCount> values;
    std::size_t fieldCount = 0;         // fields the line holds, up to ten
    std::vector<int> partlyDeciphered;  // fields cut short
};
Record DecipherRecord(std::string_view line, std::size_t lineNo);

// Walks the record lines of the file in file order (of one class, or of all
// with classNo -1), passing over what the record list passes over.
Status ForEachRecord(const std::string& path, int classNo, const std::function<void(const Record&)>& take);

// The sorted names of one class, as the record list shows them, packed as
// the record list packs them (a string each would cost more than a name).
Status SortedNames(const std::string& path, int classNo, RecordNames& names);

// The record the look-up finds: the first of its class with that name.
Status LookUp(const std::string& path, int classNo, std::string_view plainName, std::optional<Record>& record);

// The picture of a record the window would show: the card's picture, or
// the photograph, found as the window finds it (storage/picture_lookup.h),
// with this process's folder as the current one. Empty when none.
std::string PictureOf(const std::string& dataPath, int classNo, std::string_view name);

// The same for many records: each folder is listed once, so that records
// without a picture cost no look-up on the disk.
class PictureFinder {
public:
    explicit PictureFinder(const std::string& dataPath);
    std::string find(int classNo, std::string_view name);
    // False when no record of the class can have a picture here: its name
    // need not even be deciphered.
    bool mayFind(int classNo);

private:
    std::string dataFolder_;
    std::string currentFolder_;
    ListedFolders folders_;
    std::optional<bool> here_, current_;  // whether each folder may hold pictures, once asked
};

// The folder part of a path, with its closing slash; "" for a bare name.
std::string FolderOf(const std::string& path);

}  // namespace arcavo::cli
