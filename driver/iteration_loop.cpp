/*
 * Runs the search in rounds: start all workers, wait for all, pick the best slot, commit its
 * curve. The workers' slots are read only after the wait, and the commit falls between rounds,
 * when the workers have reported done.
 */
#include "driver/iteration_loop.h"

#include <cstdio>

Winner selectWinner(const WorkerSlot* slots, std::int32_t slotCount) {
    // Stays at canvas 0 when no slot reports less than kFarDistance.
    Winner winner;
    for (std::int32_t i = 0; i < slotCount; ++i) {
        if (slots[i].bestDistance < winner.distance) {
            winner = {slots[i].bestCanvas, slots[i].bestDistance};
        }
    }
    return winner;
}

namespace {

void runWorkers(SearchContext& context, WorkerSlot* slots) {
    for (std::int32_t i = 0; i < kWorkerCount; ++i) {
        setEvent(slots[i].startEvent);
    }
    waitForAllEvents(context.doneEvents, kWorkerCount);
    for (std::int32_t i = 0; i < kWorkerCount; ++i) {
        // Without the reset, the next round's wait would find the events still set and return
        // before the workers were done.
        resetEvent(context.doneEvents[i]);
    }
}

}  // namespace

std::int32_t runIterationLoop(SearchContext& context, WorkerSlot* slots,
                              std::int32_t iterationCount, Drawing& drawing,
                              std::atomic<bool>& snapshotRequested) {
    Winner winner;
    for (std::int32_t k = 1; k <= iterationCount; ++k) {
        runWorkers(context, slots);
        winner = selectWinner(slots, kWorkerCount);
        if (k % 2 == 1) {
            std::printf("%04X Distance: %f (%d)\n", static_cast<unsigned>(k), winner.distance,
                        winner.canvas);
        }
        // Committed before a snapshot is served, so that picture and curve list both include this
        // winner.
        context.method->commitWinner(context, winner.canvas);
        if (winner.canvas != 0) {
            drawing.acceptedCurves.push_back(context.candidates[winner.canvas]);
        }
        if (snapshotRequested.load()) {
            writeOutputs(context.method->committedPicture(context, winner.canvas), context.width,
                         context.height, drawing);
            snapshotRequested.store(false);
        }
    }
    return winner.canvas;
}
