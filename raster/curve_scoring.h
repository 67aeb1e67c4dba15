#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pixel_arrays.h"
#include "raster/pixels.h"
#include "raster/term_changes.h"

// The distance of a committed picture to the target, kept per interior pixel so
// that the distance of the picture with one more curve on it costs work in
// proportion to the curve's length, not to the picture's size. The results are
// exactly canvasDistance's: the distance is a sum of independent whole-number
// terms, and a curve changes only the terms whose five-point stencil it touches.
struct DistanceCache {
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelArray<CachedPixel> pixels;  // zero on the border
    std::int64_t distance = 0;       // the committed picture's distance
};

// A curve's pixels and the interior pixels whose stencil they touch. One per thread.
struct CurveScratch {
    // Per pixel, with a margin row above and below the picture: whether it is on
    // the curve, and whether the block starting there is listed.
    PixelArray<std::uint8_t> marks;
    std::unique_ptr<CentreBlock[]> blocks;   // room for the most a curve can list
    std::vector<std::int32_t> drawnOnEdges;  // drawn pixels of the top and bottom rows
};

// Fills the cache for `committed` against `target`. False when the memory cannot be had.
bool prepareDistanceCache(DistanceCache& cache, const PackedColor* target,
                          const PackedColor* committed, std::int32_t width, std::int32_t height);

bool prepareCurveScratch(CurveScratch& scratch, std::int32_t width, std::int32_t height);

// How much drawing `curve` on `committed` would change its distance to the target.
// `committed` holds kScoringSlack pixels after its last one.
std::int64_t curveDistanceChange(const DistanceCache& cache, const PackedColor* committed,
                                 const Curve& curve, CurveScratch& scratch);

// Draws `curve` on `committed` and brings the cache up to date with it, listing
// the curve's blocks in `scratch` as scoring does.
void commitCurve(DistanceCache& cache, PackedColor* committed, const Curve& curve,
                 CurveScratch& scratch);
