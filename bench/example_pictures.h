#pragma once

#include <cstdint>
#include <vector>

#include "strandel/pixels.h"

namespace strandel {

// A picture held by value for the benchmarks.
struct BenchPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<PackedColor> pixels;
};

// The bundled example with every pixel enlarged into a `scale` x `scale` block
// (1 for its own size); empty when it cannot be read. Kept once made.
const BenchPicture& examplePicture(std::int32_t scale);

// The example enlarged to `side` pixels a side, or empty when `side` is not a
// whole multiple of the example's width.
const BenchPicture& exampleOfSide(std::int32_t side);

}  // namespace strandel
