#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "files/picture_limits.h"
#include "raster/pixels.h"

// Reads a 24-bit BMP from `stream` and closes it. On failure the result has no
// pixels. A header that declares more pixels or a longer side than `limits` allow
// is refused before anything is allocated; the result then holds the declared
// width and height, so that the caller can say which limit they passed. The
// caller frees the pixels with std::free.
Image readBitmap24(std::FILE* stream, const PictureLimits& limits);

// The bytes of a 32-bit BMP of the picture, bottom row first.
std::vector<unsigned char> encodeBitmap32(const PackedColor* pixels, std::int32_t width,
                                          std::int32_t height);
