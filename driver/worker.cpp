#include "driver/worker.h"

#include <ctime>

#include "raster/canvas_distance.h"
#include "raster/draw_curve.h"

void runWorkerIteration(WorkerSlot& slot, Generator& generator) {
    const SearchContext& context = *slot.context;
    const std::int32_t first = context.canvasesPerWorker * slot.index;
    const std::int32_t end = first + context.canvasesPerWorker;
    const std::int32_t drawFrom = slot.index == 0 ? 1 : first;
    for (std::int32_t c = drawFrom; c < end; ++c) {
        const Curve curve = randomCurve(generator, context.width, context.height);
        drawCurve(context.canvases[c], context.width, context.height, curve.startX, curve.startY,
                  curve.endX, curve.endY, curve.ctrlX, curve.ctrlY, curve.color);
        context.candidates[c] = curve;
    }
    // Canvas 0 is the committed picture: a drawn canvas must beat it strictly.
    double bound = kFarDistance;
    std::int32_t bestCanvas = first;
    for (std::int32_t c = first; c < end; ++c) {
        const double distance = canvasDistance(context.target, context.canvases[c], context.width,
                                               context.height, bound);
        if (distance < bound) {
            bound = distance;
            bestCanvas = c;
        }
    }
    slot.bestDistance = bound;
    slot.bestCanvas = bestCanvas;
}

void workerMain(void* parameter) {
    WorkerSlot& slot = *static_cast<WorkerSlot*>(parameter);
    const SearchContext& context = *slot.context;
    const std::uint32_t clockSeconds = context.fixedClock.has_value()
                                           ? *context.fixedClock
                                           : static_cast<std::uint32_t>(std::time(nullptr));
    Generator generator = seedGenerator(slot.index, clockSeconds);
    for (;;) {
        waitForEvent(slot.startEvent);
        runWorkerIteration(slot, generator);
        setEvent(context.doneEvents[slot.index]);
    }
}
