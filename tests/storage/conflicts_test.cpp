/*
 * Checks how conflict copies left by file-syncing programs are recognised, first by name alone and
 * then in a real folder. The table runs names through ParseConflictName against the data file's
 * name and compares the client and the date read from each. The folder test then expects
 * FindConflictCopies to return just the files whose names pass, with their paths and modification
 * times.
 */
#include "storage/conflicts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

using arcavo::testing::PrintTo;  // the table cases below, by name

using testing::TempFolder;
using testing::WriteBytes;

struct NameCase {
    const char* name;
    bool matches;
    // Rows that do not match hold {} here only to fill the place; the test returns before
    // comparing it.
    SyncClient client;
    const char* date;  // NamedDate, when it matches
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class ConflictNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ConflictNames, AreToldApartFromOtherNames) {
    const NameCase& c = GetParam();
    // Letter case must not matter: "custa...DLA" is a copy of "Custa.dla" as well.
    const auto copy = ParseConflictName(c.name, "Custa.dla");
    ASSERT_EQ(copy.has_value(), c.matches);
    if (!copy) return;
    EXPECT_EQ(copy->client, c.client);
    // The date is turned to day first: 20261225-011005 gives "25/12/2026 01:10:05". A name with a
    // day but no time gives "25/12/2026", and one without a date gives an empty text.
    EXPECT_EQ(NamedDate(*copy), c.date);
    // The name comes back as it was written, with its own upper and lower case, so it still fits
    // the file on disk.
    EXPECT_EQ(copy->name, c.name);
}

// The form of the name decides the client. "(conflicted copy 2026-12-25 011005)" counts as
// Nextcloud, while the four-digit time in "(conflicted copy 2026-12-25 0110)" does not fit that
// form: the row expects Dropbox, with the date alone.
INSTANTIATE_TEST_SUITE_P(
    Table, ConflictNames,
    ::testing::Values(
        NameCase{"Custa.sync-conflict-20261225-011005-ABCDEFG.dla", true, SyncClient::Syncthing, "25/12/2026 01:10:05"},
        NameCase{"custa.SYNC-CONFLICT-20261225-011005-abc2def.DLA", true, SyncClient::Syncthing, "25/12/2026 01:10:05"},
        NameCase{"CUSTA.sync-conflict-20270101-235959-Z7Z7Z7Z.dla", true, SyncClient::Syncthing, "01/01/2027 23:59:59"},
        NameCase{"Custa (conflicted copy 2026-12-25 011005).dla", true, SyncClient::Nextcloud, "25/12/2026 01:10:05"},
        NameCase{"CUSTA (Conflicted Copy 2026-12-25 011005).Dla", true, SyncClient::Nextcloud, "25/12/2026 01:10:05"},
        NameCase{"Custa_conflict-20261225-011005.dla", true, SyncClient::OwnCloud, "25/12/2026 01:10:05"},
        NameCase{"Custa (Mario's conflicted copy 2026-12-25).dla", true, SyncClient::Dropbox, "25/12/2026"},
        NameCase{"Custa (Mario's conflicted copy 2026-12-25 (1)).dla", true, SyncClient::Dropbox, "25/12/2026"},
        NameCase{"custa (copia in conflitto di Mario 2026-12-25).DLA", true, SyncClient::Dropbox, "25/12/2026"},
        NameCase{"Custa (conflicted copy).dla", true, SyncClient::Dropbox, ""},
        // Near misses: none of them is a copy of this data file.
        NameCase{"Custa.dla", false, {}, ""}, NameCase{"Custa.Bak", false, {}, ""},
        NameCase{"Custa (1).dla", false, {}, ""}, NameCase{"Custa (copia).dla", false, {}, ""},
        NameCase{"Custa-portatile.dla", false, {}, ""},
        NameCase{"Custa.sync-conflict-20261225-011005-ABCDEF.dla", false, {}, ""},   // six characters of device
        NameCase{"Custa.sync-conflict-20261225-011005-ABCDEF1.dla", false, {}, ""},  // 1 is no base-32 digit
        NameCase{"Custa.sync-conflict-20261325-011005-ABCDEFG.dla", false, {}, ""},  // month 13
        NameCase{"Custa.sync-conflict-20261225-246005-ABCDEFG.dla", false, {}, ""},  // hour 24
        NameCase{"Custa.sync-conflict-20261225-011005-ABCDEFG.Bak", false, {}, ""},  // another file's copy
        NameCase{"Custa.sync-conflict-20261225-011005-ABCDEFG.dla.tmp", false, {}, ""},
        NameCase{".syncthing.Custa.dla.tmp", false, {}, ""},
        NameCase{"Altro.sync-conflict-20261225-011005-ABCDEFG.dla", false, {}, ""},
        NameCase{"CustaX.sync-conflict-20261225-011005-ABCDEFG.dla", false, {}, ""},
        NameCase{"Custa.dla.sync-conflict-20261225-011005-ABCDEFG", false, {}, ""},
        NameCase{"Custa (conflicted copy 2026-12-25 0110).dla", true, SyncClient::Dropbox, "25/12/2026"},
        NameCase{"Custa_conflict-2026122-011005.dla", false, {}, ""}, NameCase{"Custa (conflitto).dla", false, {}, ""},
        NameCase{"Custa conflicted copy 2026-12-25.dla", false, {}, ""}));

TEST(ConflictCopies, AreFoundBesideTheDataFileAsRegularFilesOnly) {
    TempFolder folder;
    WriteBytes(folder.file("Custa.dla"), "store\r\n");
    WriteBytes(folder.file("Custa.sync-conflict-20261225-011005-ABCDEFG.dla"), "copy\r\n");
    WriteBytes(folder.file("custa_conflict-20261224-100000.DLA"), "copy\r\n");
    WriteBytes(folder.file("Custa (1).dla"), "not a conflict copy\r\n");
    // This name passes as a Nextcloud copy in the table above, so only its being a folder keeps it
    // out of the result.
    testing::MakeFolder(folder.file("Custa (conflicted copy 2026-12-25 011005).dla"));
    const auto copies = FindConflictCopies(folder.file("Custa.dla"));
    // Stops the test before the indexes below could run past the end.
    ASSERT_EQ(copies.size(), 2u);
    // A folder listing has no fixed order, so fixed indexes hold only if the function puts its
    // result in order.
    EXPECT_EQ(copies[0].path, folder.file("Custa.sync-conflict-20261225-011005-ABCDEFG.dla"));
    EXPECT_EQ(copies[1].path, folder.file("custa_conflict-20261224-100000.DLA"));
    EXPECT_GT(copies[0].modifiedSeconds, 0);
}

}  // namespace
}  // namespace arcavo
