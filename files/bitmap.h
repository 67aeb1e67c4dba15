#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "raster/pixels.h"

// Reads a 24-bit BMP from `stream` and closes it. A header that declares more
// than `maxPixelCount` pixels is refused before anything is allocated. On failure
// the result has no pixels. The caller frees the pixels with std::free.
Image readBitmap24(std::FILE* stream, std::int64_t maxPixelCount);

// The bytes of a 32-bit BMP of the picture, bottom row first.
std::vector<unsigned char> encodeBitmap32(const PackedColor* pixels, std::int32_t width,
                                          std::int32_t height);
