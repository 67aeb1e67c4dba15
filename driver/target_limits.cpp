/*
 * Turns the bounds on a target into the limits for the decoder, and words the refusal when a
 * picture exceeds them. The two functions must agree: a rule added to targetLimits needs a
 * matching branch in tooLargeReason, or the user is told the wrong cause.
 */
#include "driver/target_limits.h"

#include <algorithm>

#include "raster/scale_down.h"

namespace strandel {

PictureLimits targetLimits(const TargetBounds& bounds) {
    // With no shrinking the picture is searched at its declared size, so the smaller pixel limit
    // decides: 100 allowed and 60 searchable gives 60.
    if (bounds.maxSide == 0) {
        return {std::min(bounds.maxPixels, bounds.searchablePixels), kMaxTargetSide};
    }
    return {bounds.maxPixels, kMaxTargetSide, bounds.decodablePixels, bounds.maxSide,
            bounds.searchablePixels};
}

std::string tooLargeReason(std::int32_t width, std::int32_t height, const TargetBounds& bounds) {
    // Widened before multiplying, as 65536 x 65536 does not fit in 32 bits.
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    const std::string size =
        "it declares " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    const std::string count = " (" + std::to_string(pixels) + " in all)";
    if (width > kMaxTargetSide || height > kMaxTargetSide) {
        return size + ", more than the " + std::to_string(kMaxTargetSide) +
               " a side that strokes can reach";
    }
    // Comes before the --max-pixels advice, because raising that option would not help when memory
    // is the tighter limit.
    if (bounds.maxSide == 0 && pixels > bounds.searchablePixels) {
        return size + count + ", more than the " + std::to_string(bounds.searchablePixels) +
               " that the memory available now can search";
    }
    if (pixels > bounds.maxPixels) {
        return size + count + ", more than the limit of " + std::to_string(bounds.maxPixels) +
               "; use --max-pixels " + std::to_string(pixels) + " to allow it";
    }
    std::int32_t shrunkWidth = 0;
    std::int32_t shrunkHeight = 0;
    shrunkSize(width, height, bounds.maxSide, shrunkWidth, shrunkHeight);
    const std::int64_t shrunk = std::int64_t{shrunkWidth} * shrunkHeight;
    if (shrunk > bounds.searchablePixels) {
        return size + ", " + std::to_string(shrunkWidth) + " x " + std::to_string(shrunkHeight) +
               " once shrunk (" + std::to_string(shrunk) + " in all), more than the " +
               std::to_string(bounds.searchablePixels) +
               " that the memory available now can search";
    }
    // The other limits have been ruled out by now, which leaves the memory for decoding.
    return size + count + ", more than the " + std::to_string(bounds.decodablePixels) +
           " that the memory available now can read";
}

}  // namespace strandel
