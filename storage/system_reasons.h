// The system's answers in Italian words, for every message that names one:
// the window's boxes and arcavo-cli's lines read them from here.
#pragma once

#include <string>
#include <string_view>

namespace arcavo {

struct Status;

// Why a file operation failed (an errno value), as an Italian clause in
// UTF-8 that reads on its own and inside a sentence. Never English: an
// error the table does not know gets a generic wording with its number.
std::string SystemReason(int error);

// The reason a file in a folder could not be made or renamed, in words about
// the folder where they help the user act; otherwise SystemReason.
std::string FolderReason(int error);

// Why an operation on a file failed, for every Failure: an Italian clause in
// UTF-8, lower case and without a full stop, that reads in parentheses or
// after a colon. `file` names the file in the clauses that speak of it
// ("il file", "il file dati"). The window and arcavo-cli build their
// sentences around it, so that a new Failure is worded here first.
std::string FailureClause(const Status& status, std::string_view file = "il file");

// Why a file could not be read: what stands in its place when it is not a
// regular file, otherwise SystemReason.
std::string ReadReason(const Status& status);

}  // namespace arcavo
