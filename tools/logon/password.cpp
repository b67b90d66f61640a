/*
 * Reads a password from the controlling terminal with echo off, restoring the saved settings
 * afterwards. With no terminal it falls back to one line of standard input when the caller allows
 * it.
 */
#include "tools/logon/password.h"

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace watch {

namespace {

std::string LineOfInput() {
    std::string line;
    char c;
    // One byte per read, so nothing beyond the newline is consumed; a trailing carriage return is
    // dropped.
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line += c;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

std::optional<std::string> PromptPassword(const std::string &prompt, bool orFromInput) {
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        if (orFromInput)
            return LineOfInput();
        return std::nullopt;
    }
    termios saved{};
    if (tcgetattr(tty, &saved) != 0) {
        close(tty);
        return std::nullopt;
    }
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ICANON;
    // Echo goes off before the prompt shows, so that nothing typed after it is echoed
    // or discarded.
    tcsetattr(tty, TCSAFLUSH, &quiet);
    (void)!write(tty, prompt.data(), prompt.size());
    std::string password;
    char c;
    while (read(tty, &c, 1) == 1 && c != '\n' && c != '\r')
        password += c;
    // The saved settings are restored before the newline is written, since echo was off while the
    // user pressed Enter.
    tcsetattr(tty, TCSAFLUSH, &saved);
    (void)!write(tty, "\n", 1);
    close(tty);
    return password;
}

} // namespace watch
