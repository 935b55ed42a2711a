/*
 * Checks a data file in one forward pass, without the password, and gathers what is wrong with it
 * into a report. CheckStore hands each line to take, which sorts it by its position and by the
 * lines before it: first the header, then class lines up to the first record line, then records.
 * The handlers share the report, the current line number and the flag that ends the class lines,
 * so lines must arrive in file order and finish must come last.
 */
#include "cli/check.h"

#include <algorithm>
#include <string_view>

#include "storage/cipher.h"

namespace arcavo::cli {

namespace {

std::string Number(std::size_t n) { return std::to_string(n); }

// Why a line after the class lines is not a record line.
std::string NotARecord(std::string_view line) {
    // The order of the tests counts: the message further down calls line.front(), which needs a
    // line that is not empty, and each later sentence holds only because the earlier causes are
    // ruled out.
    if (line.empty()) return "riga vuota";
    const int classNo = ClassNumber(line);
    if (classNo < 0 || classNo >= kMaxClasses)
        return "il primo carattere (codice " + Number(static_cast<unsigned char>(line.front())) +
               ") non indica nessuna classe da 0 a 9";
    if (ClassLineTemplate(line)) return "riga di classe dopo le righe dei record: la classe non viene caricata";
    if (line.size() < 2) return "riga troppo corta per un record";
    return "non termina con il separatore dei campi: non \u00e8 una riga di record";
}

std::string_view TagOf(std::string_view line) {
    const auto rs = line.find(RS);
    // Without the npos test, rs + 1 would wrap to 0 and the whole line would pass for the tag.
    return rs == std::string_view::npos ? std::string_view() : line.substr(rs + 1);
}

}  // namespace

void StoreChecker::header(std::string_view line) {
    report_.headerPresent = true;
    report_.passwordPresent = HeaderPassword(line).has_value();
    if (!report_.passwordPresent) {
        damaged([] { return "l'intestazione non contiene il separatore: nessuna password si pu\u00f2 verificare"; });
        // Nothing below can run without a separator: the last test dereferences
        // HeaderPassword(line).
        return;
    }
    const auto tag = TagOf(line);
    // The tag is the writer's own choice and nothing reads it back: another
    // one is worth telling, not damage. The password before it must be one
    // the login can compare, which the cipher's output always is.
    report_.tag = tag == kCreationTag ? HeaderTag::Creation : tag == kChangeTag ? HeaderTag::Change : HeaderTag::Other;
    if (line.find('\n') != std::string_view::npos)
        damaged([] {
            return "l'intestazione contiene ritorni a capo LF senza CR: il programma legge il file come una riga sola";
        });
    else if (!Decipherable(*HeaderPassword(line)))
        damaged([] {
            return "la password dell'intestazione non \u00e8 stata cifrata dal programma: nessuna password "
                   "la pu\u00f2 aprire";
        });
}

void StoreChecker::classLine(std::string_view line) {
    auto text = ClassLineTemplate(line);
    if (!text) {
        damaged([] { return "n\u00e9 riga di classe n\u00e9 riga di record: il programma la salta"; });
        return;
    }
    // An eighth class line gets no number, so records that name its class are later listed as
    // having none.
    if (report_.classes.size() >= 7) {
        report_.ignoredClassLines.add(lineNo_);
        return;
    }
    const auto rs = text->find(RS);
    report_.classes.push_back(
        {kBuiltinClasses + static_cast<int>(report_.classes.size()), text->substr(0, rs), lineNo_});
}

void StoreChecker::recordLine(std::string_view line) {
    const int classNo = ClassNumber(line);
    // The index is not checked here; take calls this only for lines that pass IsRecordLine. By
    // then the list of classes is final, since no class line is accepted after the first record.
    ++report_.recordsPerClass[static_cast<std::size_t>(classNo)];
    if (classNo >= kBuiltinClasses + static_cast<int>(report_.classes.size()))
        report_.withoutClass.add({lineNo_, classNo});

    // One walk over the line: every field is tried as the record view
    // deciphers it, without a copy (a field may be as long as the file), and
    // the separators are counted.
    std::size_t separators = 0;
    std::size_t start = 1;  // past the class character
    while (start < line.size()) {
        auto rs = line.find(RS, start);
        if (rs == std::string_view::npos)
            rs = line.size();
        else
            ++separators;
        const std::string_view field = line.substr(start, rs - start);
        // The separator that closes a field is already counted, so the field's number is
        // separators - 1. With "0ab", RS, "cd", RS, "ab" is field 0 and "cd" field 1, and the walk
        // ends with 2 separators, reported as 2 fields instead of ten. Fields past the tenth are
        // counted but not deciphered.
        if (separators <= kFieldCount && !field.empty()) {
            const std::size_t good = DecipherablePart(field);
            // One line can add several entries: one for each field cut short, and one for a wrong
            // count. If 3 bytes decipher, the sentence names character 4.
            if (good < field.size())
                damaged([&] {
                    return "il campo " + Number(separators - 1) + " non si pu\u00f2 decifrare dal carattere " +
                           Number(good + 1) + " in poi: il programma ne mostra solo la parte prima";
                });
        }
        start = rs + 1;
    }
    if (separators != kFieldCount)
        damaged([&] {
            return "contiene " + Number(separators) + " campi invece di dieci" +
                   (separators > kFieldCount ? ": il programma mostra solo i primi dieci" : "");
        });
}

void StoreChecker::take(std::string_view line) {
    if (lineNo_ == 0)
        header(line);
    else if (IsRecordLine(line)) {
        classLinesOver_ = true;
        recordLine(line);
    } else if (!classLinesOver_)
        classLine(line);
    else
        damaged([&] { return NotARecord(line); });
    // Raised last, so that the handlers above file their findings under the current line's number,
    // counted from 0.
    ++lineNo_;
}

CheckReport StoreChecker::finish(const Status& read) {
    report_.read = read;
    report_.lineCount = lineNo_;
    // A failed read that gave no lines is not called an empty file.
    if (read.ok() && lineNo_ == 0)
        report_.damaged.add({0, "il file \u00e8 vuoto: manca l'intestazione con la password"});
    // The report is moved out, so the checker must not be used again.
    return std::move(report_);
}

CheckReport CheckStore(const std::string& path) {
    StoreChecker checker;
    const Status read = ForEachLine(path, [&](std::string_view line) {
        checker.take(line);
        return true;
    });
    return checker.finish(read);
}

}  // namespace arcavo::cli
