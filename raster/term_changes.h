#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "strandel/pixels.h"

namespace strandel {

// Centres are scored four at a time, in blocks of four consecutive pixels of a
// row, so that a block's pixels, marks and cached values are read with plain
// loads. A block may start at any column; of its four centres only those it
// lists count, and the pixels of the others are read but count for nothing.
constexpr std::int32_t kBlockWidth = 4;

// Entries a committed picture, the marks and the cached values must have after
// the last pixel: the last row's last block reads up to three pixels beyond it.
constexpr std::size_t kScoringSlack = kBlockWidth;

// Bits of a curve's per-pixel marks: the pixel is on the curve; its centre is
// listed in a block; it holds no centre (the border and beyond; set for good).
constexpr std::uint8_t kDrawnMark = 0x80;  // the top bit, which the vector forms test
constexpr std::uint8_t kListedMark = 1;
constexpr std::uint8_t kNoCentreMark = 2;

// A bit per centre of a block: bit 0 of each byte, the first centre's lowest.
constexpr std::uint32_t kAllLanes = 0x01010101u;

// A block of centres: the index of its first centre in the scoring rows, and which
// of its four centres it lists (kAllLanes' bits). Only interior centres are listed.
struct CentreBlock {
    std::int32_t start;
    std::uint32_t lanes;
};

// What scoring keeps of a pixel, side by side so that a block's are read together:
// the target's stencil means packed like a colour, and the committed picture's term.
struct CachedPixel {
    PackedColor targetMeans;
    std::int32_t term;
    bool operator==(const CachedPixel&) const = default;
};

// A limit that no change reaches: every change is asked for exactly.
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// Blocks the vector forms sum between checks of the limit: checking costs a
// horizontal sum, and a candidate that loses is most often known early.
constexpr std::size_t kBlocksPerLimitCheck = 16;

// The centres a curve touches, and what they are compared with.
struct TermChangeInput {
    const CentreBlock* blocks;
    std::size_t blockCount;
    const PackedColor* committed;
    const std::uint8_t* marks;  // per pixel; kDrawnMark where the curve is drawn
    const CachedPixel* cached;  // per pixel
    std::int32_t stride;        // pixels from a row to the next in the three arrays
    PackedColor color;          // the curve's colour
    // Where given, each listed centre whose stencil holds a drawn pixel gets its
    // term with the curve drawn here; other centres' may be written with their
    // term as it stands.
    CachedPixel* updated = nullptr;
    // Only a change below this is asked for: a sum may stop once the change cannot
    // fall below it, and return any value from it up.
    std::int64_t limit = kNoLimit;
    // Where the vector forms gather the centres before their terms: room for
    // gatheredLanes(blockCount) entries.
    std::int32_t* gathered = nullptr;
};

// The most 32-bit lanes a vector of the kernel holds (AVX-512's).
constexpr std::size_t kMostVectorLanes = 16;

// Room the vector forms need: four centres per block, a vector more for one
// written whole, and as many again for the centres' places when writing terms.
constexpr std::size_t gatheredLanes(std::size_t blockCount) {
    return 2 * (4 * blockCount + kMostVectorLanes);
}

// Where the vector forms keep the gathered centres' places, after the room for
// their differences at the start of `gathered`.
inline std::int32_t* gatheredCentres(const TermChangeInput& input) {
    return input.gathered + gatheredLanes(input.blockCount) / 2;
}

// The sum, over the listed centres of the blocks, of the term with the curve
// drawn minus the committed term, in the vectors of the best of the processor's
// instruction sets that the kernel is compiled for; needs `gathered`. Centres
// whose stencil holds no drawn pixel are left out, as `cached` holds their term.
// It heeds `limit`: the committed terms are taken off first, so once the new
// terms summed so far reach it, it stops, most often a good way before the
// curve's end.
std::int64_t termChanges(const TermChangeInput& input);

// The same, one centre at a time; the reference for the vector forms.
std::int64_t termChangesOneByOne(const TermChangeInput& input);

// pixelTerm of `count` differences, as termChanges computes them. Whole vectors
// are read and written: the arrays need room for `count` rounded up to a
// multiple of kMostVectorLanes.
void vectorPixelTerms(const std::int32_t* dR, const std::int32_t* dG, const std::int32_t* dB,
                      std::int32_t* terms, std::size_t count);

}  // namespace strandel
