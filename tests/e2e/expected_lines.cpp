// Writes to standard output the bytes that the program should have put in
// the data file, built with the storage layer's own line builders, each line
// ended by CR LF:
//   arcavo_expected_lines header PASSWORD              the header line of a new file
//   arcavo_expected_lines record CLASS V0 V1 ... V9    a record line of class CLASS
// The texts are plain ASCII, the same bytes in the data file's Windows-1252.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "storage/cipher.h"
#include "storage/dataformat.h"

namespace {

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s header PASSWORD | record CLASS V0 ... V9\n", program);
    return 2;
}

// Only texts that the program can store as typed.
bool Storable(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return false;
    return !arcavo::FirstUncipherable(text);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) return Usage(argv[0]);
    const std::string_view mode = argv[1];
    for (int n = 2; n < argc; ++n) {
        if (!Storable(argv[n]) && !(mode == "record" && n == 2)) {
            std::fprintf(stderr, "%s: \"%s\" is not printable ASCII the cipher can take\n", argv[0], argv[n]);
            return 2;
        }
    }
    std::string line;
    if (mode == "header" && argc == 3) {
        line = arcavo::HeaderLine(argv[2], arcavo::kCreationTag);
    } else if (mode == "record" && argc == 3 + arcavo::kFieldCount) {
        const int classNo = std::atoi(argv[2]);
        if (classNo < 0 || classNo >= arcavo::kMaxClasses) return Usage(argv[0]);
        arcavo::Fields fields;
        for (int n = 0; n < arcavo::kFieldCount; ++n) fields[n] = arcavo::Cifra(argv[3 + n]);
        line = arcavo::RecordLine(classNo, fields);
    } else {
        return Usage(argv[0]);
    }
    std::cout << line << "\r\n";
    return std::cout.good() ? 0 : 1;
}
