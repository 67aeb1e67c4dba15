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
// pixels it crosses the signed area it sweeps, and a pixel's share is the sum of
// its row's changes up to it, as a magnitude of at most one. Where overlapping
// polygons cover a pixel in part, their shares add up, to at most a whole pixel.

// Starts a new set of polygons.
void startCoverage(StrokeScratch& scratch);

// One edge of a polygon, in pixels (0 is the picture's left or top edge).
void addCoverageEdge(StrokeScratch& scratch, PlanePoint from, PlanePoint to);

// Lists every pixel of a picture of width x height with a share of a 255th or
// more in `scratch.covered`, row by row from the top, each row from the left.
void listCoverage(StrokeScratch& scratch, std::int32_t width, std::int32_t height);

}  // namespace strandel
