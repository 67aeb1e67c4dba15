/*
 * Averages a picture in one pass, keeping a separate sum for each channel and dividing only at the
 * end, so rounding happens once per channel.
 */
#include "search/average_color.h"

namespace strandel {

PackedColor averageColor(const PackedColor* pixels, std::int32_t width, std::int32_t height) {
    // Widened before multiplying, as the product could overflow 32 bits.
    const std::int64_t count = static_cast<std::int64_t>(width) * height;
    // 64-bit sums stay exact for every picture size.
    std::int64_t red = 0;
    std::int64_t green = 0;
    std::int64_t blue = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        red += colorRed(pixels[i]);
        green += colorGreen(pixels[i]);
        blue += colorBlue(pixels[i]);
    }
    return packColor(static_cast<int>(red / count), static_cast<int>(green / count),
                     static_cast<int>(blue / count));
}

}  // namespace strandel
