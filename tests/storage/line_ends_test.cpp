// Where lines end, read three ways: the line reader, the whole-file load into
// strings and the one-buffer load must give the same lines for every way a
// file can end its lines, and an appended line must read back as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/datafile.h"
#include "storage/linebuffer.h"
#include "tests/support/files.h"
#include "tests/support/gtest_printing.h"

namespace arcavo {
namespace {

using arcavo::testing::PrintTo;  // the table cases below, by name

using testing::FileBytes;
using testing::TempFolder;
using testing::WriteBytes;
using List = std::vector<std::string>;

struct LineEndCase {
    const char* name;
    std::string bytes;
    List lines;
};

class LineEndTest : public ::testing::TestWithParam<LineEndCase> {
protected:
    TempFolder folder;
    const std::string path = folder.file("Custa.dla");
};

TEST_P(LineEndTest, EveryLoadGivesTheSameLines) {
    WriteBytes(path, GetParam().bytes);
    List streamed;
    ASSERT_OK(ForEachLine(path, [&](std::string_view line) {
        streamed.emplace_back(line);
        return true;
    }));
    List strings;
    ASSERT_OK(ReadAllLines(path, strings));
    LineBuffer buffer;
    ASSERT_OK(ReadAllLines(path, buffer));
    EXPECT_EQ(streamed, GetParam().lines);
    EXPECT_EQ(strings, GetParam().lines);
    EXPECT_EQ(List(buffer.begin(), buffer.end()), GetParam().lines);
    EXPECT_LE(buffer.size(), GetParam().bytes.size() + 1);
}

const std::string kBig((1 << 20) - 1, 'x');  // its CR ends the line reader's first buffer, the LF starts the next

INSTANTIATE_TEST_SUITE_P(
    Ends, LineEndTest,
    ::testing::Values(LineEndCase{"Empty", "", {}}, LineEndCase{"OneCr", "\r", {""}},
                      LineEndCase{"OneLf", "\n", {"\n"}}, LineEndCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                      LineEndCase{"CrOnly", "a\rb\r", {"a", "b"}}, LineEndCase{"NoLastEnd", "a\r\nb", {"a", "b"}},
                      LineEndCase{"LfOnly", "a\nb\n", {"a\nb\n"}},
                      LineEndCase{"LfAfterCrLf", "a\r\n\nb\r\n", {"a", "\nb"}},
                      LineEndCase{"LfCr", "a\n\rb", {"a\n", "b"}},
                      LineEndCase{"EmptyLines", "h\r\r\r\n\r", {"h", "", "", ""}},
                      LineEndCase{"CrLfAcrossTheBuffer", kBig + "\r\n" + kBig + "\r\nz", {kBig, kBig, "z"}},
                      LineEndCase{"EveryByte",
                                  [] {
                                      std::string bytes;
                                      for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
                                      return bytes;
                                  }(),
                                  {std::string("\0\x01\x02\x03\x04\x05\x06\x07\x08\t\n\x0b\x0c", 13),
                                   [] {
                                       std::string rest;
                                       for (int b = 14; b < 256; ++b) rest += static_cast<char>(b);
                                       return rest;
                                   }()}}),
    [](const auto& row) { return std::string(row.param.name); });

// A file taken in two pieces, cut at every byte, keeps the lines it keeps
// taken whole: an LF first in a piece after a CR, a CR LF cut apart, an LF
// alone at either end.
TEST(LineBufferPieces, EveryCutKeepsTheSameLines) {
    for (const std::string bytes : {"a\r\nb\r\n", "\r\n\r\n", "\n\r\n\n", "a\n\rb\r", "\r\r\n\nx", "h\r\nZa\r\nb"}) {
        LineBuffer whole;
        whole.assignFileBytes(std::string(bytes));
        const List expected(whole.begin(), whole.end());
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            LineBuffer pieces;
            pieces.reserve(bytes.size() + 1);
            pieces.appendFileBytes(std::string_view(bytes).substr(0, cut));
            pieces.appendFileBytes(std::string_view(bytes).substr(cut));
            pieces.endFileBytes();
            EXPECT_EQ(List(pieces.begin(), pieces.end()), expected)
                << "cut at " << cut << " of " << ::testing::PrintToString(bytes);
            EXPECT_EQ(pieces.size(), whole.size());
        }
    }
}

// Lines dropped and changed in place keep the others byte for byte.
TEST(LineBufferKeepIf, DropsAndChangesLinesInPlace) {
    LineBuffer lines;
    lines.assignFileBytes("h\r\nZa\r\nb\r\n\r\n[c\rd");
    lines.keepIf([](std::size_t lineNo, char* line, std::size_t length) {
        if (lineNo == 2 || lineNo == 3) return false;
        if (length > 0 && line[0] == '[') line[0] = 'Z';
        return true;
    });
    EXPECT_EQ(List(lines.begin(), lines.end()), (List{"h", "Za", "Zc", "d"}));
}

// A file that ends in a bare CR would give a new line's leading LF to that
// CR: the append writes the LF the CR lacks first.
TEST_F(LineEndTest, AppendAfterABareCrKeepsALeadingLf) {
    WriteBytes(path, "h\r");
    ASSERT_OK(AppendLine(path, "\nb"));
    List lines;
    ASSERT_OK(ReadAllLines(path, lines));
    EXPECT_EQ(lines, (List{"h", "\nb"}));
}

}  // namespace
}  // namespace arcavo
