#pragma once

#include <cstdint>
#include <vector>

#include "strandel/pixels.h"

namespace strandel {

// The size of a picture of `width` x `height` pixels once shrunk so that its
// longer side is `maxSide` pixels (at least 1), keeping its proportions; its own
// size when it fits already, since pictures are never enlarged.
void shrunkSize(std::int32_t width, std::int32_t height, std::int32_t maxSide,
                std::int32_t& shrunkWidth, std::int32_t& shrunkHeight);

// The picture shrunk to `scaledWidth` x `scaledHeight` pixels, neither more than
// its own side: each new pixel is the mean of the area of the old picture it
// covers, partly covered pixels counting by their share, rounded to the nearest
// value. Integer arithmetic only, so every system gives the same pixels.
std::vector<PackedColor> scaleTo(const PackedColor* pixels, std::int32_t width, std::int32_t height,
                                 std::int32_t scaledWidth, std::int32_t scaledHeight);

// scaleTo the size shrunkSize gives; a picture that fits already is copied as it is.
std::vector<PackedColor> scaleDown(const PackedColor* pixels, std::int32_t width,
                                   std::int32_t height, std::int32_t maxSide,
                                   std::int32_t& scaledWidth, std::int32_t& scaledHeight);

}  // namespace strandel
