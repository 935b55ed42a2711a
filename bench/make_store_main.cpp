// arcavo_make_store N path [password]: writes a data file of N records for
// the benchmarks. The password defaults to "segreto".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/make_store.h"

// Turns the arguments into one MakeStore call and prints the count, size and share of each class.
// A wrong call or count exits with 2 before anything is written, a failed build with 1.
int main(int argc, char* argv[]) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s N path [password]\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const unsigned long long records = std::strtoull(argv[1], &end, 10);
    // An empty argument also leaves `end` at a terminator, so it needs its own test; "12x" stops
    // at the x and is refused.
    if (*argv[1] == '\0' || *end != '\0') {
        std::fprintf(stderr, "%s: N must be a number of records\n", argv[0]);
        return 2;
    }
    arcavo::bench::StoreInfo info;
    const std::string password = argc == 4 ? argv[3] : std::string(arcavo::bench::kStorePassword);
    if (!arcavo::bench::MakeStore(records, argv[2], password, &info)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    std::printf("%s: %llu records, %llu bytes; per class:", argv[2], records,
                static_cast<unsigned long long>(info.bytes));
    for (std::size_t count : info.perClass) std::printf(" %zu", count);
    std::printf("\n");
    return 0;
}
