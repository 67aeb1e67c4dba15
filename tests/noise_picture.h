/*
 * Builds a repeatable test picture by running one seeded generator through the pixels in order,
 * spending three draws on each and keeping the low 8 bits of each draw as a channel from 0 to 255.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "search/generator.h"
#include "strandel/pixels.h"

namespace strandel {

// Pixels of random colours from a generator seeded with `seed`.
inline std::vector<PackedColor> noisePicture(std::int32_t width, std::int32_t height,
                                             std::uint32_t seed) {
    Generator generator{seed};
    std::vector<PackedColor> pixels;
    for (std::int32_t i = 0; i < width * height; ++i) {
        pixels.push_back(packColor(nextDraw(generator) & 0xFF, nextDraw(generator) & 0xFF,
                                   nextDraw(generator) & 0xFF));
    }
    return pixels;
}

}  // namespace strandel
