// The copies a sync client leaves beside the data file when two machines
// changed it before they could see each other's change: each holds records
// the other version may lack. Found by their names, in any letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace arcavo {

enum class SyncClient {
    Syncthing,  // Custa.sync-conflict-20261225-011005-ABCDEFG.dla
    Nextcloud,  // Custa (conflicted copy 2026-12-25 011005).dla
    OwnCloud,   // Custa_conflict-20261225-011005.dla
    Dropbox,    // Custa (Mario's conflicted copy 2026-12-25).dla, Custa (copia in conflitto di Mario 2026-12-25).dla
};

struct ConflictCopy {
    std::string path;
    std::string name;
    SyncClient client = SyncClient::Syncthing;
    // When the copy was made, from its name when the name says it (the
    // client's local time); otherwise only `modifiedSeconds` tells.
    bool dateInName = false;
    bool timeInName = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    long long modifiedSeconds = 0;  // the file's modification time, seconds since 1970
};

// The copy that `name` is of the data file named `dataName`, or nothing
// when it is not a conflict copy's name (path and time left empty).
std::optional<ConflictCopy> ParseConflictName(std::string_view name, std::string_view dataName);

// The conflict copies beside the file the data path leads to: regular files
// only (after following links), in name order.
std::vector<ConflictCopy> FindConflictCopies(const std::string& dataPath);

// "25/12/2026 01:10:05", or "25/12/2026" when the name gives no time; empty
// when the name gives no date.
std::string NamedDate(const ConflictCopy& copy);

// The client's name for the user.
std::string_view ClientName(SyncClient client);

}  // namespace arcavo
