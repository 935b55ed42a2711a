// The conflict copies beside a data file, for check, and the merge of one
// into the data file, for merge: what the commands print about them.
#pragma once

#include <string>
#include <vector>

#include "storage/conflicts.h"
#include "storage/merge.h"

namespace arcavo::cli {

struct CopyReport {
    ConflictCopy copy;
    CopyDifference difference;
};

std::vector<CopyReport> ReportCopies(const std::string& dataPath);

// When the copy was made: the date in its name, else its modification time,
// in local time, "25/12/2026 01:10:05".
std::string CopyDate(const ConflictCopy& copy);

// The check's section on the copies; empty when there are none.
std::string ConflictsText(const std::string& dataPath, const std::vector<CopyReport>& copies);
// The check's JSON with the copies added as "conflictCopies".
std::string WithConflictsJson(const std::string& json, const std::vector<CopyReport>& copies);

// What the merge did or would do, in counts; `dryRun` when nothing was written.
std::string MergeText(const std::string& dataPath, const std::string& copyPath, const MergePlan& plan, bool dryRun);
// Why the merge was refused, a sentence for stderr.
std::string RefusalText(const std::string& dataPath, const std::string& copyPath, const MergePlan& plan);
// Why the merged store could not be written; the store is as it was.
std::string WriteFailureText(const std::string& dataPath, const Status& status);

}  // namespace arcavo::cli
