#pragma once

#include <cstddef>

#include "strandel/pixels.h"

namespace strandel {

// The orientation tag of an APP1 Exif segment (its bytes after the length): 1 to 8
// as the camera wrote it, 1 (stored upright) when there is none or it is unreadable.
int exifOrientation(const unsigned char* segment, std::size_t size);

// The picture turned and mirrored as orientation 1 to 8 says to show it; a new
// picture (width and height swapped for 5 to 8), or none when memory runs out.
Image turnUpright(ImageView stored, int orientation);

}  // namespace strandel
