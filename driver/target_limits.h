#pragma once

#include <cstdint>
#include <string>

#include "files/picture.h"

namespace strandel {

// The random coordinates of a stroke reach 0 to 32767: a longer side could never be drawn.
constexpr std::int32_t kMaxTargetSide = 32768;

// The limits a target is read with: the side the strokes can reach, and the
// smaller of the pixel limit asked for and what the memory can search.
PictureLimits targetLimits(std::int64_t maxPixels, std::int64_t searchablePixels);

// Why a target of `width` x `height` pixels is refused, and what to do about it,
// as a clause that follows the file's name.
std::string tooLargeReason(std::int32_t width, std::int32_t height, std::int64_t maxPixels,
                           std::int64_t searchablePixels);

}  // namespace strandel
