#pragma once

#include <cstdint>

#include "files/picture.h"
#include "strandel/pixels.h"

namespace strandel {

// Reads and decodes the target at `path`, a BMP, PNG or JPEG whatever its name,
// within the size limits of `maxPixels` and of what the memory can search. On
// failure the result has no pixels and one line on standard error names the
// file, the reason and, where there is one, what to do.
Image loadTarget(const char* path, std::int64_t maxPixels, std::int64_t searchablePixels);

}  // namespace strandel
