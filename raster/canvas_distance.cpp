#include "raster/canvas_distance.h"

#include "raster/fma_clones.h"

namespace {

struct Means {
    std::int32_t red;
    std::int32_t green;
    std::int32_t blue;
};

// Five-point stencil: the pixel, left, right, above and below; integer means.
[[gnu::always_inline]] inline Means neighbourhoodMeans(const PackedColor* pixels, std::int32_t i,
                                                       std::int32_t width) {
    const PackedColor stencil[5] = {pixels[i], pixels[i - 1], pixels[i + 1], pixels[i - width],
                                    pixels[i + width]};
    Means sums{0, 0, 0};
    for (const PackedColor color : stencil) {
        sums.red += colorRed(color);
        sums.green += colorGreen(color);
        sums.blue += colorBlue(color);
    }
    return {sums.red / 5, sums.green / 5, sums.blue / 5};
}

// Multiversioned functions stay internal: not every compiler lets other files
// call them by name.
STRANDEL_FMA_CLONES
double sumOfTerms(const PackedColor* target, const PackedColor* canvas, std::int32_t width,
                  std::int32_t height, double bound) {
    if (width < 3 || height < 3) {
        return 0.0;
    }
    double sum = 0.0;
    for (std::int32_t y = 1; y < height - 1; ++y) {
        for (std::int32_t x = 1; x < width - 1; ++x) {
            const std::int32_t i = y * width + x;
            const Means c = neighbourhoodMeans(canvas, i, width);
            const Means t = neighbourhoodMeans(target, i, width);
            sum += pixelTerm(c.red - t.red, c.green - t.green, c.blue - t.blue);
            if (sum >= bound) {
                return bound;
            }
        }
    }
    return sum;
}

}  // namespace

double canvasDistance(const PackedColor* target, const PackedColor* canvas, std::int32_t width,
                      std::int32_t height, double bound) {
    return sumOfTerms(target, canvas, width, height, bound);
}
