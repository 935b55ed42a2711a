// The class catalogue: loading it, choosing a class, listing its records.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "storage/datafile.h"
#include "storage/dataformat.h"

class FileMessages;
class Layouts;
class Session;
class Startup;
class WindowParts;
namespace arcavo {
struct ClassLines;
struct WrittenChange;
}  // namespace arcavo

class Catalogue {
public:
    Catalogue(WindowParts& form, FileMessages& messages, Session& login, Startup& start, Layouts& view)
        : f(form), fileMessages(messages), session(login), startup(start), layouts(view) {}
    // Syncro: the first step (start-up), then the load of the catalogue.
    void Syncro();
    void Cbox1_Click(int index);
    void Qload();
    void listload();
    // Fills the record list again as it drops down, if the file changed.
    void RefreshList();
    // The window's own change to the records of `classNo`, made in the list
    // instead of reading the file again: the list takes the new file's stamp
    // when it was read from the file just as it was before the change. The
    // name of `row` was appended; the list's entry of the line removed goes
    // (`row` when the list cannot tell which of its name that is).
    void NoteAppended(int classNo, int row, const arcavo::WrittenChange& change);
    void NoteRemoved(int classNo, int row, const arcavo::WrittenChange& change);
    // The window's own rewrite that kept every listed line but moved those
    // after the line at `change.offset` by `change.shift` bytes and `lines`
    // line numbers (a field modified, a class line added, the password line
    // replaced): the list follows, or is read again at its next opening.
    void NoteMoved(const arcavo::WrittenChange& change, std::int64_t lines);
    // The same for a rewrite that changed only lines above every record line,
    // by `grownBy` bytes and `lines` lines in all. A rewrite writes every line
    // with CR LF and never shortens a line end, so the file's size tells
    // whether every other line kept its bytes.
    void NoteTopRewritten(arcavo::WrittenChange change, std::int64_t grownBy, std::int64_t lines);
    // True when the file's class lines are still the user classes the
    // catalogue shows: another program may have added or removed one since
    // the load, which would give the same number to another class.
    bool MatchesFile(const arcavo::ClassLines& classes) const;
    // True when the file's class line of that number is still the class the
    // catalogue shows under it; classes added after it change nothing.
    bool SameClassInFile(const arcavo::ClassLines& classes, int classNo) const;

    // Takes the deleted class `classNo` out: the classes above it move down
    // one place in the list and in the templates, as a fresh load of the
    // rewritten file, whose class lines are `after`, would give them; the
    // record list is no longer the file's.
    void RemoveClass(int classNo, const arcavo::ClassLines& after);

    // The class templates (labels only, plain Windows-1252 bytes), by number.
    const std::array<std::string, arcavo::kMaxClasses>& Templates() const { return templates_; }
    // The last load read the class lines to their end.
    bool Read() const { return read_; }
    // The chosen class, and its field names as Qload took them.
    int ClassNo() const { return classNo_; }
    const std::array<QString, 11>& FieldNames() const { return fieldNames_; }
    void ForgetFieldNames() { fieldNames_.fill({}); }
    // The record list's chosen entry, -1 when none.
    int RecNo() const { return recNo_; }
    void ChooseRecord(int row) { recNo_ = row; }
    // What Cbox2 lists: the class it was filled for, -1 when it is not filled
    // from the file (no class chosen yet, or the class deleted), and the data
    // file's stamp from just before it was read, none when it could not be.
    // Opening the list fills it again only when the file's stamp differs.
    int ListedClassNo() const { return listedClassNo_; }
    const std::optional<arcavo::FileStamp>& ListedStamp() const { return listedStamp_; }

private:
    bool ListIsBefore(int classNo, const arcavo::WrittenChange& change) const;
    WindowParts& f;
    FileMessages& fileMessages;
    Session& session;
    Startup& startup;
    Layouts& layouts;
    std::array<std::string, arcavo::kMaxClasses> templates_;
    bool read_ = false;
    int classNo_ = 0;
    std::array<QString, 11> fieldNames_;
    int recNo_ = 0;
    int listedClassNo_ = -1;
    std::optional<arcavo::FileStamp> listedStamp_;
    std::uint64_t listedLines_ = 0;  // the lines of the file the list was read from
};
