#pragma once

#include <cstdint>
#include <optional>

#include "platform/events.h"
#include "raster/pixels.h"

constexpr std::int32_t kCanvasCount = 128;
constexpr std::int32_t kCanvasesPerWorker = 16;
constexpr std::int32_t kWorkerCount = kCanvasCount / kCanvasesPerWorker;
constexpr std::int32_t kDefaultIterations = 16384;
// Far above any distance a canvas can have.
constexpr double kFarDistance = 1e32;

// Shared by the main thread and all workers. Worker i alone touches canvases
// 16*i to 16*i+15 and their candidates while it runs; the main thread touches
// them only while every worker waits for its start event.
struct SearchContext {
    PackedColor** canvases = nullptr;  // kCanvasCount pictures; canvas 0 is never drawn on
    Curve* candidates = nullptr;       // the curve drawn on each canvas this iteration
    const PackedColor* target = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t canvasCount = kCanvasCount;
    std::int32_t canvasesPerWorker = kCanvasesPerWorker;
    Event** doneEvents = nullptr;  // manual-reset; set by each worker when its iteration is done
    // Seeds the generators as if the clock read this; the clock itself when empty.
    std::optional<std::uint32_t> fixedClock;
};

struct WorkerSlot {
    SearchContext* context = nullptr;
    Event* startEvent = nullptr;  // auto-reset; one set releases one iteration
    std::int32_t index = 0;
    std::int32_t bestCanvas = 0;
    double bestDistance = kFarDistance;
};
