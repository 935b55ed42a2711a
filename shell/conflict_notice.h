// The conflict copies a sync client leaves beside the data file: the user
// is told of each once a run, and may merge it into the data file there.
#pragma once

#include <set>
#include <string>

namespace arcavo {
struct ConflictCopy;
struct MergeResult;
}  // namespace arcavo
class Form1;

class ConflictNotice {
public:
    explicit ConflictNotice(Form1& form) : f(form) {}
    // At login and before each change: tells of each copy not told of yet in
    // this run, and offers to merge it. Nothing while nobody is connected.
    void Tell();

private:
    void Offer(const arcavo::ConflictCopy& copy);
    void Merge(const arcavo::ConflictCopy& copy, bool differentPassword);
    void SayResult(const arcavo::ConflictCopy& copy, const arcavo::MergeResult& result);
    // The catalogue and the view as a fresh start would show them.
    void Reload();
    Form1& f;
    std::set<std::string> told_;
    bool telling_ = false;
};
