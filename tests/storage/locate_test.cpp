/*
 * Builds small folder trees in temporary folders and checks which data file the search settles on,
 * what it reports beside the path, and when it renames a backup. Each fixture test lays out files
 * with make, runs find, and compares the path, the base folder and the folder list, or the bytes
 * left on disk. The expected results fix an order: the current folder first, then the base folder,
 * then its sub-folders down to the second level. The tests after the fixture ones cover the
 * listing of leftover backups and the making of the base folder.
 */
#include "storage/locate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include <filesystem>
#include <string>
#include <vector>

#include "storage/datafile.h"
#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

using testing::FileBytes;
using testing::TempFolder;
using testing::WriteBytes;
using List = std::vector<std::string>;

// Holds two empty temporary folders, one searched as the current folder and one as the base
// folder, so no test sees the files of another.
class FindDataFileTest : public ::testing::Test {
protected:
    // Creates `relative` (folders with a closing "/", else a file) under `root`.
    static void make(const std::string& root, const std::string& relative, const std::string& bytes = "header\r\n") {
        // A relative path with a closing slash, such as "A/X/", makes folders only; "A/X" would
        // make a plain file X inside A.
        const std::filesystem::path path = root + "/" + relative;
        if (relative.ends_with('/')) {
            std::filesystem::create_directories(path);
        } else {
            // The parents are made first because writing a file does not create its folder, so a
            // test can name "A/B/Custa.dla" in one call.
            std::filesystem::create_directories(path.parent_path());
            WriteBytes(path.string(), bytes);
        }
    }
    // Searches the disk anew at each call, so a test can change the tree and call it again. The
    // current folder is passed without a closing separator and the base folder with one.
    DataFileSearch find() const { return FindDataFile(current.path(), baseDir); }

    TempFolder current;
    TempFolder base;
    // Must stay declared after base: members are initialised in the order of declaration, and this
    // one reads the path of base.
    const std::string baseDir = base.path() + "/";
};

TEST_F(FindDataFileTest, DataFileInTheCurrentFolderWins) {
    make(current.path(), "Custa.dla");
    make(base.path(), "Custa.dla");
    make(base.path(), "A/Custa.dla");
    const DataFileSearch search = find();
    EXPECT_EQ(search.DataPath, current.path() + "/Custa.dla");
    // The base folder reported here is the current folder as it was passed in, without a closing
    // separator, and not baseDir.
    EXPECT_EQ(search.BaseDir, current.path());
    EXPECT_TRUE(search.folderList.empty());
}

TEST_F(FindDataFileTest, DataFileDirectlyInTheBaseFolder) {
    make(base.path(), "Custa.dla");
    make(base.path(), "A/Custa.dla");
    const DataFileSearch search = find();
    EXPECT_EQ(search.DataPath, baseDir + "Custa.dla");
    EXPECT_EQ(search.BaseDir, baseDir);
    // A file directly in the base folder ends the search before any sub-folder is listed, so the
    // list stays empty although A exists.
    EXPECT_TRUE(search.folderList.empty());
}

// B is made before A so that the result cannot come from the order of creation. The list is
// sorted, and among first-level folders holding a data file the last one supplies the path.
TEST_F(FindDataFileTest, LastSubFolderInNameOrderWins) {
    make(base.path(), "B/Custa.dla");
    make(base.path(), "A/Custa.dla");
    const DataFileSearch search = find();
    EXPECT_EQ(search.DataPath, baseDir + "B/Custa.dla");
    EXPECT_EQ(search.BaseDir, baseDir);
    // "Documenti" heads the list even though the base folder has no entry of that name.
    EXPECT_EQ(search.folderList, (List{"Documenti", "A", "B"}));
}

