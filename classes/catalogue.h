// The class catalogue: loading it, choosing a class, listing its records.
#pragma once

#include <cstdint>

class Form1;
namespace arcavo {
struct ClassLines;
struct WrittenChange;
}  // namespace arcavo

class Catalogue {
public:
    explicit Catalogue(Form1& form) : f(form) {}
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

private:
    bool ListIsBefore(int classNo, const arcavo::WrittenChange& change) const;
    Form1& f;
};
