/*
 * Scores candidates against one committed picture without drawing them. Each worker records its
 * curves in the shared candidates and its best canvas in its slot; drawWinner later commits the
 * chosen curve, which changes the picture and the cache that the next scores start from.
 */
#include "driver/incremental_search.h"

#include "driver/generator.h"

namespace {

void scoreIncrementally(WorkerSlot& slot, Generator& generator) {
    const SearchContext& context = *slot.context;
    const DistanceCache& cache = *context.distanceCache;
    CurveScratch& scratch = context.scratch[slot.index];
    const WorkerCanvases own = workerCanvases(slot);
    // Canvas 0 carries the committed picture's own distance, so a curve must beat it strictly.
    double bound = kFarDistance;
    std::int32_t bestCanvas = own.first;
    if (own.drawFrom != own.first) {
        // With a committed distance of 500, a candidate at 500 loses and one at 499 wins. If none
        // wins, the slot reports its first canvas.
        bound = static_cast<double>(cache.distance);
    }
    for (std::int32_t c = own.drawFrom; c < own.end; ++c) {
        const Curve curve = randomCurve(generator, context.width, context.height);
        context.candidates[c] = curve;
        const double distance = static_cast<double>(
            cache.distance + curveDistanceChange(cache, context.committed, curve, scratch));
        if (distance < bound) {
            bound = distance;
            bestCanvas = c;
        }
    }
    slot.bestDistance = bound;
    slot.bestCanvas = bestCanvas;
}

void drawWinner(SearchContext& context, std::int32_t winner) {
    if (winner != 0) {
        commitCurve(*context.distanceCache, context.committed, context.candidates[winner]);
    }
}

// The winner's number is not needed, as there is only one picture.
const PackedColor* committedPicture(const SearchContext& context, std::int32_t) {
    return context.committed;
}

}  // namespace

const SearchMethod kIncrementalSearch = {scoreIncrementally, drawWinner, committedPicture};
