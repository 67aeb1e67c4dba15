#pragma once

#include <memory>
#include <vector>

#include "search/search_context.h"

// The straightforward search: every candidate drawn on a whole canvas of its own
// and scored over the whole picture, the winner copied over all other canvases.
// Kept as the reference the incremental search is measured and checked against.
struct WholeCanvasSearch {
    std::vector<std::unique_ptr<PackedColor[]>> canvases;  // kCanvasCount; canvas 0 never drawn on
};

// Every canvas flat in `background`. False when the memory cannot be had.
bool prepareSearchMethod(WholeCanvasSearch& search, const SearchContext& context,
                         PackedColor background);

void scoreCandidates(WholeCanvasSearch& search, const SearchContext& context, WorkerSlot& slot,
                     std::int32_t thread);

void commitWinner(WholeCanvasSearch& search, const SearchContext& context, std::int32_t winner);

const PackedColor* committedPicture(const WholeCanvasSearch& search);

// Bytes per target pixel the method holds.
constexpr std::int64_t kWholeCanvasBytesPerPixel = kCanvasCount * sizeof(PackedColor);
