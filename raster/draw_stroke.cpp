/*
 * Blends a stroke into a picture in place, pixel by pixel in proportion to its coverage, so each
 * stroke lies over those drawn before it.
 */
#include "raster/stroke.h"

namespace strandel {

void drawStroke(PackedColor* picture, std::int32_t width, std::int32_t height, const Stroke& stroke,
                StrokeScratch& scratch) {
    for (const PixelCoverage& pixel : coverStroke(stroke, width, height, scratch)) {
        picture[pixel.pixel] =
            blendPixel(picture[pixel.pixel], stroke.color, pixel.coverage, stroke.opacity);
    }
}

void drawStroke(PackedColor* picture, std::int32_t width, std::int32_t height,
                const Stroke& stroke) {
    // Lives for this call alone; the overload above takes the caller's.
    StrokeScratch scratch;
    drawStroke(picture, width, height, stroke, scratch);
}

}  // namespace strandel