TEST_F(FindDataFileTest, SecondLevelIsFoundAndJoinedWithOneSeparator) {
    make(base.path(), "A/B/Custa.dla", "header\r\nline\r\n");
    const DataFileSearch search = find();
    EXPECT_EQ(search.DataPath, baseDir + "A/B/Custa.dla");
    // First-level entries are listed bare and second-level ones with a closing slash. Joining
    // either form to the file name must give exactly one separator, as in "A/B/" + "Custa.dla".
    EXPECT_EQ(search.folderList, (List{"Documenti", "A", "A/B/"}));

    // The path found is handed on to the reader and the writers, which shows that it opens the
    // real file and is not just equal as text. The rewrite replaces every line, so "appended" is
    // gone from the final bytes, and no backup stays behind.
    std::vector<std::string> lines;
    ASSERT_OK(ReadAllLines(search.DataPath, lines));
    EXPECT_EQ(lines, (List{"header", "line"}));
    ASSERT_OK(AppendLine(search.DataPath, "appended"));
    ASSERT_OK(Rewrite(search.DataPath, List{"header", "rewritten"}));
    EXPECT_EQ(FileBytes(baseDir + "A/B/Custa.dla"), "header\r\nrewritten\r\n");
    EXPECT_FALSE(FileExists(baseDir + "A/B/Custa.Bak"));
}

TEST_F(FindDataFileTest, ThirdLevelIsNotSearched) {
    make(base.path(), "A/B/C/Custa.dla");
    const DataFileSearch search = find();
    EXPECT_EQ(search.DataPath, "");
    EXPECT_EQ(search.BaseDir, baseDir);
    EXPECT_EQ(search.folderList, (List{"Documenti", "A", "A/B/"}));
    // Confirms that the file is really there, so the empty path above comes from its depth and not
    // from a failed set-up.
    EXPECT_TRUE(FileExists(baseDir + "A/B/C/Custa.dla"));
}

// The full stop rule holds on both levels: Foto.2001 is left out of the first and A/Foto.2002 of
// the second. A/X/ shows that A itself is still expanded.
TEST_F(FindDataFileTest, FolderWithAFullStopIsSkippedWithEverythingUnderIt) {
    make(base.path(), "Foto.2001/Custa.dla");
    make(base.path(), "Foto.2001/Sub/Custa.dla");
    make(base.path(), "A/Foto.2002/Custa.dla");
    make(base.path(), "A/X/");
    const DataFileSearch search = find();
    EXPECT_EQ(search.DataPath, "");
    EXPECT_EQ(search.folderList, (List{"Documenti", "A", "A/X/"}));
}

// The second-level part follows the order of the first-level part. "Documenti" is there twice,
// once as the fixed head and once as a real entry, so its sub-folder Sync is also listed twice,
// before A's folders and after B's.
TEST_F(FindDataFileTest, FolderListGroupsSecondLevelUnderItsEntry) {
    make(base.path(), "Documenti/Sync/");
    make(base.path(), "B/Y/");
    make(base.path(), "A/X2/");
    make(base.path(), "A/X1/");
    make(base.path(), "Notes");       // a plain file without a full stop is listed, not expanded
    make(base.path(), "readme.txt");  // a full stop: not listed
    const DataFileSearch search = find();
    EXPECT_EQ(search.DataPath, "");
    EXPECT_EQ(search.folderList, (List{"Documenti", "A", "B", "Documenti", "Notes", "Documenti/Sync/", "A/X1/", "A/X2/",
                                       "B/Y/", "Documenti/Sync/"}));
}

TEST_F(FindDataFileTest, EntryDocumentiStandsForTheFolderOfThatName) {
    make(base.path(), "Documenti/Custa.dla");
    const DataFileSearch search = find();
    EXPECT_EQ(search.DataPath, baseDir + "Documenti/Custa.dla");
}

// A base folder that does not exist is no special result: its path comes back as given, and the
// list holds just its fixed head.
TEST_F(FindDataFileTest, MissingBaseFolderListsOnlyDocumenti) {
    const DataFileSearch search = FindDataFile(current.path(), base.path() + "/missing/");
    EXPECT_EQ(search.DataPath, "");
    EXPECT_EQ(search.BaseDir, base.path() + "/missing/");
    EXPECT_EQ(search.folderList, List{"Documenti"});
}

