#pragma once

#include <vector>

#include "raster/color_fit.h"
#include "search/search_context.h"

namespace strandel {

// The fitting search: each worker proposes a few curves where the picture is
// still far from the target, each in the colour that fits the pixels it covers
// best, refines the best of them by moving its points, and offers it. Scored by
// the squared colour error of every pixel instead of the blurred distance.
struct FitSearch {
    std::vector<PackedColor> picture;
    FitCache cache;
    FitScratch scratch[kWorkerCount];         // one per thread that runs workers
    std::vector<std::int64_t> tileErrorSums;  // running sums, as of the iteration's start
};

// The picture flat in `background`. False when the memory cannot be had.
bool prepareSearchMethod(FitSearch& search, const SearchContext& context, PackedColor background);

// A worker finds one candidate, drawing as many times as its search takes: the
// worker's iteration is one job.
constexpr std::int32_t partsPerWorker(const FitSearch&) {
    return 1;
}

// One worker's iteration: finds its candidate, records it on the worker's first
// drawn canvas, and reports it, or canvas 0 when worker 0's does not help. Moves
// the worker's generator past its draws.
void scoreCandidates(FitSearch& search, const SearchContext& context, WorkerSlot& slot,
                     std::int32_t part, CanvasReport& report, std::int32_t thread);

// Each worker has moved its own generator.
inline void finishIteration(FitSearch&, const SearchContext&, WorkerSlot*) {}

void commitWinner(FitSearch& search, const SearchContext& context, std::int32_t winner);

const PackedColor* committedPicture(const FitSearch& search);

// Bytes per target pixel the method holds at most: the picture, each pixel's
// error and a mark per thread.
constexpr std::int64_t kFitBytesPerPixel =
    sizeof(PackedColor) + sizeof(std::int32_t) + kWorkerCount * sizeof(std::uint32_t);

}  // namespace strandel
