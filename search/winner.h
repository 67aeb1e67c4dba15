#pragma once

#include <cstdint>

#include "search/search_context.h"

struct Winner {
    std::int32_t canvas = 0;
    double distance = kFarDistance;
};

// The lowest-numbered canvas among those with the smallest reported distance:
// a later slot wins only with a strictly smaller distance.
Winner selectWinner(const WorkerSlot* slots, std::int32_t slotCount);
