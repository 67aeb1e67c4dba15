#pragma once

#include <cstdint>

// Declared sizes above these are refused before anything is allocated for them:
// a few bytes of header can declare gigabytes.
struct PictureLimits {
    std::int64_t maxPixelCount = 0;
    std::int32_t maxSide = 0;
};
