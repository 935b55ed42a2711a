#include "storage/classlines.h"

#include "storage/dataformat.h"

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

Status ScanClassLines(const std::string& path, ClassLines& classLines) {
    ClassLineScanner scanner;
    const Status status = ForEachLine(path, [&](std::string_view line) { return scanner.take(line); });
    classLines = scanner.result();
    return status;
}

}  // namespace arcavo
