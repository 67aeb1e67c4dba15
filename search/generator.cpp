/*
 * Builds a curve from consecutive draws of one generator, whose state moves on with each.
 */
#include "search/generator.h"

namespace strandel {

Curve randomCurve(Generator& generator, std::int32_t width, std::int32_t height) {
    // Separate statements fix the order of the draws; as arguments of one call they would be
    // evaluated in an unspecified order.
    const std::int32_t blue = nextDraw(generator) & 0xFF;
    const std::int32_t green = nextDraw(generator) & 0xFF;
    const std::int32_t red = nextDraw(generator) & 0xFF;
    Curve curve;
    curve.color = packColor(red, green, blue);
    curve.startX = nextDraw(generator) % width;
    curve.startY = nextDraw(generator) % height;
    curve.endX = nextDraw(generator) % width;
    curve.endY = nextDraw(generator) % height;
    curve.ctrlX = nextDraw(generator) % width;
    curve.ctrlY = nextDraw(generator) % height;
    return curve;
}

}  // namespace strandel
