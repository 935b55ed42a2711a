// Large data files for the benchmarks: a header with a known password, three
// user classes and any number of records mixed over the six classes, built
// with the program's own line builders. The same count always gives the same
// bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace arcavo::bench {

inline constexpr std::string_view kStorePassword = "segreto";
inline constexpr int kStoreClasses = 6;  // the three built-in classes and three user classes

struct StoreInfo {
    std::size_t records = 0;
    std::array<std::size_t, kStoreClasses> perClass{};  // records of class 0 to 5
    std::uint64_t bytes = 0;                            // size of the file
    int lastClass = 0;                                  // class of the last record line
    std::string lastName;                               // its name, plain (Windows-1252)
};

// Small, fast and the same everywhere: the generator must not depend on the
// standard library's distributions, which differ between implementations.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // A number from `low` to `high`, both included.
    int between(int low, int high);
    bool chance(int percent) { return between(1, 100) <= percent; }

private:
    std::uint64_t state_;
};

// Texts that look like what people keep in the program: words, numbers,
// dates, now and then an accented letter or a euro sign (byte 0x80). Every
// text it gives can be enciphered.
class TextMaker {
public:
    explicit TextMaker(std::uint64_t seed) : rng_(seed) {}
    // A text of `low` to `high` bytes.
    std::string text(int low, int high);
    // A record name: 6 to 20 bytes, starting with a capital.
    std::string name();
    Rng& rng() { return rng_; }

private:
    std::string draft(int length);
    Rng rng_;
};

// Writes a data file of `records` record lines at `path`, replacing any file
// there. Returns false, with nothing left at `path`, when it cannot be written.
bool MakeStore(std::size_t records, const std::string& path, std::string_view password = kStorePassword,
               StoreInfo* info = nullptr);

// A data file holding the header line alone.
bool MakeHeaderOnlyStore(const std::string& path, std::string_view password = kStorePassword);

}  // namespace arcavo::bench
