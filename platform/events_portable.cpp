#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/events.h"

struct Event {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> signalled{false};
    bool manualReset = false;
};

namespace {

// A thread about to wait first gives way to other threads a few times: events
// here are usually set within microseconds, and a processor that has gone idle
// takes far longer than that to wake again, most of all in a virtual machine.
constexpr int kYieldsBeforeSleeping = 50;

void yieldUntilSet(const Event* event) {
    for (int i = 0; i < kYieldsBeforeSleeping && !event->signalled.load(); ++i) {
        std::this_thread::yield();
    }
}

}  // namespace

Event* createEvent(bool manualReset) {
    auto* event = new Event;
    event->manualReset = manualReset;
    return event;
}

void destroyEvent(Event* event) {
    delete event;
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
    yieldUntilSet(event);
    std::unique_lock lock(event->mutex);
    event->changed.wait(lock, [event] { return event->signalled.load(); });
    if (!event->manualReset) {
        event->signalled = false;
    }
}

void waitForAllEvents(Event* const* events, int count) {
    // Manual-reset events stay set once set, so waiting for each in turn is
    // the same as waiting for all at once.
    for (int i = 0; i < count; ++i) {
        yieldUntilSet(events[i]);
        std::unique_lock lock(events[i]->mutex);
        events[i]->changed.wait(lock, [event = events[i]] { return event->signalled.load(); });
    }
}
