/*
 * Reduces the reports to one winner in a single pass, keeping canvas 0 when none is below
 * kFarDistance.
 */
#include "search/winner.h"

namespace strandel {

Winner selectWinner(const CanvasReport* reports, std::int32_t reportCount) {
    Winner winner;
    for (std::int32_t i = 0; i < reportCount; ++i) {
        if (reports[i].bestDistance < winner.distance) {
            winner = {reports[i].bestCanvas, reports[i].bestDistance};
        }
    }
    return winner;
}

}  // namespace strandel
