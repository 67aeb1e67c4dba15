#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>

#include "platform/files.h"
#include "platform/signals.h"

namespace strandel {

namespace {

// Written from signal handlers, so it must be lock-free.
std::atomic<int> firstRequest{static_cast<int>(StopRequest::none)};
static_assert(std::atomic<int>::is_always_lock_free);

StopRequest requestFor(int signalNumber) {
    switch (signalNumber) {
        case SIGINT:
            return StopRequest::interrupt;
        case SIGTERM:
            return StopRequest::terminate;
        default:
            return StopRequest::hangup;
    }
}

void onStopSignal(int signalNumber) {
    int expected = static_cast<int>(StopRequest::none);
    if (!firstRequest.compare_exchange_strong(expected,
                                              static_cast<int>(requestFor(signalNumber)))) {
        // Asked twice: the person does not want to wait. Files are replaced whole,
        // and a group between its renames is finished first, so that the files
        // left belong together.
        finishRenamesUnderWay();
        _exit(128 + signalNumber);
    }
}

}  // namespace

void watchStopRequests() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Blocking reads and waits go on after the handler instead of failing.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored from the start stays ignored: a shell starts background
        // jobs with SIGINT ignored, and nohup does so with SIGHUP.
        struct sigaction previous {};
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(signalNumber, &action, nullptr);
        }
    }
}

StopRequest pendingStopRequest() {
    return static_cast<StopRequest>(firstRequest.load());
}

int stopExitStatus(StopRequest request) {
    switch (request) {
        case StopRequest::none:
            return 0;
        case StopRequest::interrupt:
            return 128 + SIGINT;
        case StopRequest::terminate:
            return 128 + SIGTERM;
        case StopRequest::hangup:
            return 128 + SIGHUP;
    }
    return 0;
}

}  // namespace strandel
