/*
 * Reads one password per call, either as a line of standard input or from the terminal itself with
 * its echo turned off. The terminal is opened afresh for each password: its mode is saved, the
 * prompt shown, the line read, and the mode put back before the handle is closed. The saved mode
 * and the open handle sit in file-scope variables because the interrupt handler, which gets no
 * context from next, needs them to restore the terminal.
 */
#include "cli/password.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace arcavo::cli {

namespace {

#ifdef _WIN32
HANDLE gConsole = INVALID_HANDLE_VALUE;
DWORD gSaved = 0;

// Ctrl+C while echo is off gives the console back as it was.
BOOL WINAPI RestoreAndStop(DWORD) {
    if (gConsole != INVALID_HANDLE_VALUE) SetConsoleMode(gConsole, gSaved);
    return FALSE;
}

std::wstring Utf16(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    // UTF-8 text does not need more UTF-16 units than it has bytes, so text.size() units are
    // enough: the two bytes of è become one unit.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                         static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(std::max(size, 0)));
    return wide;
}

HANDLE OpenConsole(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}
#else
int gTerminal = -1;
termios gSaved{};

// An interrupt while echo is off gives the terminal back as it was.
void RestoreAndStop(int signal) {
    // The mode goes back first: the signal raised below has its default action again and ends the
    // process.
    if (gTerminal >= 0) ::tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}
#endif

std::optional<std::string> ReadLine(int fd) {
    std::string line;
    line.reserve(4096);  // no copies of a growing password left behind
    char c = 0;
    for (;;) {
        // One byte per call, so nothing past the line break is taken: the next password on
        // standard input stays there for the next call.
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        // Input that ends without a line break still gives its last line. An empty line with its
        // break returns an empty string, which differs from the end of the input.
        if (got <= 0) return line.empty() ? std::nullopt : std::optional(line);
        if (c == '\n') break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

void Wipe(std::string& secret) {
    // Writes through volatile cannot be dropped for want of a reader. Only size() bytes are
    // overwritten, so the string must still have its full length here.
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
    secret.clear();
}

#ifdef _WIN32
bool PasswordSource::hasTerminal() const {
    const HANDLE console = OpenConsole(L"CONIN$");
    if (console == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    const bool isConsole = GetConsoleMode(console, &mode);
    CloseHandle(console);
    return isConsole;
}

// The console gives UTF-16, whatever its code page: the password arrives
// as typed, in UTF-8 as on a terminal elsewhere.
std::optional<std::string> PasswordSource::next(const std::string& prompt) {
    if (fromStdin_) return ReadLine(STDIN_FILENO);
    const HANDLE in = OpenConsole(L"CONIN$");
    if (in == INVALID_HANDLE_VALUE) return std::nullopt;
    const HANDLE out = OpenConsole(L"CONOUT$");
    if (!GetConsoleMode(in, &gSaved)) {
        CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        return std::nullopt;
    }
    // Set once gSaved is filled and before the handler is registered, so the handler has a mode to
    // restore from its first call.
    gConsole = in;
    SetConsoleCtrlHandler(RestoreAndStop, TRUE);
    SetConsoleMode(in, (gSaved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~DWORD{ENABLE_ECHO_INPUT});
    const std::wstring shown = Utf16(prompt);
    DWORD done = 0;
    if (out != INVALID_HANDLE_VALUE) WriteConsoleW(out, shown.data(), static_cast<DWORD>(shown.size()), &done, nullptr);
    std::wstring wide;
    wide.reserve(4096);  // no copies of a growing password left behind
    bool ended = false;
    wchar_t c = 0;
    while (ReadConsoleW(in, &c, 1, &done, nullptr) && done == 1) {
        if (c == L'\n') {
            ended = true;
            break;
        }
        wide.push_back(c);
    }
    SetConsoleMode(in, gSaved);
    gConsole = INVALID_HANDLE_VALUE;
    SetConsoleCtrlHandler(RestoreAndStop, FALSE);
    if (out != INVALID_HANDLE_VALUE) {
        WriteConsoleW(out, L"\r\n", 2, &done, nullptr);
        CloseHandle(out);
    }
    CloseHandle(in);
    if (!wide.empty() && wide.back() == L'\r') wide.pop_back();
    std::optional<std::string> line;
    if (ended || !wide.empty()) {
        // A UTF-16 unit takes at most three bytes in UTF-8, and a surrogate pair four for its two
        // units: three € signs fill all 9 bytes.
        line.emplace(std::string(wide.size() * 3, '\0'));
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), line->data(),
                                             static_cast<int>(line->size()), nullptr, nullptr);
        line->resize(static_cast<std::size_t>(std::max(size, 0)));
    }
    for (auto& w : wide) const_cast<volatile wchar_t&>(w) = 0;
    return line;
}
#else
bool PasswordSource::hasTerminal() const {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::optional<std::string> PasswordSource::next(const std::string& prompt) {
    if (fromStdin_) return ReadLine(STDIN_FILENO);
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    termios quiet{};
    const bool terminal = ::tcgetattr(fd, &gSaved) == 0;
    if (terminal) {
        gTerminal = fd;
        ::signal(SIGINT, RestoreAndStop);
        ::signal(SIGTERM, RestoreAndStop);
        ::signal(SIGHUP, RestoreAndStop);
        quiet = gSaved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // With ECHONL the Enter key still moves the cursor down, which the Windows branch does by
        // writing a line break itself.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    // The prompt only once the echo is off: what is typed after it never shows.
    (void)!::write(fd, prompt.data(), prompt.size());
    auto line = ReadLine(fd);
    if (terminal) {
        ::tcsetattr(fd, TCSAFLUSH, &gSaved);
        gTerminal = -1;
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGHUP, SIG_DFL);
    }
    ::close(fd);
    return line;
}

#endif

}  // namespace arcavo::cli
