// What a failing GoogleTest check prints: a Status as its failure and errno,
// a table's case as its name, rather than their bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string_view>

#include "storage/datafile.h"

namespace arcavo {

inline const char* FailureName(Failure failure) {
    switch (failure) {
    case Failure::None: return "None";
    case Failure::Open: return "Open";
    case Failure::NotAFile: return "NotAFile";
    case Failure::Read: return "Read";
    case Failure::Write: return "Write";
    case Failure::Sync: return "Sync";
    case Failure::Rename: return "Rename";
    case Failure::Missing: return "Missing";
    case Failure::Exists: return "Exists";
    case Failure::Stale: return "Stale";
    case Failure::Busy: return "Busy";
    case Failure::Linked: return "Linked";
    case Failure::Owner: return "Owner";
    case Failure::Attributes: return "Attributes";
    case Failure::LockFile: return "LockFile";
    case Failure::OtherStore: return "OtherStore";
    }
    return "an unknown failure";
}

// "Rename, errno 17 (File exists)".
inline void PrintTo(const Status& status, std::ostream* os) {
    *os << FailureName(status.failure);
    if (status.error != 0) *os << ", errno " << status.error << " (" << std::strerror(status.error) << ")";
    if (status.keptOldBackup) *os << ", an old backup kept";
}

}  // namespace arcavo

namespace arcavo::testing {

// A case of a table, by its name. A test file whose cases have a `name`
// brings it beside them with `using arcavo::testing::PrintTo;`.
template <typename Case>
requires requires(const Case& c) { std::string_view(c.name); }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
// A case named by why it is in the table.
template <typename Case>
requires requires(const Case& c) { std::string_view(c.why); }
void PrintTo(const Case& c, std::ostream* os) { *os << c.why; }

inline ::testing::AssertionResult IsOk(const char* expression, const Status& status) {
    if (status.ok()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << expression << " failed: " << ::testing::PrintToString(status);
}

}  // namespace arcavo::testing

// The check that a storage call succeeded, printing its status when not.
#define EXPECT_OK(status) EXPECT_PRED_FORMAT1(::arcavo::testing::IsOk, status)
#define ASSERT_OK(status) ASSERT_PRED_FORMAT1(::arcavo::testing::IsOk, status)
