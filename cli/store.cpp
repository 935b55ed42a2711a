/*
 * Answers the questions a command asks of a store: its classes, its password, its records and
 * their pictures. CheckPassword, ForEachRecord and LookUp walk the file from its start through
 * ForEachLine, whose callback returns false to stop. The first line is the header, so the last two
 * pass over it, and both hand a matching line to DecipherRecord. PictureFinder keeps its folders
 * and what they may hold from one call to the next, while PictureOf works them out anew each time.
 */
#include "cli/store.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "storage/builtin_classes.h"
#include "storage/cipher.h"
#include "storage/classlines.h"
#include "storage/cp1252.h"
#include "storage/filesystem.h"
#include "storage/record_order.h"
#include "storage/recordlines.h"

namespace arcavo::cli {

namespace {

StoreClass FromTemplate(int number, std::string_view text) {
    StoreClass c;
    c.number = number;
    std::size_t part = 0;
    std::size_t start = 0;
    // Piece 0 is the name and the next kFieldCount pieces are labels; the bound on part keeps
    // labels[part - 1] in range and drops what follows. The text A RS B RS gives the name A,
    // labels[0] B and an empty labels[1], as start may equal the text's size.
    while (start <= text.size() && part <= kFieldCount) {
        const auto rs = text.find(RS, start);
        const auto piece = text.substr(start, rs == std::string_view::npos ? std::string_view::npos : rs - start);
        if (part == 0)
            c.name = piece;
        else
            c.labels[part - 1] = piece;
        ++part;
        if (rs == std::string_view::npos) break;
        start = rs + 1;
    }
    return c;
}

}  // namespace

const StoreClass* Catalogue::find(std::string_view nameOrNumber) const {
    int number = -1;
    const auto end = nameOrNumber.data() + nameOrNumber.size();
    // The whole text must be a number: 12 is tried as a class number, 12a only as a name. A number
    // that no class has goes on to the names, so a class named 1999 can still be found. The
    // pointer returned points into classes and holds only until that vector changes.
    if (const auto [ptr, ec] = std::from_chars(nameOrNumber.data(), end, number); ec == std::errc() && ptr == end) {
        for (const auto& c : classes)
            if (c.number == number) return &c;
    }
    for (const auto& c : classes)
        if (c.name == nameOrNumber) return &c;
    return nullptr;
}

Catalogue LoadCatalogue(const std::string& path) {
    Catalogue catalogue;
    for (int classNo = 0; classNo < kBuiltinClasses; ++classNo)
        catalogue.classes.push_back(FromTemplate(classNo, BuiltinTemplate(classNo)));
    ClassLines lines;
    catalogue.read = ScanClassLines(path, lines);
    int number = kBuiltinClasses;
    for (const auto& text : lines.templates) catalogue.classes.push_back(FromTemplate(number++, text));
    return catalogue;
}

PasswordCheck CheckPassword(const std::string& path, std::string_view plainPassword, Status* status) {
    std::optional<std::string> first;
    const Status read = ForEachLine(path, [&](std::string_view line) {
        first.emplace(line);
        return false;
    });
    if (status) *status = read;
    if (!read.ok()) return PasswordCheck::Unreadable;
    // A file that reads without error but gives no line counts as having no header, not as
    // unreadable.
    if (!first) return PasswordCheck::NoHeader;
    const auto stored = HeaderPassword(*first);
    if (!stored) return PasswordCheck::NoHeader;
    return Cifra(plainPassword) == *stored ? PasswordCheck::Right : PasswordCheck::Wrong;
}

Record DecipherRecord(std::string_view line, std::size_t lineNo) {
    Record record;
    record.classNo = ClassNumber(line);
    record.lineNo = lineNo;
    const auto fields = SplitFields(line);
    record.fieldCount = fields.size();
    for (std::size_t n = 0; n < fields.size(); ++n) {
        std::string_view field = fields[n];
        // The class character stands unenciphered before the name, so it has to go before the
        // field is deciphered.
        if (n == 0 && !field.empty()) field.remove_prefix(1);
        // Only the part that deciphers is copied: a damaged field may be as
        // long as the file.
        const std::size_t whole = DecipherablePart(field);
        std::string& value = record.values[n];
        value.assign(field.substr(0, whole));
        DecifraInPlace(value);
        if (whole < field.size()) record.partlyDeciphered.push_back(static_cast<int>(n));
    }
    return record;
}

Status ForEachRecord(const std::string& path, int classNo, const std::function<void(const Record&)>& take) {
    std::size_t lineNo = 0;
    return ForEachLine(path, [&](std::string_view line) {
        // Lines passed over are counted too, so lineNo is the place in the file: after a header
        // and one class line, the first record has 2.
        const std::size_t current = lineNo++;
        if (current == 0 || !IsRecordLine(line)) return true;
        if (classNo >= 0 && ClassNumber(line) != classNo) return true;
        take(DecipherRecord(line, current));
        return true;
    });
}

Status SortedNames(const std::string& path, int classNo, RecordNames& names) {
    names = {};
    const Status status = ListRecordNames(path, classNo, names);
    SortRecordNames(names);
    return status;
}

Status LookUp(const std::string& path, int classNo, std::string_view plainName, std::optional<Record>& record) {
    record.reset();
    // A name the window could not have stored finds nothing, as there.
    const bool control = std::any_of(plainName.begin(), plainName.end(), [](char c) {
        return IsControlCharacter(Cp1252ToUnicode(static_cast<unsigned char>(c)));
    });
    if (control || FirstUncipherable(plainName)) return {};
    // Deciphered where the reader holds the line, not from a copy of it.
    const std::string enciphered = Cifra(plainName);
    const char classChar = ClassChar(classNo);
    std::size_t lineNo = 0;
    return ForEachLine(path, [&](std::string_view line) {
        const std::size_t current = lineNo++;
        // Names are compared enciphered, which spares deciphering each line and relies on Cifra
        // giving the same bytes for the same text. The test for an empty line must come before
        // front().
        if (current == 0 || line.empty() || line.front() != classChar || RecordNameField(line) != enciphered ||
            !IsRecordLine(line))
            return true;
        record = DecipherRecord(line, current);
        return false;
    });
}

std::string FolderOf(const std::string& path) {
    const auto slash = LastSeparator(path);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

std::string CurrentFolder() {
    char here[4096];
    return ::getcwd(here, sizeof here) ? std::string(here) + "/" : std::string();
}

}  // namespace

std::string PictureOf(const std::string& dataPath, int classNo, std::string_view name) {
    return FindPicture(classNo, Cp1252ToUtf8(name), FolderOf(dataPath), CurrentFolder());
}

PictureFinder::PictureFinder(const std::string& dataPath)
    : dataFolder_(FolderOf(dataPath)), currentFolder_(CurrentFolder()) {}

bool PictureFinder::mayFind(int classNo) {
    if (PictureExtensions(classNo).empty()) return false;
    // Each folder is listed once and kept: what it may hold is asked once.
    if (!here_) here_ = !dataFolder_.empty() && folders_.mayHoldPictures(dataFolder_);
    // The optional tells whether the folder was asked, its value what the answer was. A false
    // answer is therefore kept too and stands for the life of this object.
    if (!current_) current_ = !currentFolder_.empty() && folders_.mayHoldPictures(currentFolder_);
    // The data folder serves every class that has picture extensions, the current folder only the
    // photo class.
    return *here_ || (classNo == kPhotoClass && *current_);
}

std::string PictureFinder::find(int classNo, std::string_view name) {
    // Most stores have no pictures: a record then costs no look-up at all.
    if (!mayFind(classNo)) return {};
    // std::ref passes folders_ itself, so the listings it keeps serve later records too.
    return FindPicture(classNo, Cp1252ToUtf8(name), dataFolder_, currentFolder_, std::ref(folders_));
}

}  // namespace arcavo::cli
