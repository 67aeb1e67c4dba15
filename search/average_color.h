#pragma once

#include <cstdint>

#include "strandel/pixels.h"

namespace strandel {

// Per-channel integer mean of all pixels, remainders dropped. At least one pixel.
PackedColor averageColor(const PackedColor* pixels, std::int32_t width, std::int32_t height);

}  // namespace strandel
