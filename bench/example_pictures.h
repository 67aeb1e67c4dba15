#pragma once

#include <cstdint>
#include <vector>

#include "raster/pixels.h"

// A picture held by value for the benchmarks.
struct BenchPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<PackedColor> pixels;
};

// The bundled example at its own size (empty when it cannot be read), or with
// every pixel doubled into a 2 x 2 block.
const BenchPicture& examplePicture(bool doubled);
