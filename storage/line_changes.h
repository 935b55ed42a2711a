// What a rewrite changed: the identities of the lines the old content had
// and the new one lacks, and of those it added, found by comparing the two
// files in the cheapest way that applies to the change.
#pragma once

#include <string>
#include <vector>

#include "storage/journal.h"

namespace arcavo {

// `before` holds the content a rewrite replaced, `target` the new one. Each
// identity once, sorted (the journal keeps one event per line); false, with
// nothing found, when a file cannot be read.
bool ChangedLines(const std::string& before, const std::string& target, std::vector<LineId>& removed,
                  std::vector<LineId>& added);

}  // namespace arcavo
