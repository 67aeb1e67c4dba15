#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "driver/search.h"

struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

// Memory from calloc: zero-filled, and a failure is a null pointer rather than a throw.
template <typename T>
using Buffer = std::unique_ptr<T[], FreeDeleter>;

template <typename T>
Buffer<T> allocateZeroed(std::size_t count) {
    return Buffer<T>(static_cast<T*>(std::calloc(count, sizeof(T))));
}

// Every buffer and record the search shares, allocated once before it starts.
struct SearchStorage {
    std::vector<Buffer<PackedColor>> canvasBuffers;
    std::vector<PackedColor*> canvases;
    std::vector<Curve> candidates;
    Event* doneEvents[kWorkerCount] = {};
    WorkerSlot slots[kWorkerCount];
    SearchContext context;
};

// The largest target whose search fits in `memoryBytes`: the target and each of
// the canvases take 4 bytes per pixel. Every canvas is filled at once, so a larger
// target could only end in a failed allocation or an exhausted machine.
std::int64_t largestSearchablePixelCount(std::uint64_t memoryBytes);

// Fills every canvas with `background` and the context with the target. False
// when the memory cannot be had.
bool prepareSearch(SearchStorage& storage, const PackedColor* target, std::int32_t width,
                   std::int32_t height, PackedColor background,
                   std::optional<std::uint32_t> fixedClock);

// Creates each worker's events and starts its thread. False when a thread could not start.
bool startWorkers(SearchStorage& storage);
