#pragma once

#include "files/picture.h"

namespace strandel {

// Limits the decoders are fuzzed with, which scripts pair with -malloc_limit_mb=64:
// a declared size beyond them must be refused before anything is allocated, and
// what they let through (the picture, a copy to turn it upright, a progressive
// JPEG's coefficients) stays inside 64 MiB.
constexpr PictureLimits kFuzzLimits{1 << 20, 1 << 14};

// Aborts unless the picture fits `limits` and every pixel keeps bits 24-31 zero.
void checkPicture(const Image& image, const PictureLimits& limits = kFuzzLimits);

}  // namespace strandel
