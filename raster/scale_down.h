#pragma once

#include <cstdint>
#include <vector>

#include "strandel/pixels.h"

namespace strandel {

// The picture shrunk so that its longer side is `maxSide` pixels (at least 1),
// keeping its proportions; a picture that fits already is copied as it is, never
// enlarged. Each new pixel is the mean of the area of the old picture it covers,
// partly covered pixels counting by their share, rounded to the nearest value.
// Integer arithmetic only, so every system gives the same pixels.
std::vector<PackedColor> scaleDown(const PackedColor* pixels, std::int32_t width,
                                   std::int32_t height, std::int32_t maxSide,
                                   std::int32_t& scaledWidth, std::int32_t& scaledHeight);

}  // namespace strandel
