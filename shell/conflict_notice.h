// The conflict copies a sync client leaves beside the data file: the user
// is told of each once a run, and may merge it into the data file there.
#pragma once

#include <set>
#include <string>

namespace arcavo {
struct ConflictCopy;
struct MergeResult;
}  // namespace arcavo
class Catalogue;
class FileMessages;
class Layouts;
class Session;
class WindowParts;

class ConflictNotice {
public:
    ConflictNotice(WindowParts& form, FileMessages& messages, Session& login, Catalogue& classes, Layouts& view)
        : f(form), fileMessages(messages), session(login), catalogue(classes), layouts(view) {}
    // At login and before each change: tells of each copy not told of yet in
    // this run, and offers to merge it. Nothing while nobody is connected.
    void Tell();

private:
    void Offer(const arcavo::ConflictCopy& copy);
    void Merge(const arcavo::ConflictCopy& copy, bool differentPassword);
    void SayResult(const arcavo::ConflictCopy& copy, const arcavo::MergeResult& result);
    // The catalogue and the view as a fresh start would show them.
    void Reload();
    WindowParts& f;
    FileMessages& fileMessages;
    Session& session;
    Catalogue& catalogue;
    Layouts& layouts;
    std::set<std::string> told_;
    bool telling_ = false;
};
