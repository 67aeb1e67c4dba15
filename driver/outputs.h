#pragma once

#include <cstdint>
#include <vector>

#include "raster/pixels.h"

// What "out.svg" is made of: the background in the target's average colour and
// the curves accepted so far, in order.
struct Drawing {
    PackedColor background = 0;
    std::vector<Curve> acceptedCurves;
};

// Writes "out.bmp" from the picture, then "out.svg" from the drawing. False when
// either could not be written (each failure is reported on standard error).
bool writeOutputs(const PackedColor* picture, std::int32_t width, std::int32_t height,
                  const Drawing& drawing);
