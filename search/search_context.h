#pragma once

#include <algorithm>
#include <cstdint>

#include "search/generator.h"
#include "strandel/pixels.h"

namespace strandel {

constexpr std::int32_t kCanvasCount = 128;
constexpr std::int32_t kCanvasesPerWorker = 16;
constexpr std::int32_t kWorkerCount = kCanvasCount / kCanvasesPerWorker;
// Far above any distance a canvas can have.
constexpr double kFarDistance = 1e32;

// What every job reads while it runs; nobody writes it during an iteration
// except each job the candidates of its own canvases.
struct SearchContext {
    Curve* candidates = nullptr;  // the curve drawn on each canvas this iteration
    const PackedColor* target = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t canvasCount = kCanvasCount;
    std::int32_t canvasesPerWorker = kCanvasesPerWorker;
    std::int32_t threadCount = 1;  // that run the jobs; scratch is kept per thread
};

// One worker's own state: its index, and its generator as the iteration begins.
// Each on a cache line of its own, as a fitting worker draws from its generator
// in place while others do the same.
struct alignas(64) WorkerSlot {
    std::int32_t index = 0;
    Generator generator{0};
};

// What one job of an iteration reports: the lowest-numbered of its canvases with
// the smallest distance. Each on a cache line of its own, as different threads
// write them side by side.
struct alignas(64) CanvasReport {
    std::int32_t bestCanvas = 0;
    double bestDistance = kFarDistance;
};

// Canvases [first, end) of a worker; it draws from drawFrom on, so worker 0
// leaves canvas 0, the committed picture, alone.
struct WorkerCanvases {
    std::int32_t first;
    std::int32_t end;
    std::int32_t drawFrom;
};

inline WorkerCanvases workerCanvases(const SearchContext& context, const WorkerSlot& slot) {
    const std::int32_t first = context.canvasesPerWorker * slot.index;
    return {first, first + context.canvasesPerWorker, slot.index == 0 ? 1 : first};
}

// A search that draws a curve on each canvas scores a worker's canvases in parts
// of this many, each a job for whichever thread is free: a curve's cost grows with
// its length, which varies widely, and with whole workers as jobs the threads
// often waited for one another's last worker.
constexpr std::int32_t kCanvasesPerPart = 4;
constexpr std::int32_t kPartsPerWorker = kCanvasesPerWorker / kCanvasesPerPart;

inline WorkerCanvases partCanvases(const SearchContext& context, const WorkerSlot& slot,
                                   std::int32_t part) {
    const WorkerCanvases whole = workerCanvases(context, slot);
    const std::int32_t first = whole.first + part * kCanvasesPerPart;
    return {first, first + kCanvasesPerPart, std::max(first, whole.drawFrom)};
}

// The worker's generator as it reaches `canvas`, past the curves of the canvases
// it draws before it.
inline Generator generatorAtCanvas(const SearchContext& context, const WorkerSlot& slot,
                                   std::int32_t canvas) {
    return skipCurves(slot.generator, canvas - workerCanvases(context, slot).drawFrom);
}

// Moves each worker's generator past the curves of all its canvases, once an
// iteration's parts have drawn them.
inline void moveGeneratorsPastCanvases(const SearchContext& context, WorkerSlot* slots) {
    for (std::int32_t worker = 0; worker < kWorkerCount; ++worker) {
        slots[worker].generator =
            generatorAtCanvas(context, slots[worker], workerCanvases(context, slots[worker]).end);
    }
}

}  // namespace strandel
