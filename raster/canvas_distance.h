#pragma once

#include <cstdint>

#include "raster/fused_multiply_add.h"
#include "strandel/pixels.h"

// Fast-math reorders and fuses the arithmetic below and so changes distances.
#ifdef __FAST_MATH__
#error "the distance arithmetic must be compiled without fast-math"
#endif

namespace strandel {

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

// pixelTerm in whole numbers, for where the fused multiply-add is emulated and
// slow. 1000 Y, 10000 Cb and 10000 Cr are whole numbers; pixelTerm misses Y, Cb
// and Cr by less than 1e-12, while a quotient that is not whole lies at least 1e-4
// from every whole number, so both truncate alike. Only a whole, nonzero quotient
// of Y or Cr, which pixelTerm may land just beside, is left to it. Cb's never is:
// over every difference of means, pixelTerm's Cb truncates to its whole quotients
// exactly. Leaving Cb out matters: where the red and green differences are
// equal, its quotient is whole for one blue difference in two.
[[gnu::always_inline]] inline std::int32_t pixelTermInWholeNumbers(std::int32_t dR, std::int32_t dG,
                                                                   std::int32_t dB) {
    const std::int32_t n = 299 * dR + 587 * dG + 114 * dB;
    const std::int32_t m = 5000 * dB - 1684 * dR - 3316 * dG;
    const std::int32_t c = 5000 * dR - 4187 * dG - 813 * dB;
    if ((n != 0 && n % 1000 == 0) || (c != 0 && c % 10000 == 0)) {
        return pixelTerm(dR, dG, dB);
    }
    const std::int32_t yi = n / 1000;
    const std::int32_t cbi = m / 10000;
    const std::int32_t cri = c / 10000;
    return 4 * yi * yi + cbi * cbi + cri * cri;
}

// Sum of the pixel terms of all interior pixels (those not on the picture's border).
// Stops as soon as the running sum reaches `bound` and then returns `bound` itself.
// Pictures without interior pixels score 0.0.
double canvasDistance(const PackedColor* target, const PackedColor* canvas, std::int32_t width,
                      std::int32_t height, double bound);

}  // namespace strandel
