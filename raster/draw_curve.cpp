/*
 * Writes a curve's colour into a picture whose rows may be padded; the unpadded form passes
 * `width` as the stride.
 */
#include "raster/draw_curve.h"

namespace strandel {

void drawCurve(PackedColor* canvas, std::int32_t width, std::int32_t height, const Curve& curve) {
    drawCurveInRows(canvas, width, height, width, curve);
}

void drawCurveInRows(PackedColor* canvas, std::int32_t width, std::int32_t height,
                     std::int32_t stride, const Curve& curve) {
    if (width <= 0 || height <= 0) {
        return;
    }
    walkCurveInPicture(curve, width, height, [&](std::int32_t x, std::int32_t y) {
        // The colour replaces what was there. Widened before multiplying, as 32 bits could
        // overflow.
        canvas[static_cast<std::int64_t>(y) * stride + x] = curve.color;
    });
}

}  // namespace strandel
