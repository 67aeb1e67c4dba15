#include "search/worker_pool.h"

#include <atomic>
#include <chrono>
#include <new>
#include <vector>

#include "platform/threads.h"
#include "platform/word_wait.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace strandel {

namespace {

struct Helper {
    WorkerPool* pool = nullptr;
    std::int32_t thread = 0;
    Thread* running = nullptr;
};

}  // namespace

struct WorkerPool {
    std::int32_t jobCount = 0;
    WorkerJob job = nullptr;
    void* context = nullptr;
    std::vector<Helper> helpers;
    // Waiting that only burns time other threads need: more threads than processors.
    bool sleepAtOnce = false;
    // Bumped by the caller to start a round; helpers wait on it.
    alignas(64) std::atomic<std::uint32_t> round{0};
    std::atomic<std::uint32_t> sleepingHelpers{0};
    std::atomic<bool> stopping{false};
    // The next job of the round; whichever thread comes first runs it.
    alignas(64) std::atomic<std::int32_t> nextJob{0};
    // Jobs of the round not yet finished; the caller waits on it.
    alignas(64) std::atomic<std::uint32_t> unfinished{0};
    std::atomic<bool> callerSleeping{false};
};

namespace {

// How long a thread keeps checking before it sleeps. A round hands over within
// microseconds, while a processor that has gone idle takes tens of them to wake
// again, most of all in a virtual machine.
constexpr std::chrono::microseconds kSpinTime{100};

template <typename Done>
bool spinUntil(const WorkerPool& pool, Done&& done) {
    if (pool.sleepAtOnce) {
        return done();
    }
    const auto end = std::chrono::steady_clock::now() + kSpinTime;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done()) {
                return true;
            }
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        }
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
    }
}

// Runs jobs of the round until none is left to take; returns how many.
std::int32_t runJobsLeft(WorkerPool& pool, std::int32_t thread) {
    std::int32_t ran = 0;
    for (;;) {
        // Taking a job of a new round sees everything written before it began.
        const std::int32_t job = pool.nextJob.fetch_add(1, std::memory_order_acq_rel);
        if (job >= pool.jobCount) {
            return ran;
        }
        pool.job(pool.context, job, thread);
        ++ran;
        if (pool.unfinished.fetch_sub(1) == 1 && pool.callerSleeping.load()) {
            wakeWordWaiters(pool.unfinished);
        }
    }
}

// The round after `seen`, once it has begun. A helper that found nothing to do
// last round was late for it, so the processors are busy: it sleeps at once.
std::uint32_t waitForRoundAfter(WorkerPool& pool, std::uint32_t seen, bool spin) {
    const auto begun = [&] { return pool.round.load(std::memory_order_acquire) != seen; };
    if (spin && spinUntil(pool, begun)) {
        return pool.round.load(std::memory_order_acquire);
    }
    // Either the caller sees this helper asleep and wakes it, or the helper sees the new round.
    pool.sleepingHelpers.fetch_add(1);
    std::uint32_t now;
    while ((now = pool.round.load()) == seen) {
        waitWhileWordIs(pool.round, seen);
    }
    pool.sleepingHelpers.fetch_sub(1, std::memory_order_relaxed);
    return now;
}

void helperMain(void* parameter) {
    const Helper& self = *static_cast<const Helper*>(parameter);
    WorkerPool& pool = *self.pool;
    std::uint32_t seen = 0;
    bool foundWork = true;
    for (;;) {
        seen = waitForRoundAfter(pool, seen, foundWork);
        if (pool.stopping.load()) {
            return;
        }
        foundWork = runJobsLeft(pool, self.thread) > 0;
    }
}

void beginRound(WorkerPool& pool) {
    pool.round.fetch_add(1);
    if (pool.sleepingHelpers.load() != 0) {
        wakeWordWaiters(pool.round);
    }
}

void waitUntilFinished(WorkerPool& pool) {
    const auto finished = [&] { return pool.unfinished.load(std::memory_order_acquire) == 0; };
    if (spinUntil(pool, finished)) {
        return;
    }
    // Either the last helper to finish sees the caller asleep, or the caller sees it finished.
    pool.callerSleeping.store(true);
    std::uint32_t left;
    while ((left = pool.unfinished.load()) != 0) {
        waitWhileWordIs(pool.unfinished, left);
    }
    pool.callerSleeping.store(false, std::memory_order_relaxed);
}

// Joins the helpers that run and frees the pool.
void endPool(WorkerPool* pool) {
    pool->stopping.store(true);
    beginRound(*pool);
    for (const Helper& helper : pool->helpers) {
        if (helper.running != nullptr) {
            joinThread(helper.running);
        }
    }
    delete pool;
}

}  // namespace

WorkerPool* startWorkerPool(std::int32_t threadCount, std::int32_t jobCount, WorkerJob job,
                            void* context) {
    auto* pool = new (std::nothrow) WorkerPool;
    if (pool == nullptr) {
        return nullptr;
    }
    pool->jobCount = jobCount;
    pool->job = job;
    pool->context = context;
    pool->sleepAtOnce = threadCount > usableProcessorCount();
    try {
        pool->helpers.resize(static_cast<std::size_t>(threadCount > 1 ? threadCount - 1 : 0));
    } catch (const std::bad_alloc&) {
        delete pool;
        return nullptr;
    }
    // Each helper's record stays where it is while the helper runs.
    for (std::size_t h = 0; h < pool->helpers.size(); ++h) {
        Helper& helper = pool->helpers[h];
        helper.pool = pool;
        helper.thread = static_cast<std::int32_t>(h + 1);
        helper.running = startThread(helperMain, &helper);
        if (helper.running == nullptr) {
            endPool(pool);
            return nullptr;
        }
    }
    return pool;
}

void runRound(WorkerPool& pool) {
    if (pool.helpers.empty()) {
        for (std::int32_t job = 0; job < pool.jobCount; ++job) {
            pool.job(pool.context, job, 0);
        }
        return;
    }
    pool.unfinished.store(static_cast<std::uint32_t>(pool.jobCount), std::memory_order_relaxed);
    pool.nextJob.store(0, std::memory_order_release);
    beginRound(pool);
    runJobsLeft(pool, 0);
    waitUntilFinished(pool);
}

void stopWorkerPool(WorkerPool* pool) {
    if (pool != nullptr) {
        endPool(pool);
    }
}

}  // namespace strandel
