#include "raster/draw_curve.h"

void drawCurve(PackedColor* canvas, std::int32_t width, std::int32_t height, std::int32_t startX,
               std::int32_t startY, std::int32_t endX, std::int32_t endY, std::int32_t ctrlX,
               std::int32_t ctrlY, std::int32_t color) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const Curve curve{startX, startY, endX, endY, ctrlX, ctrlY, color};
    walkCurve(curve, [&](std::int32_t x, std::int32_t y) {
        if (x >= 0 && x < width && y >= 0 && y < height) {
            canvas[static_cast<std::int64_t>(y) * width + x] = static_cast<PackedColor>(color);
        }
    });
}
