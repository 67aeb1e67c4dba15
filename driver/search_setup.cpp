#include "driver/search_setup.h"

#include <algorithm>

#include "driver/worker.h"
#include "platform/threads.h"

std::int64_t largestSearchablePixelCount(std::uint64_t memoryBytes) {
    constexpr std::uint64_t kBytesPerPixel = (kCanvasCount + 1) * sizeof(PackedColor);
    return static_cast<std::int64_t>(memoryBytes / kBytesPerPixel);
}

bool prepareSearch(SearchStorage& storage, const PackedColor* target, std::int32_t width,
                   std::int32_t height, PackedColor background,
                   std::optional<std::uint32_t> fixedClock) {
    const std::size_t pixelCount = static_cast<std::size_t>(width) * height;
    storage.canvasBuffers.clear();
    storage.canvases.clear();
    for (std::int32_t c = 0; c < kCanvasCount; ++c) {
        Buffer<PackedColor> canvas = allocateZeroed<PackedColor>(pixelCount);
        if (canvas == nullptr) {
            return false;
        }
        std::fill_n(canvas.get(), pixelCount, background);
        storage.canvases.push_back(canvas.get());
        storage.canvasBuffers.push_back(std::move(canvas));
    }
    storage.candidates.assign(kCanvasCount, Curve{});
    SearchContext& context = storage.context;
    context.canvases = storage.canvases.data();
    context.candidates = storage.candidates.data();
    context.target = target;
    context.width = width;
    context.height = height;
    context.canvasCount = kCanvasCount;
    context.canvasesPerWorker = kCanvasesPerWorker;
    context.doneEvents = storage.doneEvents;
    context.fixedClock = fixedClock;
    return true;
}

bool startWorkers(SearchStorage& storage) {
    for (std::int32_t i = 0; i < kWorkerCount; ++i) {
        WorkerSlot& slot = storage.slots[i];
        slot.context = &storage.context;
        slot.startEvent = createEvent(false);
        slot.index = i;
        slot.bestCanvas = 0;
        slot.bestDistance = kFarDistance;
        // The done event is not read before the first start signal, which comes
        // only after every worker and event exists.
        if (!startThread(workerMain, &slot)) {
            return false;
        }
        storage.doneEvents[i] = createEvent(true);
    }
    return true;
}
