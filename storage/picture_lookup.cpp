/*
 * Finds a record's picture by joining its name to each extension of its class and asking a finder
 * for that name in one folder after another. The finder is a parameter: FindName for a single
 * search, or a ListedFolders object when many records are looked up. Both are handed IsPictureFile
 * as the test a candidate must pass. ListedFolders keeps what it read of each folder for its whole
 * life, so later changes to the folder's names go unseen.
 */
#include "storage/picture_lookup.h"

#include <sys/stat.h>

#include <algorithm>

#include "storage/builtin_classes.h"
#include "storage/dataformat.h"
#include "storage/filesystem.h"

namespace arcavo {

namespace {

// A name that would reach out of its folder, or that the file system cannot
// hold, names no file.
bool CanNameAFile(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool EndsWithPictureExtension(const std::u32string& folded) {
    // The extensions of both classes count, because one listing serves look-ups for either.
    for (const int classNo : {kCardClass, kPhotoClass})
        for (const std::string_view extension : PictureExtensions(classNo))
            if (folded.ends_with(FoldedName(extension))) return true;
    return false;
}

}  // namespace

std::span<const std::string_view> PictureExtensions(int classNo) {
    if (classNo == kCardClass) return kCardPictureExtensions;
    if (classNo == kPhotoClass) return kPhotoExtensions;
    return {};
}

bool IsPictureFile(const std::string& path) {
    const auto slash = LastSeparator(path);
    const std::string_view name =
        slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    if (name.empty() || name.front() == '.') return false;
    FileInfo st{};
    return Fs().stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

std::string FindPicture(int classNo, std::string_view utf8Name, const std::string& dataFolder,
                        const std::string& currentFolder, const NameFinder& find) {
    if (!CanNameAFile(utf8Name)) return {};
    std::vector<std::string> folders = {dataFolder};
    if (classNo == kPhotoClass) folders.push_back(currentFolder);
    // Folder outside, extension inside: a photograph in the data folder under its last extension
    // still wins over one in the current folder under its first.
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        for (const std::string_view extension : PictureExtensions(classNo)) {
            const auto found = find(folder, std::string(utf8Name) + std::string(extension), IsPictureFile);
            if (found) return folder + *found;
        }
    }
    return {};
}

const ListedFolders::Listing& ListedFolders::listing(const std::string& folder) {
    const auto known = folders_.find(folder);
    if (known != folders_.end()) return known->second;
    // Stored before the folder is read, so a failed listing is remembered too and not tried again.
    // References into a std::map stay valid as other folders are added.
    Listing& listing = folders_[folder];
    std::vector<std::string> items;
    if (Fs().listFolder(folder, items) != 0) return listing;
    listing.listed = true;
    // Sorting here is what puts each byFolded group in byte order.
    std::sort(items.begin(), items.end());
    for (std::string& item : items) {
        std::u32string folded = FoldedName(item);
        // Only names with a picture's extension can be pictures.
        if (!EndsWithPictureExtension(folded)) continue;
        // Copied here, since the next line moves the item away.
        listing.names.insert(item);
        listing.byFolded[std::move(folded)].push_back(std::move(item));
    }
    return listing;
}

bool ListedFolders::mayHoldPictures(const std::string& folder) {
    const Listing& found = listing(folder);
    // An unlisted folder answers true, as the search name by name may still succeed there.
    return !found.listed || !found.names.empty();
}

std::optional<std::string> ListedFolders::operator()(const std::string& folder, std::string_view name,
                                                     const AcceptFile& accept) {
    const Listing& found = listing(folder);
    // A folder that cannot be listed may still be searched name by name.
    if (!found.listed) return FindName(folder, name, accept);
    if (found.names.empty()) return std::nullopt;  // most folders hold no picture
    const std::string exact(name);
    if (found.names.contains(exact) && accept(folder + "/" + exact)) return exact;
    const auto same = found.byFolded.find(FoldedName(name));
    if (same == found.byFolded.end()) return std::nullopt;
    // With "AMEX.BMP" and "amex.bmp" present, "Amex.bmp" gets "AMEX.BMP", capitals coming first in
    // byte order; the exact name was already tried above.
    for (const std::string& item : same->second)
        if (item != exact && accept(folder + "/" + item)) return item;
    return std::nullopt;
}

}  // namespace arcavo
