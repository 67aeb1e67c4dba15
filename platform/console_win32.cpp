#include <windows.h>

#include "platform/console.h"

namespace strandel {

// Reads the handle directly: a thread blocked inside the C library's stdin would
// hold its lock while the process exits. A console hands over a typed line once
// Enter is pressed, then one byte per call.
bool waitForInputByte() {
    char byte;
    DWORD count = 0;
    return ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &count, nullptr) && count == 1;
}

// Windows has no signal for a closed pipe: the write fails and nothing more.
void keepRunningWhenOutputCloses() {}
TerminalInfo describeTerminal(ConsoleStream stream) {
    const HANDLE handle =
        GetStdHandle(stream == ConsoleStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    TerminalInfo info;
    DWORD mode = 0;
    info.isTerminal = handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
    if (!info.isTerminal) {
        return info;
    }
    info.inForeground = true;
    CONSOLE_SCREEN_BUFFER_INFO buffer;
    if (GetConsoleScreenBufferInfo(handle, &buffer)) {
        info.columns = buffer.srWindow.Right - buffer.srWindow.Left + 1;
    }
    return info;
}

}  // namespace strandel
