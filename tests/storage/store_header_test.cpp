// Whether the data file is still the store the writer logged into: its
// whole first line decides, whatever put the file in place.
#include <gtest/gtest.h>

#include <string>

#include "storage/datafile.h"
#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

using testing::FileBytes;
using testing::JoinLines;
using testing::WriteBytes;

const std::string kHeader = "header of the store";

struct HeaderCase {
    const char* name;
    std::string bytes;
    bool same;
};

class StoreHeader : public ::testing::TestWithParam<HeaderCase> {};

// Only a file whose whole first line is the session's is the same store;
// a newer version of it (a sync client's copy put in its place) is.
TEST_P(StoreHeader, DecidesWhetherTheFileIsTheStore) {
    testing::TempFolder folder;
    const std::string data = folder.file("Custa.dla");
    WriteBytes(data, GetParam().bytes);
    const Status status = AppendLine(data, "appended", {}, kHeader);
    EXPECT_EQ(status.failure, GetParam().same ? Failure::None : Failure::OtherStore);
    EXPECT_EQ(FileBytes(data), GetParam().bytes + (GetParam().same ? "appended\r\n" : ""));
}

INSTANTIATE_TEST_SUITE_P(Headers, StoreHeader,
                         ::testing::Values(HeaderCase{"Same", JoinLines({kHeader, "a", "b"}), true},
                                           HeaderCase{"SameWithoutOtherLines", JoinLines({kHeader}), true},
                                           HeaderCase{"LongerFirstLine", JoinLines({kHeader + "x", "a"}), false},
                                           HeaderCase{"ShorterFirstLine", JoinLines({kHeader.substr(1), "a"}), false},
                                           HeaderCase{"HeaderOnSecondLine", JoinLines({"", kHeader}), false},
                                           HeaderCase{"Empty", "", false}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace arcavo