// Covers each place the search looks in. With no data file there, the backup is renamed, its new
// path is both the result and the one entry in restored, and its bytes are unchanged.
TEST_F(FindDataFileTest, LoneBackupIsGivenBackItsName) {
    struct Case {
        std::string root;
        std::string folder;  // under root, with a closing "/" when not empty
        std::string dataPath;
    };
    const std::vector<Case> cases = {
        {current.path(), "", current.path() + "/Custa.dla"},
        {base.path(), "", baseDir + "Custa.dla"},
        {base.path(), "A/", baseDir + "A/Custa.dla"},
        {base.path(), "A/B/", baseDir + "A/B/Custa.dla"},
    };
    for (const auto& [root, folder, dataPath] : cases) {
        SCOPED_TRACE(dataPath);
        make(root, folder + "Custa.Bak", "backup\r\n");
        const DataFileSearch search = find();
        EXPECT_EQ(search.DataPath, dataPath);
        EXPECT_EQ(search.restored, List{dataPath});
        EXPECT_TRUE(search.unrestored.empty());
        EXPECT_EQ(FileBytes(root + "/" + folder + "Custa.dla"), "backup\r\n");
        EXPECT_FALSE(FileExists(root + "/" + folder + "Custa.Bak"));
        // The cases share one pair of folders. A file left in the current folder would win over
        // the base folder cases that follow.
        std::filesystem::remove(root + "/" + folder + "Custa.dla");
    }
}

// A backup is renamed only where the data file is missing; otherwise both files must keep their
// own bytes. Both are removed at the end of each round, since a data file left in the base folder
// would hide the one in A.
TEST_F(FindDataFileTest, DataFileBesideABackupMovesNothing) {
    for (const std::string& folder : {std::string(), std::string("A/")}) {
        SCOPED_TRACE(folder);
        make(base.path(), folder + "Custa.dla", "data\r\n");
        make(base.path(), folder + "Custa.Bak", "backup\r\n");
        const DataFileSearch search = find();
        EXPECT_EQ(search.DataPath, baseDir + folder + "Custa.dla");
        EXPECT_TRUE(search.restored.empty());
        EXPECT_EQ(FileBytes(baseDir + folder + "Custa.dla"), "data\r\n");
        EXPECT_EQ(FileBytes(baseDir + folder + "Custa.Bak"), "backup\r\n");
        std::filesystem::remove(baseDir + folder + "Custa.dla");
        std::filesystem::remove(baseDir + folder + "Custa.Bak");
    }
}

// Files copied from Windows keep the letter case a tool gave them.
TEST_F(FindDataFileTest, DataFileAndBackupInOtherLetterCasesAreFound) {
    struct Case {
        std::string root;
        std::string folder;  // under root, with a closing "/" when not empty
        std::string prefix;  // the data file's path up to its name
    };
    const std::vector<Case> cases = {
        {current.path(), "", current.path() + "/"},
        {base.path(), "", baseDir},
        {base.path(), "A/", baseDir + "A/"},
        {base.path(), "A/B/", baseDir + "A/B/"},
    };
    for (const auto& [root, folder, prefix] : cases) {
        SCOPED_TRACE(prefix);
        const std::string place = root + "/" + folder;
        make(root, folder + "CUSTA.DLA", "upper\r\n");
        EXPECT_EQ(find().DataPath, prefix + "CUSTA.DLA");
        // In byte order "CUSTA.DLA" comes before "custa.dla", since 'C' is 0x43 and 'c' is 0x63.
        // It also comes before "Custa.dla", so when that name wins below, it wins by being exact
        // and not by order.
        make(root, folder + "custa.dla", "lower\r\n");
        EXPECT_EQ(find().DataPath, prefix + "CUSTA.DLA") << "the first in byte order";
        make(root, folder + "Custa.dla", "exact\r\n");
        EXPECT_EQ(find().DataPath, prefix + "Custa.dla") << "the exact name first";
        // All three data files have to go before the backup is made, because any of them beside it
        // would keep it from being renamed.
        for (const char* name : {"CUSTA.DLA", "custa.dla", "Custa.dla"}) std::filesystem::remove(place + name);

        // A lone backup in another case is given back the data file's own name.
        make(root, folder + "CUSTA.BAK", "backup\r\n");
        const DataFileSearch search = find();
        EXPECT_EQ(search.DataPath, prefix + "Custa.dla");
        EXPECT_EQ(search.restored, List{prefix + "Custa.dla"});
        EXPECT_EQ(FileBytes(place + "Custa.dla"), "backup\r\n");
        EXPECT_FALSE(FileExists(place + "CUSTA.BAK"));
        std::filesystem::remove(place + "Custa.dla");
    }
}

