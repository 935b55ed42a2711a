#include "storage/recordlines.h"

#include <utility>

#include "storage/cipher.h"
#include "storage/dataformat.h"

namespace arcavo {

Status ListRecordNames(const std::string& path, int classNo, std::vector<std::string>& names) {
    bool header = true;
    const char classChar = ClassChar(classNo);
    return ForEachLine(path, [&](std::string_view line) {
        if (std::exchange(header, false)) return true;
        if (!line.empty() && line.front() == classChar && IsRecordLine(line)) {
            // Deciphered where it lies: no string is made but the name's own.
            std::string& name = names.emplace_back(RecordNameField(line));
            name.resize(DecifraInPlace(name));
        }
        return true;
    });
}

Status FindRecord(const std::string& path, int classNo, const std::string& encipheredName, RecordMatch& match,
                  FileStamp* stamp) {
    const char classChar = ClassChar(classNo);
    match = RecordMatch{};
    return ForEachLine(path, [&](std::string_view line) {
        ++match.lastLineRead;
        // The name field sits between the class character and the first RS.
        if (match.lastLineRead == 0 || line.size() < encipheredName.size() + 2 || line.front() != classChar ||
            line[encipheredName.size() + 1] != RS || line.compare(1, encipheredName.size(), encipheredName) != 0 ||
            !IsRecordLine(line))
            return true;
        match.line.emplace(line);
        match.lineNo = static_cast<std::size_t>(match.lastLineRead);
        return false;
    }, stamp);
}

Status RewriteRecordLine(const std::string& path, std::size_t lineNo, const std::string& expected,
                         const std::optional<std::string>& replacement) {
    return Rewrite(path, [&](LineSink& sink) {
        std::size_t current = 0;
        bool found = false;
        Status status = ForEachLine(path, [&](std::string_view line) {
            if (current++ != lineNo) {
                sink.add(line);
                return true;
            }
            found = line == expected;
            if (!found) return false;
            if (replacement) sink.add(*replacement);
            return true;
        });
        if (status.ok() && !found) status.failure = Failure::Stale;
        return status;
    });
}

}  // namespace arcavo
