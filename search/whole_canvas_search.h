#pragma once

#include <memory>
#include <vector>

#include "search/search_context.h"

namespace strandel {

// The straightforward search: every candidate drawn on a whole canvas of its own
// and scored over the whole picture, the winner copied over all other canvases.
// Kept as the reference the incremental search is measured and checked against.
struct WholeCanvasSearch {
    std::vector<std::unique_ptr<PackedColor[]>> canvases;  // kCanvasCount; canvas 0 never drawn on
};

// Every canvas flat in `background`. False when the memory cannot be had.
bool prepareSearchMethod(WholeCanvasSearch& search, const SearchContext& context,
                         PackedColor background);

constexpr std::int32_t partsPerWorker(const WholeCanvasSearch&) {
    return kPartsPerWorker;
}

// One part of a worker's iteration: draws the part's candidate curves on their
// canvases, records them and reports its lowest-numbered canvas with the smallest
// distance.
void scoreCandidates(WholeCanvasSearch& search, const SearchContext& context,
                     const WorkerSlot& slot, std::int32_t part, CanvasReport& report,
                     std::int32_t thread);

// Once every part has run: each worker's generator moves past its curves.
inline void finishIteration(WholeCanvasSearch&, const SearchContext& context, WorkerSlot* slots) {
    moveGeneratorsPastCanvases(context, slots);
}

void commitWinner(WholeCanvasSearch& search, const SearchContext& context, std::int32_t winner);

const PackedColor* committedPicture(const WholeCanvasSearch& search);

// Bytes per target pixel the method holds.
constexpr std::int64_t kWholeCanvasBytesPerPixel = kCanvasCount * sizeof(PackedColor);

}  // namespace strandel
