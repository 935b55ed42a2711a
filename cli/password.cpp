#include "cli/password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace arcavo::cli {

namespace {

int gTerminal = -1;
termios gSaved{};

// An interrupt while echo is off gives the terminal back as it was.
void RestoreAndStop(int signal) {
    if (gTerminal >= 0) ::tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

std::optional<std::string> ReadLine(int fd) {
    std::string line;
    line.reserve(4096);  // no copies of a growing password left behind
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return line.empty() ? std::nullopt : std::optional(line);
        if (c == '\n') break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

void Wipe(std::string& secret) {
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
    secret.clear();
}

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

}  // namespace arcavo::cli
