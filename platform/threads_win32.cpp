/*
 * Runs plain function pointers on Windows threads, either joinable or detached. Each start packs
 * body and parameter into a heap block, which the entry function unpacks on the new thread. A
 * joinable thread belongs to its caller until joinThread; a detached one reports through a shared
 * word that it runs, and its starter waits for that.
 */
#include <windows.h>

#include <atomic>
#include <memory>
#include <new>

#include "platform/threads.h"
#include "platform/word_wait.h"

namespace strandel {

struct Thread {
    HANDLE handle;
};

namespace {

struct ThreadStart {
    void (*body)(void*);
    void* parameter;
};

DWORD WINAPI threadEntry(void* parameter) {
    // Copied out so that the block can be freed before the body, which may run for long.
    const ThreadStart start = *static_cast<ThreadStart*>(parameter);
    delete static_cast<ThreadStart*>(parameter);
    start.body(start.parameter);
    return 0;
}

// Shared by the starting thread and the new one; whichever lets go last frees
// it, once neither can touch it any more.
struct DetachedStart {
    void (*body)(void*);
    void* parameter;
    std::atomic<std::uint32_t> running{0};
};

DWORD WINAPI detachedEntry(void* parameter) {
    // Takes over the starter's reference; the heap cell that carried it through the void pointer
    // is then done with.
    std::shared_ptr<DetachedStart> shared =
        std::move(*static_cast<std::shared_ptr<DetachedStart>*>(parameter));
    delete static_cast<std::shared_ptr<DetachedStart>*>(parameter);
    void (*const run)(void*) = shared->body;
    void* const runParameter = shared->parameter;
    shared->running.store(1);
    wakeWordWaiters(shared->running);
    // Let go before the body runs, since the body may never return; hence the copies above.
    shared.reset();
    run(runParameter);
    return 0;
}

}  // namespace

Thread* startThread(void (*body)(void*), void* parameter) {
    auto* start = new (std::nothrow) ThreadStart{body, parameter};
    auto* thread = new (std::nothrow) Thread{nullptr};
    if (start == nullptr || thread == nullptr) {
        delete start;
        delete thread;
        return nullptr;
    }
    thread->handle = CreateThread(nullptr, 0, threadEntry, start, 0, nullptr);
    if (thread->handle == nullptr) {
        // No thread took the block over, so it is still ours to free.
        delete start;
        delete thread;
        return nullptr;
    }
    return thread;
}

void joinThread(Thread* thread) {
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

// The thread's handle is never closed: the thread lives until the process ends.
bool startDetachedThread(void (*body)(void*), void* parameter) {
    auto start = std::shared_ptr<DetachedStart>(new DetachedStart{body, parameter});
    auto* handOver = new std::shared_ptr<DetachedStart>(start);
    if (CreateThread(nullptr, 0, detachedEntry, handOver, 0, nullptr) == nullptr) {
        delete handOver;
        return false;
    }
    // If the word is set before the wait begins, the wait sees that it is no longer 0 and returns,
    // so no wake-up is lost.
    while (start->running.load() == 0) {
        waitWhileWordIs(start->running, 0);
    }
    return true;
}

}  // namespace strandel
