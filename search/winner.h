#pragma once

#include <cstdint>

#include "search/search_context.h"

namespace strandel {

struct Winner {
    std::int32_t canvas = 0;
    double distance = kFarDistance;
};

// The lowest-numbered canvas among those with the smallest reported distance,
// from reports in the order of their canvases: a later report wins only with a
// strictly smaller distance.
Winner selectWinner(const CanvasReport* reports, std::int32_t reportCount);

}  // namespace strandel
