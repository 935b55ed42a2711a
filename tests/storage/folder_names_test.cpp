/*
 * Checks how a file name is matched when its case may differ from the name on disk.
 * SameNameIgnoringCase is tried on pairs of names, and FindName on real files in a temporary
 * folder, with FileExists as the test a candidate must pass. An exact match wins, then the first
 * acceptable name in byte order; with none, the result is empty.
 */
#include "storage/folder_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "storage/locate.h"
#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

using arcavo::testing::PrintTo;  // the table cases below, by name

using testing::TempFolder;
using testing::WriteBytes;

struct NamePair {
    const char* wanted;
    const char* onDisk;
    bool same;
};
void PrintTo(const NamePair& pair, std::ostream* os) { *os << pair.wanted << " / " << pair.onDisk; }

class SameNameTest : public ::testing::TestWithParam<NamePair> {};

// Both orders are tried, because the answer must not depend on which name is the wanted one.
TEST_P(SameNameTest, FoldsTheLettersOfWindows1252Only) {
    const NamePair& pair = GetParam();
    EXPECT_EQ(SameNameIgnoringCase(pair.wanted, pair.onDisk), pair.same) << pair.wanted << " / " << pair.onDisk;
    EXPECT_EQ(SameNameIgnoringCase(pair.onDisk, pair.wanted), pair.same) << pair.onDisk << " / " << pair.wanted;
}

// Folding goes letter by letter, so "ß" never equals "SS" and a doubled space counts. In the last
// two pairs the stray bytes 0xC9 and 0xE9 are not folded into each other, yet the ASCII "t" beside
// them still matches "T".
INSTANTIATE_TEST_SUITE_P(
    Names, SameNameTest,
    ::testing::Values(NamePair{"Custa.dla", "CUSTA.DLA", true}, NamePair{"Mare 2019.jpg", "mare 2019.JPG", true},
                      NamePair{"Mare 2019.jpg", "Mare  2019.jpg", false}, NamePair{"Visa.bmp", "Visa.bmp.bak", false},
                      NamePair{"Città.bmp", "CITTÀ.BMP", true}, NamePair{"ÀÉÎÕÜÇÑØÞ", "àéîõüçñøþ", true},
                      NamePair{"a×b", "a÷b", false},  // × and ÷ are no pair of letters
                      NamePair{"ŠŒŽŸ", "šœžÿ", true}, NamePair{"ß", "SS", false},
                      // Letters Windows-1252 does not have keep their case.
                      NamePair{"Ā", "ā", false}, NamePair{"Ω", "ω", false},
                      // A byte that is no UTF-8 matches only itself.
                      NamePair{"\xC9t\xE9", "\xE9t\xE9", false}, NamePair{"\xC9t\xE9", "\xC9T\xE9", true}));

class FindNameTest : public ::testing::Test {
protected:
    // The tests need a folder that keeps names differing only in case as separate files; otherwise
    // a second call would write over the first file.
    void make(const std::string& name) { WriteBytes(folder.file(name), name); }
    std::optional<std::string> find(const std::string& name) const { return FindName(folder.path(), name, FileExists); }
    TempFolder folder;
};

// "CUSTA.DLA" comes earlier in byte order, yet the exact name is returned.
TEST_F(FindNameTest, TheExactNameComesFirst) {
    make("CUSTA.DLA");
    make("Custa.dla");
    make("custa.dla");
    EXPECT_EQ(find("Custa.dla"), "Custa.dla");
}

// Capitals sort before small letters, so "CUSTA.dla" precedes "Custa.DLA" at the second byte. It
// is created second, so creation order cannot explain the result.
TEST_F(FindNameTest, OfSeveralOtherCasesTheFirstInByteOrder) {
    make("custa.dla");
    make("CUSTA.dla");
    make("Custa.DLA");
    EXPECT_EQ(find("Custa.dla"), "CUSTA.dla");
}

TEST_F(FindNameTest, ANameTheTestRefusesIsPassedOver) {
    std::filesystem::create_directory(folder.file("CUSTA.DLA"));
    make("custa.DLA");
    EXPECT_EQ(find("Custa.dla"), "custa.DLA");
    // Leaves only the folder "CUSTA.DLA", which FileExists refuses, so nothing is found.
    std::filesystem::remove(folder.file("custa.DLA"));
    EXPECT_EQ(find("Custa.dla"), std::nullopt);
}

TEST_F(FindNameTest, NothingInAFolderThatCannotBeListed) {
    EXPECT_EQ(FindName(folder.file("absent"), "Custa.dla", FileExists), std::nullopt);
#ifndef _WIN32  // Windows has no FIFO in a folder
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, so this also checks that the search
    // returns at all.
    EXPECT_EQ(FindName(folder.file("fifo"), "Custa.dla", FileExists), std::nullopt);
#endif
}

}  // namespace
}  // namespace arcavo
