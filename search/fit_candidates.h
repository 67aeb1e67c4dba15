#pragma once

#include <cstdint>
#include <vector>

#include "raster/color_fit.h"
#include "search/generator.h"

namespace strandel {

// A curve in its fitted colour and the change it makes to the distance.
struct FitCandidate {
    Curve curve{};
    std::int64_t change = 0;
};

// Running sums of the tile errors, so that a tile can be drawn with a chance in
// proportion to its error.
void sumTileErrors(const FitCache& cache, std::vector<std::int64_t>& runningSums);

// A curve whose start lies in a tile drawn in proportion to its error, and whose
// other points lie within a sixteenth of the picture's longer side of it. Its
// colour is left 0.
Curve proposeCurve(const FitCache& cache, const std::vector<std::int64_t>& runningSums,
                   Generator& generator);

// One try at a better candidate: moves one point of the curve by up to a few
// pixels, refits the colour and takes the move when it lowers the change.
// Returns whether it took the move.
bool tryMovingAPoint(const FitCache& cache, FitCandidate& candidate, FitScratch& scratch,
                     Generator& generator);

// The best of a few proposed curves, refined by moving its points while the moves
// keep improving it.
FitCandidate findCandidate(const FitCache& cache, const std::vector<std::int64_t>& runningSums,
                           FitScratch& scratch, Generator& generator);

}  // namespace strandel
