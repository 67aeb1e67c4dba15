/*
 * Aborts on a decoded picture that breaks the limits or the pixel format, which the fuzzer reports
 * as a crash.
 */
#include "fuzz/fuzz_limits.h"

#include <cstdlib>

namespace strandel {

void checkPicture(const Image& image, const PictureLimits& limits) {
    // Multiplied in 64 bits, so large sides cannot wrap.
    const std::int64_t count = static_cast<std::int64_t>(image.width) * image.height;
    if (image.width <= 0 || image.height <= 0 || image.width > limits.maxSide ||
        image.height > limits.maxSide || count > limits.maxPixelCount) {
        std::abort();
    }
    for (std::int64_t i = 0; i < count; ++i) {
        if ((image.pixels[i] >> 24) != 0) {
            std::abort();
        }
    }
}

}  // namespace strandel
