// The start of most widget tests: a window connected on a data file, either
// built from plain values or written line by line, damaged lines included.
#pragma once

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace start_steps {

// Writes the store, starts the window and connects with the store's password.
inline Form1& StartConnected(Harness& h, const StoreContent& content) {
    h.writeStore(content);
    Form1& f = h.start();
    h.login(content.password);
    return f;
}

// The same on a data file of exactly these lines, connecting with "segreto".
inline Form1& StartConnectedOnLines(Harness& h, const std::vector<std::string>& lines) {
    WriteBytes(h.dataPath(), JoinLines(lines));
    Form1& f = h.start();
    h.login("segreto");
    return f;
}

}  // namespace start_steps
