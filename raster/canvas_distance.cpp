/*
 * Adds up the differences between two pictures, pixel by pixel, from the means around each
 * interior pixel. The public function only forwards to an internal one, which is compiled in
 * several versions.
 */
#include "raster/canvas_distance.h"

#include "raster/fma_clones.h"
#include "raster/stencil_means.h"

namespace strandel {

namespace {

// Multiversioned functions stay internal: not every compiler lets other files
// call them by name.
STRANDEL_FMA_CLONES
double sumOfTerms(const PackedColor* target, const PackedColor* canvas, std::int32_t width,
                  std::int32_t height, double bound) {
    if (width < 3 || height < 3) {
        return 0.0;
    }
    double sum = 0.0;
    // The outermost rows and columns are left out because the stencil reads a centre's neighbours.
    for (std::int32_t y = 1; y < height - 1; ++y) {
        for (std::int32_t x = 1; x < width - 1; ++x) {
            const std::int32_t i = y * width + x;
            const ChannelMeans c =
                stencilMeans(i, width, [canvas](std::int32_t j) { return canvas[j]; });
            const ChannelMeans t =
                stencilMeans(i, width, [target](std::int32_t j) { return target[j]; });
            sum += termOfMeans(c, t);
            if (sum >= bound) {
                // Returning `bound`, not the sum, gives every abandoned comparison the same result
                // however far it overshot.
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

}  // namespace strandel
