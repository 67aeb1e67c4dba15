#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/events.h"

struct Event {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    bool manualReset = false;
    Event* next = nullptr;
};

namespace {

// Every event ever made, so that they stay reachable until the process ends.
std::atomic<Event*> allEvents{nullptr};

}  // namespace

Event* createEvent(bool manualReset) {
    auto* event = new Event;
    event->manualReset = manualReset;
    event->next = allEvents.load();
    while (!allEvents.compare_exchange_weak(event->next, event)) {
    }
    return event;
}

void setEvent(Event* event) {
    {
        const std::lock_guard lock(event->mutex);
        event->signalled = true;
    }
    if (event->manualReset) {
        event->changed.notify_all();
    } else {
        event->changed.notify_one();
    }
}

void resetEvent(Event* event) {
    const std::lock_guard lock(event->mutex);
    event->signalled = false;
}

void waitForEvent(Event* event) {
    std::unique_lock lock(event->mutex);
    event->changed.wait(lock, [event] { return event->signalled; });
    if (!event->manualReset) {
        event->signalled = false;
    }
}

void waitForAllEvents(Event* const* events, int count) {
    // Manual-reset events stay set once set, so waiting for each in turn is
    // the same as waiting for all at once.
    for (int i = 0; i < count; ++i) {
        std::unique_lock lock(events[i]->mutex);
        events[i]->changed.wait(lock, [event = events[i]] { return event->signalled; });
    }
}
