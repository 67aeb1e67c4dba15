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
// The workers are never stopped, so it must outlive them: it is never destroyed
// once they have started.
struct SearchStorage {
    std::vector<Buffer<PackedColor>> canvasBuffers;
    std::vector<PackedColor*> canvases;
    std::vector<PackedColor> committed;
    DistanceCache distanceCache;
    CurveScratch scratch[kWorkerCount];
    std::vector<Curve> candidates;
    Event* doneEvents[kWorkerCount] = {};
    WorkerSlot slots[kWorkerCount];
    SearchContext context;
};

// The largest target whose search fits in `memoryBytes`: the target, the
// committed picture, the cached stencil state and each worker's curve marks are
// all allocated and filled before the search starts, so a larger target could
// only end in a failed allocation or an exhausted machine.
std::int64_t largestSearchablePixelCount(std::uint64_t memoryBytes);

// The target and the starting picture, flat in its background colour.
struct SearchStart {
    const PackedColor* target = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    PackedColor background = 0;
    std::optional<std::uint32_t> fixedClock;
};

// Sets up `method` (the incremental or the whole-canvas search) for `start`.
// False when the memory cannot be had.
bool prepareSearch(SearchStorage& storage, const SearchMethod& method, const SearchStart& start);

// Creates each worker's events and starts its thread. False when a thread could not start.
bool startWorkers(SearchStorage& storage);
