#pragma once

#include "files/picture.h"
#include "raster/pixels.h"

// Reads and decodes the target at `path`, a BMP, PNG or JPEG whatever its name.
// On failure the result has no pixels and one line on standard error names the
// file, the reason and, where there is one, what to do. The caller frees the
// pixels with std::free.
Image loadTarget(const char* path, const PictureLimits& limits);
