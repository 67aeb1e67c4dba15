#pragma once

#include <cstdint>
#include <string>

#include "files/picture.h"

namespace strandel {

// The random coordinates of a stroke reach 0 to 32767: a longer side could never be drawn.
constexpr std::int32_t kMaxTargetSide = 32768;

// A target read only to be shrunk needs its decoded pixels and, while it is
// turned upright, a copy of them.
constexpr std::int64_t kDecodingBytesPerPixel = 8;

// What a target may be: at most `maxPixels` as it declares itself (--max-pixels),
// and no more than the memory can search once it is shrunk to `maxSide`
// (--max-side, 0 for none), or decode before that.
struct TargetBounds {
    std::int64_t maxPixels = 0;
    std::int64_t searchablePixels = 0;
    std::int32_t maxSide = 0;
    std::int64_t decodablePixels = 0;
};

// The limits a target is read with: the side the strokes can reach, and the
// smaller of the pixel limit asked for and what the memory can search; a target
// to be shrunk is judged at the size it will have, and read within what the
// memory can decode, at a reduced scale where its decoder can.
PictureLimits targetLimits(const TargetBounds& bounds);

// Why a target of `width` x `height` pixels is refused, and what to do about it,
// as a clause that follows the file's name.
std::string tooLargeReason(std::int32_t width, std::int32_t height, const TargetBounds& bounds);

}  // namespace strandel
