#pragma once

#include <cstdint>

#include "driver/target_limits.h"
#include "files/picture.h"
#include "strandel/pixels.h"

namespace strandel {

// A target as read, and its size at full scale, which is larger when it was read
// at a reduced scale.
struct LoadedTarget {
    Image image;
    std::int32_t fullWidth = 0;
    std::int32_t fullHeight = 0;
};

// Reads and decodes the target at `path`, a BMP, PNG or JPEG whatever its name,
// within `bounds`. On failure the image has no pixels and one line on standard
// error names the file, the reason and, where there is one, what to do.
LoadedTarget loadTarget(const char* path, const TargetBounds& bounds);

}  // namespace strandel
