#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace strandel {

namespace {

// The descriptor is a terminal whose foreground is another process group.
bool inBackgroundOf(int descriptor) {
    const pid_t foreground = tcgetpgrp(descriptor);
    return foreground != -1 && foreground != getpgrp();
}

// A process group in the background of its terminal is stopped when it reads the
// terminal. With that signal ignored, the read fails with EIO instead, and the
// watcher waits until the program is back in the foreground.
void ignoreBackgroundReadStops() {
    static const bool ignored = signal(SIGTTIN, SIG_IGN) != SIG_ERR;
    (void)ignored;
}

constexpr useconds_t kBackgroundPollMicroseconds = 200000;

}  // namespace

// Reads the descriptor directly: a thread blocked inside the C library's stdin
// would hold its lock while the process exits.
bool waitForInputByte() {
    ignoreBackgroundReadStops();
    for (;;) {
        char byte;
        const ssize_t count = read(STDIN_FILENO, &byte, 1);
        if (count == 1) {
            return true;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && errno == EIO && inBackgroundOf(STDIN_FILENO)) {
            usleep(kBackgroundPollMicroseconds);
            continue;
        }
        return false;
    }
}

void keepRunningWhenOutputCloses() {
    signal(SIGPIPE, SIG_IGN);
}

TerminalInfo describeTerminal(ConsoleStream stream) {
    const int descriptor = stream == ConsoleStream::output ? STDOUT_FILENO : STDERR_FILENO;
    TerminalInfo info;
    info.isTerminal = isatty(descriptor) == 1;
    if (!info.isTerminal) {
        return info;
    }
    info.inForeground = !inBackgroundOf(descriptor);
    winsize size{};
    if (ioctl(descriptor, TIOCGWINSZ, &size) == 0) {
        info.columns = size.ws_col;
    }
    return info;
}

}  // namespace strandel
