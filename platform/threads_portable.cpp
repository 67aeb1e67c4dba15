#include <atomic>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "platform/threads.h"
#include "platform/word_wait.h"

namespace strandel {

struct Thread {
    std::thread thread;
};

Thread* startThread(void (*body)(void*), void* parameter) {
    auto* thread = new (std::nothrow) Thread;
    if (thread == nullptr) {
        return nullptr;
    }
    try {
        thread->thread = std::thread(body, parameter);
    } catch (const std::system_error&) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void joinThread(Thread* thread) {
    thread->thread.join();
    delete thread;
}

namespace {

// Shared by the starting thread and the new one; whichever lets go last frees
// it, once neither can touch it any more.
struct DetachedStart {
    void (*body)(void*);
    void* parameter;
    std::atomic<std::uint32_t> running{0};
};

}  // namespace

bool startDetachedThread(void (*body)(void*), void* parameter) {
    // Braces, not make_shared: the WebAssembly toolchain's library cannot build an
    // aggregate from parentheses.
    std::shared_ptr<DetachedStart> start(new DetachedStart{body, parameter});
    try {
        std::thread(
            [](std::shared_ptr<DetachedStart> shared) {
                void (*const run)(void*) = shared->body;
                void* const runParameter = shared->parameter;
                shared->running.store(1);
                wakeWordWaiters(shared->running);
                shared.reset();
                run(runParameter);
            },
            start)
            .detach();
    } catch (const std::system_error&) {
        return false;
    }
    while (start->running.load() == 0) {
        waitWhileWordIs(start->running, 0);
    }
    return true;
}

}  // namespace strandel
