#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pixel_arrays.h"
#include "raster/term_changes.h"
#include "strandel/pixels.h"

namespace strandel {

// Scoring keeps its per-pixel arrays in rows of this many pixels. A curve running
// down the picture reads the same columns of many rows; were the rows a multiple
// of 64 pixels long, those would fall into a handful of the processor's cache
// sets and evict one another.
std::int32_t scoringRowLength(std::int32_t width);

// The distance of a committed picture to the target, kept per interior pixel so
// that the distance of the picture with one more curve on it costs work in
// proportion to the curve's length, not to the picture's size. The results are
// exactly canvasDistance's: the distance is a sum of independent whole-number
// terms, and a curve changes only the terms whose five-point stencil it touches.
struct DistanceCache {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;            // scoringRowLength(width)
    PixelArray<PackedColor> committed;  // the committed picture, in scoring rows
    PixelArray<CachedPixel> pixels;     // zero on the border
    std::int64_t distance = 0;          // the committed picture's distance
};

// A curve's pixels and the interior pixels whose stencil they touch. One per thread.
struct CurveScratch {
    // Per pixel in scoring rows, with a margin row above and below the picture:
    // whether it is on the curve, and whether its centre is listed.
    PixelArray<std::uint8_t> marks;
    std::unique_ptr<CentreBlock[]> blocks;  // room for the most a curve can list
    // The centres' differences, for the vector forms of the term sums.
    std::unique_ptr<std::int32_t[]> gathered;
};

// Fills the cache, with its own copy of `committed`, against `target`. False when
// the memory cannot be had.
bool prepareDistanceCache(DistanceCache& cache, const PackedColor* target,
                          const PackedColor* committed, std::int32_t width, std::int32_t height);

bool prepareCurveScratch(CurveScratch& scratch, std::int32_t width, std::int32_t height);

// How much drawing `curve` on the committed picture would change its distance to
// the target. Only a change below `limit` is exact: scoring may stop once the
// change cannot fall below it, and return any value from it up.
std::int64_t curveDistanceChange(const DistanceCache& cache, const Curve& curve,
                                 CurveScratch& scratch, std::int64_t limit = kNoLimit);

// Draws `curve` on `committed`, the picture the cache was prepared with, and on
// the cache's copy, and brings the cache up to date with it, listing the curve's
// blocks in `scratch` as scoring does.
void commitCurve(DistanceCache& cache, PackedColor* committed, const Curve& curve,
                 CurveScratch& scratch);

}  // namespace strandel
