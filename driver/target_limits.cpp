#include "driver/target_limits.h"

#include <algorithm>

namespace strandel {

PictureLimits targetLimits(std::int64_t maxPixels, std::int64_t searchablePixels) {
    return {std::min(maxPixels, searchablePixels), kMaxTargetSide};
}

std::string tooLargeReason(std::int32_t width, std::int32_t height, std::int64_t maxPixels,
                           std::int64_t searchablePixels) {
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    const std::string size =
        "it declares " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width > kMaxTargetSide || height > kMaxTargetSide) {
        return size + ", more than the " + std::to_string(kMaxTargetSide) +
               " a side that strokes can reach";
    }
    if (pixels > searchablePixels) {
        return size + " (" + std::to_string(pixels) + " in all), more than the " +
               std::to_string(searchablePixels) + " that the memory available now can search";
    }
    return size + " (" + std::to_string(pixels) + " in all), more than the limit of " +
           std::to_string(maxPixels) + "; use --max-pixels " + std::to_string(pixels) +
           " to allow it";
}

}  // namespace strandel
