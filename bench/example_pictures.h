#pragma once

#include <cstdint>

#include "strandel/pixels.h"

namespace strandel {

// The bundled example with every pixel enlarged into a `scale` x `scale` block
// (1 for its own size); empty when it cannot be read. Kept once made.
const Image& examplePicture(std::int32_t scale);

// The example enlarged to `side` pixels a side, or empty when `side` is not a
// whole multiple of the example's width.
const Image& exampleOfSide(std::int32_t side);

}  // namespace strandel
