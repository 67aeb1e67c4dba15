#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/byte_sink.h"
#include "files/picture.h"
#include "strandel/pixels.h"

namespace strandel {

// The eight bytes every PNG file starts with.
bool hasPngSignature(const unsigned char* bytes, std::size_t size);

// Decodes a PNG of any kind: grey, grey with alpha, palette, RGB or RGBA, 1 to 16
// bits, interlaced or not. 16-bit samples are rounded to 8 bits; transparency is
// laid over white; gamma and colour profiles are not applied, the stored values are
// the pixels. Damaged or cut data is a failure, never a partial picture.
DecodedPicture decodePng(const unsigned char* bytes, std::size_t size, const PictureLimits& limits);
// The same, reading from `source` no further than the end chunk. Image data
// beyond what the rows need is left unread once it is more than a stream's end
// could hold.
DecodedPicture decodePng(ByteSource& source, const PictureLimits& limits);

// Puts the picture as an 8-bit RGB PNG file into `sink` a block at a time; 0, the
// errno value the sink stopped it with, or ENOMEM.
int putPng(const ByteSink& sink, const PackedColor* pixels, std::int32_t width,
           std::int32_t height);

// The same file, whole; empty when it could not be made.
std::vector<unsigned char> encodePng(const PackedColor* pixels, std::int32_t width,
                                     std::int32_t height);

}  // namespace strandel
