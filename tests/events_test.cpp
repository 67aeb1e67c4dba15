#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "platform/threads.h"

// Whether a wait returned too early is not judged by timing it. Instead the
// setting thread counts the sets it has made, each count stored before its set,
// and the released thread records the count it sees: a correct event never lets
// it see a count below the set that released it. The short pauses before a set
// only give a faulty event time to let a waiter through early; no result depends
// on their length.

namespace {

// The events and threads a test makes: the threads are joined, then the events
// freed, once the test is done with them.
class Made {
  public:
    Made() = default;
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    ~Made() {
        for (Thread* thread : threads_) {
            joinThread(thread);
        }
        for (Event* event : events_) {
            destroyEvent(event);
        }
    }
    Event* event(bool manualReset) {
        events_.push_back(createEvent(manualReset));
        return events_.back();
    }
    bool start(void (*body)(void*), void* parameter) {
        Thread* thread = startThread(body, parameter);
        if (thread != nullptr) {
            threads_.push_back(thread);
        }
        return thread != nullptr;
    }

  private:
    std::vector<Thread*> threads_;
    std::vector<Event*> events_;
};

void pauseBeforeTheNextSet() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A thread that waits, then records how many sets had been made when it got through.
struct Waiter {
    Event* awaited = nullptr;
    std::atomic<int>* setsMade = nullptr;
    Event* released = nullptr;      // manual-reset, set once the wait returned
    Event* alsoReleased = nullptr;  // optional, set before `released`
    int setsSeen = -1;              // plain data, published by `released`
};

void waitAndRecord(void* parameter) {
    auto& waiter = *static_cast<Waiter*>(parameter);
    waitForEvent(waiter.awaited);
    waiter.setsSeen = waiter.setsMade->load();
    if (waiter.alsoReleased != nullptr) {
        setEvent(waiter.alsoReleased);
    }
    setEvent(waiter.released);
}

// A thread that starts waiting on the clear `event` gets through on the next set, not before.
void expectOnlyTheNextSetReleasesAWait(Event* event) {
    Made made;
    std::atomic<int> setsMade{0};
    Waiter waiter{event, &setsMade, made.event(true)};
    ASSERT_TRUE(made.start(waitAndRecord, &waiter));
    pauseBeforeTheNextSet();
    setsMade = 1;
    setEvent(event);
    waitForEvent(waiter.released);
    EXPECT_EQ(waiter.setsSeen, 1);
}

TEST(Events, AutoResetSetBeforeTheWaitIsKeptForIt) {
    Made made;
    Event* event = made.event(false);
    setEvent(event);
    setEvent(event);  // sets do not add up
    waitForEvent(event);

    // The first wait consumed both earlier sets.
    expectOnlyTheNextSetReleasesAWait(event);
}

TEST(Events, AutoResetOneSetReleasesExactlyOneWait) {
    Made made;
    Event* event = made.event(false);
    Event* anyReleased = made.event(true);
    std::atomic<int> setsMade{0};
    Waiter waiters[2] = {{event, &setsMade, made.event(true), anyReleased},
                         {event, &setsMade, made.event(true), anyReleased}};
    for (Waiter& waiter : waiters) {
        ASSERT_TRUE(made.start(waitAndRecord, &waiter));
    }
    // The second set comes only after one wait has taken the first: two sets before
    // any wait would be one signal.
    setsMade = 1;
    setEvent(event);
    waitForEvent(anyReleased);
    pauseBeforeTheNextSet();
    setsMade = 2;
    setEvent(event);
    Event* const released[2] = {waiters[0].released, waiters[1].released};
    waitForAllEvents(released, 2);
    EXPECT_EQ(waiters[0].setsSeen + waiters[1].setsSeen, 1 + 2);
    EXPECT_NE(waiters[0].setsSeen, waiters[1].setsSeen);
}

TEST(Events, ManualResetStaysSetUntilReset) {
    Made made;
    Event* event = made.event(true);
    setEvent(event);
    waitForEvent(event);
    waitForEvent(event);  // still set: returns at once
    Event* const both[2] = {event, event};
    waitForAllEvents(both, 2);
    resetEvent(event);

    expectOnlyTheNextSetReleasesAWait(event);
}

TEST(Events, ManualResetOneSetReleasesEveryWait) {
    Made made;
    Event* event = made.event(true);
    std::atomic<int> setsMade{0};
    Waiter waiters[3] = {{event, &setsMade, made.event(true)},
                         {event, &setsMade, made.event(true)},
                         {event, &setsMade, made.event(true)}};
    for (Waiter& waiter : waiters) {
        ASSERT_TRUE(made.start(waitAndRecord, &waiter));
    }
    setsMade = 1;
    setEvent(event);
    Event* const released[3] = {waiters[0].released, waiters[1].released, waiters[2].released};
    waitForAllEvents(released, 3);
    for (const Waiter& waiter : waiters) {
        EXPECT_EQ(waiter.setsSeen, 1);
    }
}

struct AllWaiter {
    Event* const* events = nullptr;
    int count = 0;
    std::atomic<int>* setsMade = nullptr;
    Event* released = nullptr;
    int setsSeen = -1;
};

TEST(Events, WaitForAllReturnsOnlyOnceTheLastIsSet) {
    Made made;
    constexpr int kCount = 4;
    Event* events[kCount];
    for (Event*& event : events) {
        event = made.event(true);
    }
    std::atomic<int> setsMade{0};
    AllWaiter waiter{events, kCount, &setsMade, made.event(true)};
    ASSERT_TRUE(made.start(
        [](void* parameter) {
            auto& waiter = *static_cast<AllWaiter*>(parameter);
            waitForAllEvents(waiter.events, waiter.count);
            waiter.setsSeen = waiter.setsMade->load();
            setEvent(waiter.released);
        },
        &waiter));
    // Out of order, the last one set neither the first nor the last in the list.
    for (const int i : {0, 3, 1, 2}) {
        pauseBeforeTheNextSet();
        ++setsMade;
        setEvent(events[i]);
    }
    waitForEvent(waiter.released);
    EXPECT_EQ(waiter.setsSeen, kCount);
}

TEST(Threads, StartThreadRunsTheBodyWithItsParameter) {
    Made made;
    struct Run {
        Event* done;
        int value;
    } run{made.event(true), 0};
    ASSERT_TRUE(made.start(
        [](void* parameter) {
            auto& run = *static_cast<Run*>(parameter);
            run.value = 42;  // plain data, published by the event
            setEvent(run.done);
        },
        &run));
    waitForEvent(run.done);
    EXPECT_EQ(run.value, 42);
}

}  // namespace
