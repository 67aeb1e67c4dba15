#pragma once

#include <atomic>
#include <cstdint>

#include "driver/outputs.h"
#include "driver/search.h"

struct Winner {
    std::int32_t canvas = 0;
    double distance = kFarDistance;
};

// The lowest-numbered canvas among those with the smallest reported distance:
// a later slot wins only with a strictly smaller distance.
Winner selectWinner(const WorkerSlot* slots, std::int32_t slotCount);

// Runs `iterationCount` iterations of the workers, committing each winner and
// appending its curve unless it is canvas 0, the picture as it was. Serves a
// pending snapshot request at the end of an iteration. Returns the last winner's canvas.
std::int32_t runIterationLoop(SearchContext& context, WorkerSlot* slots,
                              std::int32_t iterationCount, Drawing& drawing,
                              std::atomic<bool>& snapshotRequested);
