#pragma once

#include <vector>

#include "raster/curve_scoring.h"
#include "search/search_context.h"

namespace strandel {

// The search as the program runs it: one committed picture, and each candidate
// scored by the change its curve makes to the distance, in time proportional to
// the curve's length. Winners, distances and pictures are those of the
// whole-canvas search.
struct IncrementalSearch {
    PixelArray<PackedColor> committed;
    DistanceCache distanceCache;
    CurveScratch scratch[kWorkerCount];  // one per thread that runs jobs
};

// The committed picture flat in `background`. False when the memory cannot be had.
bool prepareSearchMethod(IncrementalSearch& search, const SearchContext& context,
                         PackedColor background);

constexpr std::int32_t partsPerWorker(const IncrementalSearch&) {
    return kPartsPerWorker;
}

// One part of a worker's iteration: draws the part's candidate curves, records
// them and reports its lowest-numbered canvas with the smallest distance.
void scoreCandidates(IncrementalSearch& search, const SearchContext& context,
                     const WorkerSlot& slot, std::int32_t part, CanvasReport& report,
                     std::int32_t thread);

// Once every part has run: each worker's generator moves past its curves.
inline void finishIteration(IncrementalSearch&, const SearchContext& context, WorkerSlot* slots) {
    moveGeneratorsPastCanvases(context, slots);
}

// Makes the winner the committed picture; runs while every worker waits.
void commitWinner(IncrementalSearch& search, const SearchContext& context, std::int32_t winner);

const PackedColor* committedPicture(const IncrementalSearch& search);

// Bytes per target pixel the method holds at most: the committed picture and the
// scoring's copy of it, the target's means, the terms, and a mark per thread. (The
// scoring rows of a picture whose width is a multiple of 64 hold 16 pixels more,
// at most a quarter more for the narrowest and a few hundredths from 1024 on.)
constexpr std::int64_t kIncrementalBytesPerPixel =
    4 * sizeof(std::int32_t) + kWorkerCount * sizeof(std::uint8_t);

}  // namespace strandel
