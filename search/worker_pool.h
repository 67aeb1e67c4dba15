#pragma once

#include <cstdint>

// Runs the search's workers, each once per round, on a fixed set of threads that
// the pool starts and joins: thread t runs workers t, t + threadCount, ... in
// turn. With one thread the workers run in turn on the caller's thread, and no
// thread or event is made.
struct WorkerPool;

using WorkerJob = void (*)(void* context, std::int32_t worker);

// Null when a thread could not be started; then none is left running.
WorkerPool* startWorkerPool(std::int32_t threadCount, std::int32_t workerCount, WorkerJob job,
                            void* context);

// One round: every worker's job once. Whatever the caller wrote before is seen
// by the jobs, and whatever the jobs wrote is seen by the caller afterwards.
void runWorkers(WorkerPool& pool);

// Ends and joins the threads and frees the pool.
void stopWorkerPool(WorkerPool* pool);
