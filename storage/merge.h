// Merging a conflict copy into the data file, three ways: what each side
// holds, and what the journals beside the file say was removed or replaced.
// A record added on either side is kept; a record changed on one side takes
// the change; one changed differently on both sides keeps both versions, the
// one changed first under its name followed by " (copia in conflitto)"; one
// deleted on one side stays deleted. User classes are matched by their
// definition (name and labels), not by their number. Nothing is guessed: a
// line that no journal says was removed is kept.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "storage/datafile.h"
#include "storage/journal.h"

namespace arcavo {

// What a record changed differently on both sides is renamed with; shorter
// ones when a name is too long for the cipher to take the longer.
inline constexpr std::string_view kConflictSuffix = " (copia in conflitto)";

struct MergeOptions {
    bool allowDifferentPassword = false;  // the user's word that a copy with another password is theirs
    long long nowMs = 0;                  // 0: the clock
};

enum class MergeRefusal {
    None,
    Unreadable,         // the store or the copy could not be read
    NoHeader,           // the store has no header line with a password
    DifferentPassword,  // the copy's header holds another password
    TooManyClasses,     // the classes of both would pass the seven of the user
    SameFile,           // the copy is the store itself
};

struct MergeCounts {
    std::size_t added = 0;         // records only the copy held
    std::size_t changed = 0;       // records the copy's side changed, taken over
    std::size_t deleted = 0;       // records the copy's side deleted
    std::size_t keptBoth = 0;      // records changed on both sides: both versions kept
    std::size_t classesAdded = 0;  // user classes only the copy held
    std::size_t classesDeleted = 0;
};

struct MergePlan {
    Status storeRead;
    Status copyRead;
    MergeRefusal refusal = MergeRefusal::None;
    MergeCounts counts;
    std::vector<std::string> lines;    // the merged store
    std::vector<JournalEvent> events;  // what the merge itself replaced (the renamed versions)
    std::vector<std::string> renamed;  // plain names (Windows-1252) of the versions renamed
    std::size_t unplaced = 0;          // lines of the copy the merge cannot carry over
    FileStamp storeStamp;              // the store as read
    bool changesStore = false;
    bool ok() const { return refusal == MergeRefusal::None; }
};

MergePlan PlanMerge(const std::string& storePath, const std::string& copyPath, const MergeOptions& options = {});

struct MergeResult {
    MergePlan plan;
    Status write;              // the rewrite of the store, when it changed
    bool verified = false;     // the store read back holds the merged lines
    bool copyRemoved = false;  // only once verified, and only when nothing of it was left out
    Status removal;            // why the copy could not be removed
};

// Writes the merged store through the crash-safe rewrite, under the lock
// and only if the store is still the one read; reads it back, and only then
// removes the copy.
MergeResult MergeCopy(const std::string& storePath, const std::string& copyPath, const MergeOptions& options = {});

// What the copy holds that the store lacks, by the records alone, without
// the password or the journals: what the user is told about a copy.
struct CopyDifference {
    Status read;
    std::size_t onlyInCopy = 0;  // records of a name the store has not in that class
    std::size_t differ = 0;      // records whose name the store has, with other values
    bool samePassword = false;
};
CopyDifference CompareCopy(const std::string& storePath, const std::string& copyPath);

}  // namespace arcavo
