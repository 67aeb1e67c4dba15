#pragma once

#include <cstdint>

#include "raster/pixels.h"
#include "search/generator.h"

constexpr std::int32_t kCanvasCount = 128;
constexpr std::int32_t kCanvasesPerWorker = 16;
constexpr std::int32_t kWorkerCount = kCanvasCount / kCanvasesPerWorker;
// Far above any distance a canvas can have.
constexpr double kFarDistance = 1e32;

// What every worker reads while it runs; nobody writes it during an iteration
// except each worker its own candidates.
struct SearchContext {
    Curve* candidates = nullptr;  // the curve drawn on each canvas this iteration
    const PackedColor* target = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t canvasCount = kCanvasCount;
    std::int32_t canvasesPerWorker = kCanvasesPerWorker;
    std::int32_t threadCount = 1;  // that run the workers; scratch is kept per thread
};

// One worker's own state. Only that worker writes it while the workers run; the
// iteration reads the results once all have finished. Each on a cache line of its
// own, as different threads write them side by side.
struct alignas(64) WorkerSlot {
    std::int32_t index = 0;
    Generator generator{0};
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
