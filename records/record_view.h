// Finding a chosen record and showing its fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "storage/recordlines.h"

class Catalogue;
class FileMessages;
class Layouts;
class Pictures;
class Session;
class WindowParts;

class RecordView {
public:
    RecordView(WindowParts& form, FileMessages& messages, Session& login, Catalogue& classes, Pictures& photos,
               Layouts& view)
        : f(form), fileMessages(messages), session(login), catalogue(classes), pictures(photos), layouts(view) {}
    void Cbox2_Click(int index);
    void Opencode(const std::string& Rcod);

    // True while the labels show the record found by the last look-up: set
    // by the look-up, cleared by the reset and by anything that changes what
    // the labels show.
    bool RecordInView() const { return recordInView_; }
    // The reset: the labels no longer show the record.
    void Forget() { recordInView_ = false; }
    // The line of the record last found, and its number in the file.
    const std::string& RecLine() const { return recLine_; }
    long long RecLineNo() const { return recLineNo_; }
    // The line of the record in view, after the window's own change to it.
    void Replaced(std::string line) { recLine_ = std::move(line); }
    // The last line the look-up read: 0 before any, the record's line when
    // found, the file's last when not, -1 when not even the first was read.
    long long SearchLineNo() const { return searchLineNo_; }

private:
    // Reads the data file for the record line named `plainName` (entry
    // `index` of the list) in the chosen class and shows it when found.
    void LookUp(const std::string& plainName, int index);
    // Where that line lies in the file the list was read from, when the list
    // can tell.
    std::optional<arcavo::LinePlace> ListedPlace(const std::string& plainName, int index) const;
    void ShowCardField(int n, std::string_view field);
    void ShowGridField(int n, std::string_view field);
    WindowParts& f;
    FileMessages& fileMessages;
    Session& session;
    Catalogue& catalogue;
    Pictures& pictures;
    Layouts& layouts;
    std::string recLine_;
    long long recLineNo_ = 0;
    long long searchLineNo_ = 0;
    bool recordInView_ = false;
};
