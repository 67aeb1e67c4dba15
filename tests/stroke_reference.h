#pragma once

#include <cstdint>
#include <vector>

#include "raster/stroke.h"

namespace strandel {

// What an SVG renderer covers, worked out the slow way: the share of each pixel's
// square, sampled on a grid of `samples` x `samples` points, whose points lie on a
// normal of the curve within half the stroke's width of it (the stroke's area with
// butt ends). One value from 0 to 1 per pixel, row-major.
std::vector<double> referenceCoverage(const Stroke& stroke, std::int32_t width, std::int32_t height,
                                      int samples);

}  // namespace strandel
