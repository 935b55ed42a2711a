#include "storage/classlines.h"

#include <optional>

#include "storage/dataformat.h"
#include "storage/journal.h"

namespace arcavo {

bool ClassLineScanner::take(std::string_view line) {
    const std::size_t lineNo = lineNo_++;
    result_.firstRecordLine = lineNo_;
    if (lineNo == 0) return true;  // the header
    if (IsRecordLine(line)) {
        result_.firstRecordLine = lineNo;
        return false;
    }
    if (result_.templates.size() < kMaxUserClasses) {
        if (auto text = ClassLineTemplate(line)) {
            result_.templates.push_back(std::move(*text));
            result_.lineNos.push_back(lineNo);
        }
    }
    return true;
}

Status ScanClassLines(const std::string& path, ClassLines& classLines, FileStamp* stamp) {
    ClassLineScanner scanner;
    const Status status = ForEachLine(
        path, [&](std::string_view line) { return scanner.take(line); }, stamp);
    classLines = scanner.result();
    return status;
}

namespace {

// Follows the class lines of the file being copied and tells, once they are
// over, whether they are still the ones the change was decided on.
class ClassLinesCheck {
public:
    explicit ClassLinesCheck(const ClassLines& expected) : expected_(expected) {}
    // False for the lines from the first record line on.
    bool inClassLines(std::string_view line) {
        if (!inClassLines_) return false;
        inClassLines_ = scanner_.take(line);
        return inClassLines_;
    }
    bool stillExpected() const { return scanner_.result() == expected_; }

private:
    const ClassLines& expected_;
    ClassLineScanner scanner_;
    bool inClassLines_ = true;
};

constexpr Status kStale{Failure::Stale, 0, false};

}  // namespace

namespace {

// The lines of the file at `path`, for the producers when no rewrite gives them.
OldLines LinesOf(const std::string& path) {
    return [path](const std::function<bool(std::string_view)>& line) { return ForEachLine(path, line); };
}

}  // namespace

Status CopyAddingClass(const std::string& path, const ClassLines& classes, std::string_view classLine, LineSink& sink,
                       bool& recordsOfNewClass) {
    return CopyAddingClass(LinesOf(path), classes, classLine, sink, recordsOfNewClass);
}

Status CopyAddingClass(const OldLines& lines, const ClassLines& classes, std::string_view classLine, LineSink& sink,
                       bool& recordsOfNewClass) {
    recordsOfNewClass = false;
    const int newClassNo = kBuiltinClasses + static_cast<int>(classes.templates.size());
    const char newClassChar = ClassChar(newClassNo);
    ClassLinesCheck check(classes);
    bool added = false, stale = false;
    Status status = lines([&](std::string_view line) {
        if (!added) {
            if (check.inClassLines(line)) {
                sink.add(line);
                return true;
            }
            if (!check.stillExpected()) {
                stale = true;
                return false;
            }
            sink.add(classLine);
            added = true;
        }
        if (!line.empty() && line.front() == newClassChar && IsRecordLine(line)) {
            recordsOfNewClass = true;
            return false;
        }
        sink.add(line);
        return true;
    });
    if (!status.ok()) return status;
    if (!added) {
        // No record line: the new class line ends the file.
        if (!check.stillExpected()) return kStale;
        sink.add(classLine);
    }
    return stale || recordsOfNewClass ? kStale : status;
}

Status RewriteAddingClass(const std::string& path, const ClassLines& classes, std::string_view classLine,
                          bool& recordsOfNewClass, const FileStamp* expected, std::string_view storeHeader,
                          WrittenChange* change) {
    // Records of the new class's number stop the copy, so a class created is
    // that one line more: the old classes, their records and their
    // identities stay as they were.
    // (A class past the last one a file can hold is no class line: the
    // comparison then decides.)
    std::optional<JournalOverride> journal;
    const std::optional<std::string> plainTemplate = ClassLineTemplate(classLine);
    if (plainTemplate && classes.templates.size() < static_cast<std::size_t>(kMaxClasses - kBuiltinClasses))
        journal.emplace(path, std::vector<JournalEvent>{
                                  {NowMs(), JournalOp::Added, LineIdentifier::ClassId(*plainTemplate), 0}});
    return RewriteFromOld(
        path,
        [&](LineSink& sink, const OldLines& oldLines) {
            return CopyAddingClass(oldLines, classes, classLine, sink, recordsOfNewClass);
        },
        expected, storeHeader, change);
}

Status CopyDroppingClass(const std::string& path, const ClassLines& classes, int classNo, LineSink& sink,
                         ClassLines& after) {
    return CopyDroppingClass(LinesOf(path), classes, classNo, sink, after);
}

Status CopyDroppingClass(const OldLines& lines, const ClassLines& classes, int classNo, LineSink& sink,
                         ClassLines& after) {
    const auto user = static_cast<std::size_t>(classNo - kBuiltinClasses);
    if (classNo < kBuiltinClasses || user >= classes.lineNos.size()) return kStale;
    const std::size_t classLine = classes.lineNos[user];
    ClassLinesCheck check(classes);
    ClassLineScanner written;
    bool scanning = true;  // the class lines of the new content are not over yet
    const auto add = [&](std::string_view line) {
        if (scanning) scanning = written.take(line);
        sink.add(line);
    };
    std::size_t lineNo = 0;
    bool inRecords = false, stale = false;
    std::string moved;  // a record line one class down
    Status status = lines([&](std::string_view line) {
        const std::size_t at = lineNo++;
        if (!inRecords) {
            if (check.inClassLines(line)) {
                if (at != classLine) add(line);
                return true;
            }
            if (!check.stillExpected()) {
                stale = true;
                return false;
            }
            inRecords = true;
        }
        if (IsRecordLine(line)) {
            const int k = ClassNumber(line);
            if (k == classNo) return true;
            if (k > classNo) {
                moved.assign(line);
                moved.front() = ClassChar(k - 1);
                add(moved);
                return true;
            }
        }
        add(line);
        return true;
    });
    if (!status.ok()) return status;
    if (stale || (!inRecords && !check.stillExpected())) return kStale;
    after = written.result();
    return status;
}

}  // namespace arcavo
