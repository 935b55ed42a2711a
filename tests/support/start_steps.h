// The start of most widget tests: a window connected on a data file, either
// built from plain values or written line by line, damaged lines included,
// or a store written where the start-up searches for one.
#pragma once

#include <filesystem>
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

// Writes the store into a sub-folder of the base folder, where the start-up
// finds it when the current folder has none; returns that folder with its
// closing separator. The data file's folder and the current folder are then
// two places.
inline std::string WriteStoreInSubFolder(Harness& h, const StoreContent& content) {
    const std::string folder = h.base() + "Archivio/";
    std::filesystem::create_directories(folder);
    WriteBytes(folder + "Custa.dla", JoinLines(StoreLines(content)));
    return folder;
}

}  // namespace start_steps
