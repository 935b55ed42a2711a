// A fresh folder per test, and plain byte-level access to the files in it.
// No Qt and no test framework: the storage tests and the widget tests share it.
#pragma once

#include <stdlib.h>
#ifndef _WIN32
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace arcavo::testing {

class TempFolder {
public:
    TempFolder() {
#ifdef _WIN32
        // No mkdtemp: a random name, made only when free.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() / ("arcavo-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) path_ = candidate.string();
        }
        if (path_.empty()) throw std::runtime_error("no temporary folder");
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "arcavo-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
#endif
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, without a closing separator.
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A UTF-8 path as the system's own: on Windows a narrow path would be read
// in the ANSI code page, and "€" would reach the disk as other letters.
inline std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Makes a folder; one that cannot be made ends the test.
inline void MakeFolder(const std::string& path) {
    if (!std::filesystem::create_directory(PathOf(path))) throw std::runtime_error("cannot make " + path);
}

// Replaces the file's content; a file that cannot be written ends the test.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.good()) throw std::runtime_error("cannot write " + path);
}

// The whole file, raw; empty when it cannot be read.
inline std::string FileBytes(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives a file or folder an extended attribute (an access list among them);
// empty when done, otherwise why not: a file system without them, for one.
inline std::string GiveAttribute(const std::string& path, const std::string& name, const std::string& value) {
#ifdef _WIN32
    (void)value;
    return "Windows keeps no extended attribute " + name + " on " + path;
#else
    if (::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0) return {};
    return "the file system of " + path + " does not keep " + name + ": " + std::strerror(errno);
#endif
}

// Each line followed by CR LF, as the program writes them.
inline std::string JoinLines(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const auto& line : lines) size += line.size() + 2;
    std::string bytes;
    bytes.reserve(size);
    for (const auto& line : lines) bytes.append(line).append("\r\n");
    return bytes;
}

// Every plain file of a folder with its bytes: the whole visible state of a data file's folder.
using FolderState = std::map<std::string, std::string>;

inline FolderState StateOf(const std::string& folder) {
    FolderState state;
    for (const auto& entry : std::filesystem::directory_iterator(PathOf(folder))) {
        const std::string name = Utf8Of(entry.path().filename());
        // The writers' lock file stays, empty, once any writer has run.
        if (name == ".Custa.dla.lock" && entry.file_size() == 0) continue;
        // So does each machine's journal of the changes, which holds no record.
        if (name.starts_with(".Custa.dla.") && name.ends_with(".journal")) continue;
        state[name] = FileBytes(Utf8Of(entry.path()));
    }
    return state;
}

}  // namespace arcavo::testing
