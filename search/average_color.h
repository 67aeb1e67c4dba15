#pragma once

#include <cstdint>

#include "raster/pixels.h"

// Per-channel integer mean of all pixels, remainders dropped. At least one pixel.
PackedColor averageColor(const PackedColor* pixels, std::int32_t width, std::int32_t height);
