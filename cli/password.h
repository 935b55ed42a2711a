// Reading the password: from the terminal without echo, or one line at a
// time from standard input.
#pragma once

#include <optional>
#include <string>

namespace arcavo::cli {

class PasswordSource {
public:
    // fromStdin: lines of standard input; otherwise the controlling terminal.
    explicit PasswordSource(bool fromStdin) : fromStdin_(fromStdin) {}
    // The next password typed, as the terminal gives it (UTF-8), or nothing
    // at the end of the input or without a terminal.
    std::optional<std::string> next(const std::string& prompt);
    bool hasTerminal() const;

private:
    bool fromStdin_;
};

// Overwrites a string's bytes before it is let go.
void Wipe(std::string& secret);

}  // namespace arcavo::cli
