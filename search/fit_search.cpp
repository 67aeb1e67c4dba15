/*
 * Runs the fitting search on one shared picture: preparation fills the picture, its cache and the
 * tile sums, workers read these while each finds a candidate in its thread's scratch, and
 * committing a winner updates them. A commit must therefore wait until scoring is done.
 */
#include "search/fit_search.h"

#include <new>

#include "search/fit_candidates.h"

namespace strandel {

bool prepareSearchMethod(FitSearch& search, const SearchContext& context, PackedColor background) {
    const std::size_t pixelCount = static_cast<std::size_t>(context.width) * context.height;
    try {
        search.picture.assign(pixelCount, background);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The cache is built from the picture, which must already hold the background.
    if (!prepareFitCache(search.cache, context.target, search.picture.data(), context.width,
                         context.height)) {
        return false;
    }
    for (std::int32_t thread = 0; thread < context.threadCount; ++thread) {
        if (!prepareFitScratch(search.scratch[thread], context.width, context.height)) {
            return false;
        }
    }
    try {
        sumTileErrors(search.cache, search.tileErrorSums);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void scoreCandidates(FitSearch& search, const SearchContext& context, WorkerSlot& slot,
                     std::int32_t /*part*/, CanvasReport& report, std::int32_t thread) {
    const WorkerCanvases own = workerCanvases(context, slot);
    const FitCandidate found =
        findCandidate(search.cache, search.tileErrorSums, search.scratch[thread], slot.generator);
    // Stored before the test below, so the entry is filled even when the report names own.first
    // instead.
    context.candidates[own.drawFrom] = found.curve;
    // Canvas 0 carries the picture's own distance, so a curve must beat it strictly.
    if (own.drawFrom != own.first && found.change >= 0) {
        report.bestCanvas = own.first;
        report.bestDistance = static_cast<double>(search.cache.distance);
        return;
    }
    report.bestCanvas = own.drawFrom;
    // For a worker without canvas 0 the change may be zero or positive, and the distance reported
    // is then no better than the present one.
    report.bestDistance = static_cast<double>(search.cache.distance + found.change);
}

void commitWinner(FitSearch& search, const SearchContext& context, std::int32_t winner) {
    // Canvas 0 stands for the picture as it is, so the cache and sums stay valid.
    if (winner != 0) {
        commitFittedCurve(search.cache, search.picture.data(), context.candidates[winner]);
        sumTileErrors(search.cache, search.tileErrorSums);
    }
}

const PackedColor* committedPicture(const FitSearch& search) {
    return search.picture.data();
}

}  // namespace strandel
