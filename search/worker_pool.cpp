#include "search/worker_pool.h"

#include <atomic>
#include <new>
#include <vector>

#include "platform/events.h"
#include "platform/threads.h"

namespace {

struct PoolThread {
    WorkerPool* pool = nullptr;
    std::int32_t index = 0;
    Event* startEvent = nullptr;  // auto-reset; one set releases one round
    Thread* thread = nullptr;
};

}  // namespace

struct WorkerPool {
    std::int32_t workerCount = 0;
    WorkerJob job = nullptr;
    void* context = nullptr;
    std::vector<PoolThread> threads;
    std::vector<Event*> doneEvents;  // manual-reset; set by each thread when its round is done
    std::atomic<bool> stopping{false};
};

namespace {

void runThreadsWorkers(WorkerPool& pool, std::int32_t first, std::int32_t stride) {
    for (std::int32_t worker = first; worker < pool.workerCount; worker += stride) {
        pool.job(pool.context, worker);
    }
}

void poolThreadMain(void* parameter) {
    PoolThread& self = *static_cast<PoolThread*>(parameter);
    WorkerPool& pool = *self.pool;
    const auto threadCount = static_cast<std::int32_t>(pool.threads.size());
    keepOnProcessor(self.index);
    for (;;) {
        waitForEvent(self.startEvent);
        if (pool.stopping.load()) {
            return;
        }
        runThreadsWorkers(pool, self.index, threadCount);
        setEvent(pool.doneEvents[self.index]);
    }
}

// Joins the threads that run and frees everything the pool made.
void endPool(WorkerPool* pool) {
    pool->stopping.store(true);
    for (PoolThread& thread : pool->threads) {
        if (thread.thread != nullptr) {
            setEvent(thread.startEvent);
            joinThread(thread.thread);
        }
    }
    for (PoolThread& thread : pool->threads) {
        destroyEvent(thread.startEvent);
    }
    for (Event* done : pool->doneEvents) {
        destroyEvent(done);
    }
    delete pool;
}

}  // namespace

WorkerPool* startWorkerPool(std::int32_t threadCount, std::int32_t workerCount, WorkerJob job,
                            void* context) {
    auto* pool = new (std::nothrow) WorkerPool;
    if (pool == nullptr) {
        return nullptr;
    }
    pool->workerCount = workerCount;
    pool->job = job;
    pool->context = context;
    if (threadCount <= 1) {
        return pool;
    }
    try {
        pool->threads.resize(static_cast<std::size_t>(threadCount));
        pool->doneEvents.resize(static_cast<std::size_t>(threadCount));
    } catch (const std::bad_alloc&) {
        delete pool;
        return nullptr;
    }
    for (std::int32_t t = 0; t < threadCount; ++t) {
        pool->threads[t].pool = pool;
        pool->threads[t].index = t;
        pool->threads[t].startEvent = createEvent(false);
        pool->doneEvents[t] = createEvent(true);
    }
    // Every event exists before the first thread can read one.
    for (PoolThread& thread : pool->threads) {
        thread.thread = startThread(poolThreadMain, &thread);
        if (thread.thread == nullptr) {
            endPool(pool);
            return nullptr;
        }
    }
    return pool;
}

void runWorkers(WorkerPool& pool) {
    if (pool.threads.empty()) {
        runThreadsWorkers(pool, 0, 1);
        return;
    }
    for (PoolThread& thread : pool.threads) {
        setEvent(thread.startEvent);
    }
    const auto threadCount = static_cast<int>(pool.threads.size());
    waitForAllEvents(pool.doneEvents.data(), threadCount);
    for (Event* done : pool.doneEvents) {
        resetEvent(done);
    }
}

void stopWorkerPool(WorkerPool* pool) {
    if (pool != nullptr) {
        endPool(pool);
    }
}
