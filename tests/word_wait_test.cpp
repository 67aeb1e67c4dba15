#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/threads.h"
#include "platform/word_wait.h"

namespace strandel {

// Whether a wait returned too early is not judged by timing it: each waiter
// checks the word again after every return, and records what it saw, which can
// never be the value it was waiting to see change. The short pause before a
// change only gives a faulty wait time to let a waiter through early.

namespace {

struct Waiter {
    std::atomic<std::uint32_t>* word = nullptr;
    std::uint32_t awaited = 0;  // the value it waits to see replaced
    std::uint32_t seen = 0;     // plain data, published by the join
};

void waitForChange(void* parameter) {
    auto& waiter = *static_cast<Waiter*>(parameter);
    std::uint32_t now;
    while ((now = waiter.word->load()) == waiter.awaited) {
        waitWhileWordIs(*waiter.word, waiter.awaited);
    }
    waiter.seen = now;
}

TEST(WordWait, ReturnsAtOnceWhenTheWordHoldsAnotherValue) {
    std::atomic<std::uint32_t> word{7};
    waitWhileWordIs(word, 6);
    wakeWordWaiters(word);  // nobody waits: nothing happens
    EXPECT_EQ(word.load(), 7u);
}

TEST(WordWait, OneWakeReleasesEveryWaiterAfterTheChange) {
    std::atomic<std::uint32_t> word{0};
    std::vector<Waiter> waiters(3, Waiter{&word, 0, 0});
    std::vector<Thread*> threads;
    for (Waiter& waiter : waiters) {
        Thread* thread = startThread(waitForChange, &waiter);
        ASSERT_NE(thread, nullptr);
        threads.push_back(thread);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    word.store(1);
    wakeWordWaiters(word);
    for (Thread* thread : threads) {
        joinThread(thread);
    }
    for (const Waiter& waiter : waiters) {
        EXPECT_EQ(waiter.seen, 1u);
    }
}

TEST(Threads, StartThreadRunsTheBodyWithItsParameter) {
    int value = 0;
    Thread* thread =
        startThread([](void* parameter) { *static_cast<int*>(parameter) = 42; }, &value);
    ASSERT_NE(thread, nullptr);
    joinThread(thread);  // publishes the plain write
    EXPECT_EQ(value, 42);
}

}  // namespace

}  // namespace strandel
