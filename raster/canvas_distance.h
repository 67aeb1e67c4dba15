#pragma once

#include <cstdint>

#include "raster/fused_multiply_add.h"
#include "raster/pixels.h"

// Fast-math reorders and fuses the arithmetic below and so changes distances.
#ifdef __FAST_MATH__
#error "the distance arithmetic must be compiled without fast-math"
#endif

// The score of one interior pixel from the differences of its five-point channel
// means (canvas minus target). The order of operations and the two fused
// multiply-adds decide the last bit before truncation, so they are kept exactly.
[[gnu::always_inline]] inline std::int32_t pixelTerm(std::int32_t dR, std::int32_t dG,
                                                     std::int32_t dB) {
    const double r = dR;
    const double g = dG;
    const double b = dB;
    const double p = (0.587 * g) + (0.299 * r);
    const double y = fusedMultiplyAdd(0.114, b, p);
    const double q = fusedMultiplyAdd(0.1684, r, 0.3316 * g);
    const double cb = (0.5 * b) - q;
    const double s = (0.5 * r) - (0.4187 * g);
    const double cr = s - (0.0813 * b);
    const auto yi = static_cast<std::int32_t>(y);
    const auto cbi = static_cast<std::int32_t>(cb);
    const auto cri = static_cast<std::int32_t>(cr);
    return 4 * yi * yi + cbi * cbi + cri * cri;
}

// Sum of the pixel terms of all interior pixels (those not on the picture's border).
// Stops as soon as the running sum reaches `bound` and then returns `bound` itself.
// Pictures without interior pixels score 0.0.
double canvasDistance(const PackedColor* target, const PackedColor* canvas, std::int32_t width,
                      std::int32_t height, double bound);
