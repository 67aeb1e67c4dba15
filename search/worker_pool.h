#pragma once

#include <cstdint>

namespace strandel {

// Runs the search's jobs, each once per round, on the caller's thread and
// threadCount - 1 helper threads that the pool starts and joins. Each thread takes
// the next job not yet taken until none is left, so a thread the system keeps
// waiting leaves its share to the others. With one thread no helper is started.
struct WorkerPool;

// `thread` is 0 for the caller's thread and 1 to threadCount - 1 for the helpers:
// no two jobs of one thread run at once, so per-thread scratch is safe to share.
using WorkerJob = void (*)(void* context, std::int32_t job, std::int32_t thread);

// Null when a thread could not be started; then none is left running.
WorkerPool* startWorkerPool(std::int32_t threadCount, std::int32_t jobCount, WorkerJob job,
                            void* context);

// One round: every job once. Whatever the caller wrote before is seen by the
// jobs, and whatever the jobs wrote is seen by the caller afterwards.
void runRound(WorkerPool& pool);

// Ends and joins the threads and frees the pool.
void stopWorkerPool(WorkerPool* pool);

}  // namespace strandel
