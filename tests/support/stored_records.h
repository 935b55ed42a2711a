// Records that tests write through the storage layer and read back: a record
// of "Doc.Personali" named by its first field, with one field that changes.
// No Qt and no test framework: drivers and GoogleTest programs share it.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "storage/cipher.h"
#include "storage/datafile.h"
#include "storage/dataformat.h"
#include "storage/recordlines.h"

namespace arcavo::testing {

inline constexpr int kRecordClass = 1;  // "Doc.Personali", a class shown as a grid
inline constexpr int kChangedField = 2;

inline std::string StoredRecord(const std::string& name, const std::string& value) {
    Fields fields;
    fields[0] = Cifra(name);
    fields[1] = Cifra("N1");
    fields[kChangedField] = Cifra(value);
    return RecordLine(kRecordClass, fields);
}

// Gives the record `name` the value, or removes it without one; true when
// the storage layer reported it done.
inline bool ChangeStored(const std::string& path, const std::string& name, const std::optional<std::string>& value) {
    RecordMatch match;
    if (!FindRecord(path, kRecordClass, Cifra(name), match).ok() || !match.line) return false;
    std::optional<std::string> replacement;
    if (value) replacement = StoredRecord(name, *value);
    return RewriteRecordLine(path, *match.line, replacement).ok();
}

// What a data file holds: records by plain name with the changed field, and
// the user classes by name.
struct StoredContent {
    std::multimap<std::string, std::string> records;
    std::multiset<std::string> classes;
    std::optional<std::string> header;

    bool opensWith(const std::string& password) const {
        const auto stored = header ? HeaderPassword(*header) : std::nullopt;
        return stored && *stored == Cifra(password);
    }
};

// False when the file cannot be read or is empty.
inline bool ReadStoredContent(const std::string& path, StoredContent& content) {
    std::vector<std::string> lines;
    if (!ReadAllLines(path, lines).ok() || lines.empty()) return false;
    content.header = lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (IsRecordLine(line)) {
            const auto fields = SplitFields(line);
            const std::string name = Decifra(std::string(RecordNameField(line)));
            content.records.emplace(name,
                                    fields.size() > kChangedField ? Decifra(std::string(fields[kChangedField])) : "");
        } else if (const auto plain = ClassLineTemplate(line)) {
            content.classes.insert(plain->substr(0, plain->find(RS)));
        }
    }
    return true;
}

}  // namespace arcavo::testing
