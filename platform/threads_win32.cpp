#include <windows.h>

#include "platform/events.h"
#include "platform/threads.h"

namespace {

struct ThreadStart {
    void (*body)(void*);
    void* parameter;
    Event* running;
};

DWORD WINAPI threadEntry(void* parameter) {
    const ThreadStart start = *static_cast<ThreadStart*>(parameter);
    setEvent(start.running);
    start.body(start.parameter);
    return 0;
}

}  // namespace

// Returns only once the new thread runs, so a caller that ends the process right
// afterwards never catches a thread half-way through being created. The thread
// handle is never closed: the thread lives until the process ends.
bool startThread(void (*body)(void*), void* parameter) {
    ThreadStart start{body, parameter, createEvent(true)};
    if (CreateThread(nullptr, 0, threadEntry, &start, 0, nullptr) == nullptr) {
        return false;
    }
    waitForEvent(start.running);
    return true;
}
