#pragma once

#include <cstddef>

#include "files/picture.h"

namespace strandel {

// A JPEG file starts with the start-of-image marker followed by another marker.
bool hasJpegSignature(const unsigned char* bytes, std::size_t size);

// Decodes a baseline or progressive JPEG in colour or grey, turned upright as its
// Exif orientation says. CMYK pictures are refused. Damaged or cut data is a
// failure, never a partial picture.
DecodedPicture decodeJpeg(const unsigned char* bytes, std::size_t size,
                          const PictureLimits& limits);
// The same, reading from `source` no further than the end marker.
DecodedPicture decodeJpeg(ByteSource& source, const PictureLimits& limits);

}  // namespace strandel
