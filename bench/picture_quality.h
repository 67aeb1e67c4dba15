#pragma once

#include <cstdint>

#include "strandel/pixels.h"

namespace strandel {

// Peak signal-to-noise ratio in decibels over the red, green and blue levels of
// every pixel; infinite for identical pictures.
double peakSignalToNoise(const PackedColor* target, const PackedColor* picture, std::int32_t width,
                         std::int32_t height);

// Mean structural similarity of the two pictures' luma (0.299 R + 0.587 G +
// 0.114 B) over every 11 x 11 window that fits in the picture, each weighted by a
// Gaussian of standard deviation 1.5; 1 for identical pictures.
double structuralSimilarity(const PackedColor* target, const PackedColor* picture,
                            std::int32_t width, std::int32_t height);

}  // namespace strandel
