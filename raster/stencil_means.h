#pragma once

#include <cstdint>

#include "raster/canvas_distance.h"
#include "strandel/pixels.h"

namespace strandel {

// The metric compares pictures through per-channel integer means over a five-point
// stencil: the pixel, its left and right neighbours, and the pixels above and below.
struct ChannelMeans {
    std::int32_t red;
    std::int32_t green;
    std::int32_t blue;
};

// The means around pixel index `centre`; `pixelAt(j)` gives pixel j's colour, so a
// caller can read a picture with a curve drawn over it without drawing it.
template <typename PixelAt>
[[gnu::always_inline]] inline ChannelMeans stencilMeans(std::int32_t centre, std::int32_t width,
                                                        PixelAt&& pixelAt) {
    const PackedColor stencil[5] = {pixelAt(centre), pixelAt(centre - 1), pixelAt(centre + 1),
                                    pixelAt(centre - width), pixelAt(centre + width)};
    ChannelMeans sums{0, 0, 0};
    for (const PackedColor color : stencil) {
        sums.red += colorRed(color);
        sums.green += colorGreen(color);
        sums.blue += colorBlue(color);
    }
    return {sums.red / 5, sums.green / 5, sums.blue / 5};
}

[[gnu::always_inline]] inline PackedColor packMeans(ChannelMeans means) {
    return packColor(means.red, means.green, means.blue);
}

[[gnu::always_inline]] inline ChannelMeans unpackMeans(PackedColor packed) {
    return {colorRed(packed), colorGreen(packed), colorBlue(packed)};
}

// The pixel term of a canvas's means against the target's.
[[gnu::always_inline]] inline std::int32_t termOfMeans(ChannelMeans canvas, ChannelMeans target) {
#if defined(__wasm__)
    return pixelTermInWholeNumbers(canvas.red - target.red, canvas.green - target.green,
                                   canvas.blue - target.blue);
#else
    return pixelTerm(canvas.red - target.red, canvas.green - target.green,
                     canvas.blue - target.blue);
#endif
}

}  // namespace strandel
