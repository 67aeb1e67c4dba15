#pragma once

#include <cstdint>
#include <optional>

#include "platform/events.h"
#include "raster/curve_scoring.h"
#include "raster/pixels.h"

constexpr std::int32_t kCanvasCount = 128;
constexpr std::int32_t kCanvasesPerWorker = 16;
constexpr std::int32_t kWorkerCount = kCanvasCount / kCanvasesPerWorker;
constexpr std::int32_t kDefaultIterations = 16384;
// Far above any distance a canvas can have.
constexpr double kFarDistance = 1e32;

struct Generator;
struct SearchContext;
struct WorkerSlot;

// How candidates are scored and the winner committed. Both ways give the same
// winners, distances and pictures; they differ only in time and memory.
struct SearchMethod {
    // One worker's iteration: draws its candidate curves, records them and reports
    // its lowest-numbered canvas with the smallest distance in the slot.
    void (*scoreCandidates)(WorkerSlot& slot, Generator& generator);
    // Makes the winner the committed picture; runs while every worker waits.
    void (*commitWinner)(SearchContext& context, std::int32_t winner);
    const PackedColor* (*committedPicture)(const SearchContext& context, std::int32_t winner);
};

// Shared by the main thread and all workers. Worker i alone touches canvases
// 16*i to 16*i+15, their candidates and its own scratch while it runs; the main
// thread touches them only while every worker waits for its start event.
struct SearchContext {
    const SearchMethod* method = nullptr;
    // Whole-canvas search: kCanvasCount pictures; canvas 0 is never drawn on.
    PackedColor** canvases = nullptr;
    // Incremental search: the committed picture, its distance per pixel, and one
    // scratch per worker. Canvas c is the committed picture with candidate c on it.
    PackedColor* committed = nullptr;
    DistanceCache* distanceCache = nullptr;
    CurveScratch* scratch = nullptr;
    Curve* candidates = nullptr;  // the curve drawn on each canvas this iteration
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

// Canvases [first, end) of a worker; it draws from drawFrom on, so worker 0
// leaves canvas 0, the committed picture, alone.
struct WorkerCanvases {
    std::int32_t first;
    std::int32_t end;
    std::int32_t drawFrom;
};

inline WorkerCanvases workerCanvases(const WorkerSlot& slot) {
    const std::int32_t first = slot.context->canvasesPerWorker * slot.index;
    return {first, first + slot.context->canvasesPerWorker, slot.index == 0 ? 1 : first};
}