// Letter case is ignored when deciding whether a backup is alone, so custa.DLA counts as the data
// file for CUSTA.BAK.
TEST_F(FindDataFileTest, BackupInAnotherCaseBesideADataFileMovesNothing) {
    make(base.path(), "A/custa.DLA", "data\r\n");
    make(base.path(), "A/CUSTA.BAK", "backup\r\n");
    const DataFileSearch search = find();
    EXPECT_EQ(search.DataPath, baseDir + "A/custa.DLA");
    EXPECT_TRUE(search.restored.empty());
    EXPECT_EQ(FileBytes(baseDir + "A/CUSTA.BAK"), "backup\r\n");
}

// What a rewrite or a password change may leave beside the data file is
// found; names that only look alike, the data file's own second name and
// what is no regular file are not.
TEST(LeftoverBackupsTest, FindsTheBackupNamesARewriteUses) {
    TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, "header\r\n");
    EXPECT_TRUE(LeftoverBackups(data).empty());
    // The first three names are the ones to be found: the bare backup name and the numbers 7 and
    // 99, in either letter case. The others each miss by one thing, such as the number 0 or 100, a
    // letter in place of a number, or another stem.
    for (const char* name : {"Custa.Bak", "Custa.Bak7", "CUSTA.BAK99", "Custa.Bak0", "Custa.Bak100", "Custa.Bakx",
                             "Custa.Bak.old", "Altra.Bak", "Custa.dla.tmp-1-abcd"})
        WriteBytes(folder.file(name), "older\r\n");
    std::filesystem::create_directory(folder.file("Custa.Bak3"));
    // A hard link is the data file itself under another name, so its backup-like name must not get
    // it listed as an older copy.
    std::filesystem::create_hard_link(data, folder.file("Custa.Bak4"));
#ifndef _WIN32  // Windows has no FIFO in a folder
    ::mkfifo(folder.file("Custa.Bak5").c_str(), 0600);
#endif
    // The result is in byte order, so the upper-case name comes first although it was made third.
    EXPECT_EQ(LeftoverBackups(data),
              (List{folder.file("CUSTA.BAK99"), folder.file("Custa.Bak"), folder.file("Custa.Bak7")}));
    EXPECT_TRUE(LeftoverBackups(folder.file("none.dla")).empty());
}

// A data file that is a link has its backups beside its target.
TEST(LeftoverBackupsTest, LooksBesideTheTargetOfALink) {
    TempFolder folder;
    TempFolder elsewhere;
    WriteBytes(elsewhere.file("Custa.dla"), "header\r\n");
    WriteBytes(elsewhere.file("Custa.Bak"), "older\r\n");
    // A backup beside the link must not be listed; only the folder of the link's target counts,
    // and the result names that folder.
    WriteBytes(folder.file("Custa.Bak2"), "not beside the target\r\n");
    std::filesystem::create_symlink(elsewhere.file("Custa.dla"), folder.file("Custa.dla"));
    EXPECT_EQ(LeftoverBackups(folder.file("Custa.dla")), List{elsewhere.file("Custa.Bak")});
}

// Checks three situations: a new folder gets mode 0700, an existing folder keeps its mode and
// contents while the call still succeeds, and a missing parent is an error.
TEST(MakeBaseFolderTest, MakesItOwnerOnlyAndLeavesWhatIsThereAlone) {
    namespace fs = std::filesystem;
    TempFolder home;
    const std::string base = home.path() + "/Documenti/";
    // With a umask of 0 nothing is masked out, so the mode checked below is the one the call asked
    // for. The umask belongs to the whole process and is put back before the assertion, which
    // would leave the test early on failure.
    const mode_t umask = ::umask(0);
    const Status made = MakeBaseFolder(base);
    ::umask(umask);
    ASSERT_OK(made) << made.error;
    EXPECT_EQ(fs::status(base).permissions() & fs::perms::all, fs::perms::owner_all);

    WriteBytes(base + "Custa.dla", "header\r\n");
    // The mode is set to 0750, different from what a new folder gets, so a second call that reset
    // it would show.
    fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_OK(MakeBaseFolder(base));
    EXPECT_EQ(fs::status(base).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(FileBytes(base + "Custa.dla"), "header\r\n");

    // Only the last folder of the path is made. A missing parent comes back as ENOENT, and the
    // parent is not created on the way.
    const Status orphan = MakeBaseFolder(home.path() + "/gone/Documenti/");
    EXPECT_EQ(orphan.failure, Failure::Open);
    EXPECT_EQ(orphan.error, ENOENT);
    EXPECT_FALSE(fs::exists(home.path() + "/gone"));
}

}  // namespace
}  // namespace arcavo
