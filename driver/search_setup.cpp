/*
 * Allocates the search's shared memory and starts its worker threads. prepareSearch builds the
 * pictures its method needs, then points the shared context at them; startWorkers comes after it
 * and gives each thread a slot leading to that context. The context holds raw pointers into the
 * storage, so the storage must not move, nor its vectors reallocate, from then on.
 */
#include "driver/search_setup.h"

#include <algorithm>
#include <new>

#include "driver/incremental_search.h"
#include "driver/worker.h"
#include "platform/threads.h"

// Counts the incremental search's buffers. With 128 / 16 = 8 workers, the marks take 8 bytes per
// pixel; the division rounds down to stay within the given memory.
std::int64_t largestSearchablePixelCount(std::uint64_t memoryBytes) {
    // The target and committed pictures, the target's means and the terms, and a
    // mark per worker.
    constexpr std::uint64_t kBytesPerPixel =
        3 * sizeof(PackedColor) + sizeof(std::int32_t) + kWorkerCount * sizeof(std::uint8_t);
    return static_cast<std::int64_t>(memoryBytes / kBytesPerPixel);
}

namespace {

bool prepareWholeCanvases(SearchStorage& storage, const SearchStart& start) {
    const std::size_t pixelCount = static_cast<std::size_t>(start.width) * start.height;
    for (std::int32_t c = 0; c < kCanvasCount; ++c) {
        Buffer<PackedColor> canvas = allocateZeroed<PackedColor>(pixelCount);
        if (canvas == nullptr) {
            return false;
        }
        std::fill_n(canvas.get(), pixelCount, start.background);
        // The raw pointer is taken before the move, which leaves `canvas` null. The pixels
        // themselves stay where they are.
        storage.canvases.push_back(canvas.get());
        storage.canvasBuffers.push_back(std::move(canvas));
    }
    // Taken only after the loop, since push_back may reallocate the pointer array.
    storage.context.canvases = storage.canvases.data();
    return true;
}

bool prepareCommittedPicture(SearchStorage& storage, const SearchStart& start) {
    const std::size_t pixelCount = static_cast<std::size_t>(start.width) * start.height;
    try {
        storage.committed.assign(pixelCount + kScoringSlack, start.background);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The cache is given the committed picture, so the background must already be filled in.
    if (!prepareDistanceCache(storage.distanceCache, start.target, storage.committed.data(),
                              start.width, start.height)) {
        return false;
    }
    for (CurveScratch& scratch : storage.scratch) {
        if (!prepareCurveScratch(scratch, start.width, start.height)) {
            return false;
        }
    }
    storage.context.committed = storage.committed.data();
    storage.context.distanceCache = &storage.distanceCache;
    storage.context.scratch = storage.scratch;
    return true;
}

}  // namespace

bool prepareSearch(SearchStorage& storage, const SearchMethod& method, const SearchStart& start) {
    // The method is recognised by its address: a copy of kIncrementalSearch would get whole
    // canvases instead.
    const bool prepared = &method == &kIncrementalSearch ? prepareCommittedPicture(storage, start)
                                                         : prepareWholeCanvases(storage, start);
    if (!prepared) {
        return false;
    }
    storage.candidates.assign(kCanvasCount, Curve{});
    SearchContext& context = storage.context;
    context.method = &method;
    context.candidates = storage.candidates.data();
    context.target = start.target;
    context.width = start.width;
    context.height = start.height;
    context.canvasCount = kCanvasCount;
    context.canvasesPerWorker = kCanvasesPerWorker;
    context.doneEvents = storage.doneEvents;
    context.fixedClock = start.fixedClock;
    return true;
}

bool startWorkers(SearchStorage& storage) {
    for (std::int32_t i = 0; i < kWorkerCount; ++i) {
        WorkerSlot& slot = storage.slots[i];
        // The slot is filled before its thread starts, because the thread receives its address.
        slot.context = &storage.context;
        slot.startEvent = createEvent(false);
        slot.index = i;
        slot.bestCanvas = 0;
        slot.bestDistance = kFarDistance;
        // The done event is not read before the first start signal, which comes
        // only after every worker and event exists.
        if (!startThread(workerMain, &slot)) {
            // Workers started earlier still hold pointers into the storage, so it must be kept
            // after a failure too.
            return false;
        }
        storage.doneEvents[i] = createEvent(true);
    }
    return true;
}
