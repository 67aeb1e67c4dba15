#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

// Reads the descriptor directly: a thread blocked inside the C library's stdin
// would hold its lock while the process exits.
bool waitForInputByte() {
    for (;;) {
        char byte;
        const ssize_t count = read(STDIN_FILENO, &byte, 1);
        if (count == 1) {
            return true;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        return false;
    }
}

void keepRunningWhenOutputCloses() {
    signal(SIGPIPE, SIG_IGN);
}
