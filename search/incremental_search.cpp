#include "search/incremental_search.h"

#include <new>

namespace strandel {

bool prepareSearchMethod(IncrementalSearch& search, const SearchContext& context,
                         PackedColor background) {
    const std::size_t pixelCount = static_cast<std::size_t>(context.width) * context.height;
    try {
        search.committed.assign(pixelCount, background);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!prepareDistanceCache(search.distanceCache, context.target, search.committed.data(),
                              context.width, context.height)) {
        return false;
    }
    for (std::int32_t thread = 0; thread < context.threadCount; ++thread) {
        if (!prepareCurveScratch(search.scratch[thread], context.width, context.height)) {
            return false;
        }
    }
    return true;
}

void scoreCandidates(IncrementalSearch& search, const SearchContext& context,
                     const WorkerSlot& slot, std::int32_t part, CanvasReport& report,
                     std::int32_t thread) {
    const DistanceCache& cache = search.distanceCache;
    CurveScratch& scratch = search.scratch[thread];
    const WorkerCanvases own = partCanvases(context, slot, part);
    Generator generator = generatorAtCanvas(context, slot, own.drawFrom);
    // Only a curve that brings the picture strictly closer can win, as canvas 0, the
    // committed picture, comes first and wins ties. So each candidate need only be
    // scored against the best change so far, starting from none, and a part none
    // of whose curves helps reports the far distance.
    std::int64_t bestChange = 0;
    std::int32_t bestCanvas = own.first;
    for (std::int32_t c = own.drawFrom; c < own.end; ++c) {
        const Curve curve = randomCurve(generator, context.width, context.height);
        context.candidates[c] = curve;
        const std::int64_t change = curveDistanceChange(cache, curve, scratch, bestChange);
        if (change < bestChange) {
            bestChange = change;
            bestCanvas = c;
        }
    }
    const bool reportsCommitted = own.drawFrom != own.first;
    report.bestDistance = bestChange < 0 || reportsCommitted
                              ? static_cast<double>(cache.distance + bestChange)
                              : kFarDistance;
    report.bestCanvas = bestCanvas;
}

void commitWinner(IncrementalSearch& search, const SearchContext& context, std::int32_t winner) {
    if (winner != 0) {
        // The workers are done: the caller's thread's scratch is free.
        commitCurve(search.distanceCache, search.committed.data(), context.candidates[winner],
                    search.scratch[0]);
    }
}

const PackedColor* committedPicture(const IncrementalSearch& search) {
    return search.committed.data();
}

}  // namespace strandel
