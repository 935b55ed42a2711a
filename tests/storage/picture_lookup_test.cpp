#include "storage/picture_lookup.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "storage/builtin_classes.h"
#include "storage/datafile.h"
#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

using arcavo::testing::PrintTo;  // the table cases below, by name

using testing::TempFolder;
using testing::WriteBytes;

struct PictureCase {
    const char* name;
    std::vector<std::string> files;    // in the data file's folder; a trailing '/' makes a folder
    std::vector<std::string> current;  // in the current folder
    int classNo;
    std::string recordName;  // UTF-8
    std::string found;       // "data/NAME", "current/NAME" or ""
};

class PictureLookupTest : public ::testing::TestWithParam<PictureCase> {};

// The one look-up, and the one of many records that lists each folder once,
// give the same answer for each case.
TEST_P(PictureLookupTest, FindsWhatTheWindowFinds) {
    const PictureCase& c = GetParam();
    TempFolder root;
    const std::string data = root.file("data") + "/";
    const std::string current = root.file("current") + "/";
    testing::MakeFolder(data);
    testing::MakeFolder(current);
    const auto make = [](const std::string& folder, const std::string& name) {
        if (name.ends_with('/'))
            testing::MakeFolder(folder + name);
        else
            WriteBytes(folder + name, "picture");
    };
    for (const auto& name : c.files) make(data, name);
    for (const auto& name : c.current) make(current, name);
    std::string expected;
    if (c.found.starts_with("data/")) expected = data + c.found.substr(5);
    if (c.found.starts_with("current/")) expected = current + c.found.substr(8);
    // The file found, by its identity: Windows opens a name in any letter
    // case, and may give back the spelling asked for.
    const auto file = [](const std::string& path) { return path.empty() ? std::nullopt : StampOf(path); };
    ASSERT_TRUE(expected.empty() || file(expected));
    EXPECT_EQ(file(FindPicture(c.classNo, c.recordName, data, current)), file(expected));
    ListedFolders listed;
    EXPECT_EQ(file(FindPicture(c.classNo, c.recordName, data, current, std::ref(listed))), file(expected));
    // Asked again, from what was listed.
    EXPECT_EQ(file(FindPicture(c.classNo, c.recordName, data, current, std::ref(listed))), file(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureLookupTest,
    ::testing::Values(
        PictureCase{"exact", {"Amex.bmp"}, {}, kCardClass, "Amex", "data/Amex.bmp"},
        PictureCase{"upper case", {"AMEX.BMP"}, {}, kCardClass, "Amex", "data/AMEX.BMP"},
        PictureCase{"exact before another case", {"AMEX.BMP", "Amex.bmp"}, {}, kCardClass, "Amex", "data/Amex.bmp"},
        PictureCase{"others in byte order", {"amex.BMP", "AMEX.bmp"}, {}, kCardClass, "Amex", "data/AMEX.bmp"},
        PictureCase{"accented letters", {"CITTÀ.BMP"}, {}, kCardClass, "Città", "data/CITTÀ.BMP"},
        PictureCase{"a card only in the data folder", {}, {"Amex.bmp"}, kCardClass, "Amex", ""},
        PictureCase{
            "a photo's extensions in order", {"Mare.GIF", "mare.jpg"}, {}, kPhotoClass, "Mare", "data/mare.jpg"},
        PictureCase{"a photo then in the current folder", {}, {"MARE.JPG"}, kPhotoClass, "Mare", "current/MARE.JPG"},
        PictureCase{"the data folder first", {"Mare.bmp"}, {"Mare.jpg"}, kPhotoClass, "Mare", "data/Mare.bmp"},
        PictureCase{"a folder is no picture", {"AMEX.BMP/"}, {}, kCardClass, "Amex", ""},
        PictureCase{"a hidden name is none", {".bmp"}, {}, kCardClass, "", ""},
        PictureCase{"dots name no file", {"..bmp"}, {}, kCardClass, ".", ""},
        PictureCase{"no pictures for other classes", {"Patente.bmp", "Patente.jpg"}, {}, 1, "Patente", ""},
        PictureCase{"other letters keep their case", {"SS.bmp"}, {}, kCardClass, "ß", ""}),
    [](const auto& row) {
        std::string name = row.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
}  // namespace arcavo
