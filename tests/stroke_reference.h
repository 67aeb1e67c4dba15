#pragma once

#include <cstdint>
#include <vector>

#include "raster/stroke.h"

namespace strandel {

// What an SVG renderer covers, worked out the slow way: the stroke's outline (the
// curve offset by half the width to either side at thousands of points, closed by
// the butt ends; a straight stroke that turns back on its line, the two
// rectangles there and back and a disc where it turns) filled by the nonzero rule
// and sampled on a grid of `samples` x `samples` points in each pixel. One share
// from 0 to 1 per pixel, row-major.
std::vector<double> referenceCoverage(const Stroke& stroke, std::int32_t width, std::int32_t height,
                                      int samples);

}  // namespace strandel
