/*
 * Builds and takes apart the lines of the data file as byte strings. Header and record lines keep
 * their RS bytes plain, so they can be cut before anything is deciphered, whereas a class line is
 * enciphered whole and shows its parts only after Decifra. HeaderPassword, RecordNameField and
 * SplitFields return views into the caller's line, which must outlive them.
 */
#include "storage/dataformat.h"

#include "storage/cipher.h"

namespace arcavo {

std::string HeaderLine(std::string_view plainPassword, std::string_view tag) {
    std::string line = Cifra(plainPassword);
    line += RS;
    line += tag;
    return line;
}

std::optional<std::string_view> HeaderPassword(std::string_view line) {
    const auto rs = line.find(RS);
    if (rs == std::string_view::npos) return std::nullopt;
    return line.substr(0, rs);
}

int ClassNumber(std::string_view line) {
    if (line.empty()) return -90;
    // The cast keeps bytes above 127 positive: byte 90 gives 0, 99 gives 9, and 200 gives 110,
    // outside the class range.
    return static_cast<unsigned char>(line.front()) - 90;
}

bool IsRecordLine(std::string_view line) {
    const int c = ClassNumber(line);
    return c >= 0 && c < kMaxClasses && line.size() >= 2 && line.back() == RS;
}

std::string RecordLine(int classNo, const Fields& enciphered) {
    std::string line(1, ClassChar(classNo));
    // An empty field still adds its RS, which keeps the later fields in their places.
    for (const auto& field : enciphered) {
        line += field;
        line += RS;
    }
    return line;
}

std::string_view RecordNameField(std::string_view line) {
    if (line.empty()) return {};
    const auto rs = line.find(RS, 1);
    // The count leaves out the class character: with RS at index 4, it takes the three bytes 1 to
    // 3.
    return line.substr(1, rs == std::string_view::npos ? std::string_view::npos : rs - 1);
}

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty() && fields.size() < kFieldCount) {
        const auto rs = line.find(RS);
        fields.push_back(line.substr(0, rs));
        // An RS at the very end leaves nothing to cut, so "a RS b RS" gives two fields, not three.
        line = rs == std::string_view::npos ? std::string_view{} : line.substr(rs + 1);
    }
    return fields;
}

std::string JoinFields(const Fields& fields) {
    std::string line;
    for (const auto& field : fields) {
        line += field;
        line += RS;
    }
    return line;
}

std::string ClassTemplate(std::string_view name, const std::array<std::string, kTypedLabels>& labels) {
    std::string text(name);
    for (const auto& label : labels) {
        text += RS;
        text += label;
    }
    text += RS;
    text += kFreeLabel;
    return text;
}

std::string ClassLine(std::string_view name, const std::array<std::string, kTypedLabels>& labels) {
    return Cifra(ClassTemplate(name, labels));
}

std::optional<std::string> ClassLineTemplate(std::string_view line) {
    if (IsRecordLine(line)) return std::nullopt;
    // The last bytes tell first, without a copy of a line that may be as
    // long as the file.
    const std::size_t n = line.size();
    // On a shorter line the unsigned subtraction below would wrap.
    if (n < kFreeLabel.size()) return std::nullopt;
    // For a line of 20 bytes, i runs from 16 to 19 and Shift gets the whole length with the
    // one-based positions 17 to 20.
    for (std::size_t i = n - kFreeLabel.size(); i < n; ++i)
        if (static_cast<unsigned char>(line[i]) - Shift(n, i + 1) !=
            static_cast<unsigned char>(kFreeLabel[i - (n - kFreeLabel.size())]))
            return std::nullopt;
    std::string text = Decifra(line);
    if (text.size() != line.size() || !text.ends_with(kFreeLabel)) return std::nullopt;
    return text;
}

}  // namespace arcavo
