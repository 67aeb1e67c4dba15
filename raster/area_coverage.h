#pragma once

#include <cstdint>

#include "raster/stroke.h"

namespace strandel {

struct PlanePoint {
    double x;
    double y;
};

// The exact share of each pixel's square inside closed polygons, filled by the
// nonzero rule as SVG renderers fill a stroke's outline: every edge adds to the
// cells it crosses the signed area it sweeps, and a pixel's share is the sum of
// its row's changes up to it, as a magnitude of at most one. Where overlapping
// polygons cover a pixel in part, their shares add up to at most a whole pixel.

// Starts a new set of polygons on a picture of `height` rows.
void startCoverage(StrokeScratch& scratch, std::int32_t height);

// One edge of a polygon, in pixels (0 is the picture's left or top edge).
void addCoverageEdge(StrokeScratch& scratch, std::int32_t width, std::int32_t height,
                     PlanePoint from, PlanePoint to);

// Lists every pixel with a share of a 255th or more in `scratch.covered`.
void listCoverage(StrokeScratch& scratch, std::int32_t width);

}  // namespace strandel
