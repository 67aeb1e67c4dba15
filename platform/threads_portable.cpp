#include <system_error>
#include <thread>

#include "platform/events.h"
#include "platform/threads.h"

namespace {

struct ThreadStart {
    void (*body)(void*);
    void* parameter;
    Event* running;
};

}  // namespace

// Returns only once the new thread runs, so a caller that ends the process right
// afterwards never catches a thread half-way through being created.
bool startThread(void (*body)(void*), void* parameter) {
    ThreadStart start{body, parameter, createEvent(true)};
    try {
        std::thread(
            [](ThreadStart* start) {
                const ThreadStart copy = *start;
                setEvent(copy.running);
                copy.body(copy.parameter);
            },
            &start)
            .detach();
    } catch (const std::system_error&) {
        return false;
    }
    waitForEvent(start.running);
    return true;
}
