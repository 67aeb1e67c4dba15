#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "files/byte_sink.h"
#include "files/byte_source.h"
#include "files/picture.h"
#include "strandel/pixels.h"

namespace strandel {

// Decodes a 24-bit BMP with bottom-up rows from a whole file's bytes. The pixel rows
// start at byte 54, or at the header's offset when all of them fit behind it; data
// that ends early repeats what was read last. A header that declares more pixels or
// a longer side than `limits` allow is refused before anything is allocated; the
// result then holds the declared width and height, so that the caller can say
// which limit they passed.
DecodedPicture decodeBitmap24(const unsigned char* bytes, std::size_t size,
                              const PictureLimits& limits);

// decodeBitmap24 on the bytes `source` holds, of which it reads the header and then
// no more than the pixel array the header declares.
DecodedPicture decodeBitmap24(ByteSource& source, const PictureLimits& limits);

// decodeBitmap24 on what is left in `stream`, which it closes. On failure the
// result has no pixels.
Image readBitmap24(std::FILE* stream, const PictureLimits& limits);

// Puts the bytes of a 32-bit BMP of the picture, bottom row first, into `sink` a
// block at a time; 0 or the errno value the sink stopped it with.
int putBitmap32(const ByteSink& sink, const PackedColor* pixels, std::int32_t width,
                std::int32_t height);

// The same bytes, whole.
std::vector<unsigned char> encodeBitmap32(const PackedColor* pixels, std::int32_t width,
                                          std::int32_t height);

}  // namespace strandel
