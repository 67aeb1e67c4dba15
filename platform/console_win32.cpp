#include <windows.h>

#include "platform/console.h"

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
