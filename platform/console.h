#pragma once

namespace strandel {

// Blocks until one more byte arrives on standard input. False at the end of input
// or when standard input cannot be read. On POSIX systems a program in a
// background process group does not read its terminal (which would stop it): it
// waits until it is back in the foreground.
bool waitForInputByte();

// Lets a write to standard output fail with EPIPE once its reader has gone,
// instead of ending the process, so that the run can still write its files.
void keepRunningWhenOutputCloses();
enum class ConsoleStream { output, error };

struct TerminalInfo {
    bool isTerminal = false;
    // The terminal shows this program in the foreground: on POSIX systems, its
    // process group is the terminal's foreground group. Always true for a Windows
    // console.
    bool inForeground = false;
    int columns = 0;  // 0 when the terminal does not say
};

// What `stream` writes to.
TerminalInfo describeTerminal(ConsoleStream stream);

}  // namespace strandel
