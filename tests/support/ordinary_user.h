// Rows about file permissions say nothing when the superuser runs them: no
// permission stops it. Run by the superuser, such a row runs again in a
// child process of the same test program as the ordinary user nobody, on
// folders of its own; run by an ordinary user, it runs where it is.
#pragma once

namespace ordinary_user {

// True when this process is the superuser and the current row has been run
// in a child as nobody: the child's outcome is then this row's outcome
// (a failure there fails the row here), and the caller returns at once.
// False for an ordinary user: the row goes on here.
bool RanAsOrdinaryUser();

}  // namespace ordinary_user
