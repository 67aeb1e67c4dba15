#include <windows.h>

#include <atomic>

#include "platform/files.h"
#include "platform/signals.h"

namespace strandel {

namespace {

std::atomic<int> firstRequest{static_cast<int>(StopRequest::none)};

StopRequest requestFor(DWORD controlType) {
    switch (controlType) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return StopRequest::interrupt;
        case CTRL_CLOSE_EVENT:
            return StopRequest::hangup;
        default:
            return StopRequest::terminate;
    }
}

// Windows calls this on a thread of its own.
BOOL WINAPI onConsoleControl(DWORD controlType) {
    const StopRequest request = requestFor(controlType);
    int expected = static_cast<int>(StopRequest::none);
    if (!firstRequest.compare_exchange_strong(expected, static_cast<int>(request))) {
        // Asked twice: the person does not want to wait. Files are replaced whole,
        // and a group between its renames is finished first, so that the files
        // left belong together.
        finishRenamesUnderWay();
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(stopExitStatus(request)));
    }
    if (controlType == CTRL_C_EVENT || controlType == CTRL_BREAK_EVENT) {
        return TRUE;
    }
    // Windows ends the process as soon as this handler returns from a close,
    // log-off or shutdown event; waiting here lets the main thread finish the
    // iteration and write the outputs in the few seconds Windows allows.
    Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void watchStopRequests() {
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

StopRequest pendingStopRequest() {
    return static_cast<StopRequest>(firstRequest.load());
}

// The statuses of the POSIX signals that mean the same, so that scripts see the
// same numbers on both systems.
int stopExitStatus(StopRequest request) {
    switch (request) {
        case StopRequest::none:
            return 0;
        case StopRequest::interrupt:
            return 130;
        case StopRequest::terminate:
            return 143;
        case StopRequest::hangup:
            return 129;
    }
    return 0;
}

}  // namespace strandel
