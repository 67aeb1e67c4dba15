#include "raster/curve_scoring.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "raster/canvas_distance.h"
#include "raster/draw_curve.h"
#include "raster/stencil_means.h"

namespace {

std::int32_t committedTerm(const DistanceCache& cache, std::int32_t i) {
    const PackedColor* committed = cache.committed.data();
    const ChannelMeans means =
        stencilMeans(i, cache.stride, [committed](std::int32_t j) { return committed[j]; });
    return termOfMeans(means, unpackMeans(cache.pixels[i].targetMeans));
}

// Blocks are listed in the scratch as the curve's pixels are marked.
struct BlockList {
    std::uint8_t* marks;  // indexed by pixel: the margin row above the picture comes first
    CentreBlock* next;
};

constexpr std::int32_t kBlockColumn = ~(kBlockWidth - 1);

[[gnu::always_inline]] inline void listBlock(BlockList& list, std::int32_t rowStart,
                                             std::int32_t column) {
    const std::int32_t start = rowStart + column;
    if ((list.marks[start] & (kListedMark | kNeverListedMark)) == 0) {
        list.marks[start] |= kListedMark;
        *list.next++ = {start, column};
    }
}

// Lists one block column's blocks in the rows from `firstRow` to `lastRow` (row
// starts, either way round) and in the rows above and below them.
[[gnu::always_inline]] inline void listColumnRows(BlockList& list, std::int32_t column,
                                                  std::int32_t firstRow, std::int32_t lastRow,
                                                  std::int32_t stride) {
    const std::int32_t top = std::min(firstRow, lastRow);
    const std::int32_t bottom = std::max(firstRow, lastRow);
    listBlock(list, top - stride, column);
    for (std::int32_t row = top; row <= bottom; row += stride) {
        listBlock(list, row, column);
    }
    listBlock(list, bottom + stride, column);
}

// A drawn pixel is in the stencils of itself, its left and right neighbours in
// its row, and the pixels above and below it. How its blocks follow from how it
// lies on its chord lets most pixels check far fewer blocks than all four. The
// chord lies inside the picture.
//
// Along x, the chord's pixels in one block column lie in consecutive rows, as it
// moves at most a row a step: their centres, and those above and below, lie in
// that column's blocks of those rows and the two beyond. Listed column by column,
// no pixel tests whether the chord changed rows, a test that follows its slope and
// that branch prediction kept missing. Only the first and last pixel need their
// row's neighbouring block besides.
[[gnu::always_inline]] inline void listChordAlongX(BlockList& list, const ChordWalk& chord,
                                                   std::int32_t width, std::int32_t stride) {
    curve_detail::ChordOffset offset = chord.offset;
    const std::int32_t rowStep = offset.sign * stride;
    const std::int32_t lastX = chord.base.x + chord.n;
    std::int32_t x = chord.base.x;
    std::int32_t rowStart = chord.base.y * stride;
    listBlock(list, rowStart, std::max(x - 1, 0) & kBlockColumn);
    std::int32_t lastRow = rowStart;
    while (x <= lastX) {
        const std::int32_t column = x & kBlockColumn;
        const std::int32_t columnEnd = std::min(column + kBlockWidth - 1, lastX);
        const std::int32_t firstRow = rowStart;
        for (; x <= columnEnd; ++x) {
            list.marks[rowStart + x] |= kDrawnMark;
            lastRow = rowStart;
            rowStart += rowStep & offset.advance();
        }
        listColumnRows(list, column, firstRow, lastRow, stride);
    }
    listBlock(list, lastRow, std::min(lastX + 1, width - 1) & kBlockColumn);
}

// Along y, the centres above and below a pixel lie in the blocks the chord's
// pixels in those rows list, from x - 1 to x + 1, except beyond its ends.
[[gnu::always_inline]] inline void listChordAlongY(BlockList& list, const ChordWalk& chord,
                                                   std::int32_t width, std::int32_t stride) {
    curve_detail::ChordOffset offset = chord.offset;
    const std::int32_t lastRow = (chord.base.y + chord.n) * stride;
    std::int32_t x = chord.base.x;
    std::int32_t lastX = x;
    listBlock(list, chord.base.y * stride - stride, x & kBlockColumn);
    for (std::int32_t rowStart = chord.base.y * stride; rowStart <= lastRow; rowStart += stride) {
        list.marks[rowStart + x] |= kDrawnMark;
        const std::int32_t left = std::max(x - 1, 0) & kBlockColumn;
        const std::int32_t right = std::min(x + 1, width - 1) & kBlockColumn;
        listBlock(list, rowStart, left);
        if (right != left) {
            listBlock(list, rowStart, right);
        }
        lastX = x;
        x += offset.sign & offset.advance();
    }
    listBlock(list, lastRow + stride, lastX & kBlockColumn);
}

// Marks the curve's pixels in the scratch and lists the blocks of every interior
// centre whose stencil holds one of them, each block once. Returns how many.
std::size_t listCurveBlocks(const Curve& curve, std::int32_t width, std::int32_t height,
                            std::int32_t stride, CurveScratch& scratch) {
    BlockList list{scratch.marks.data() + stride, scratch.blocks.get()};
    forEachChord(curve, [&](ChordWalk chord) {
        if (!clipChordToPicture(chord, width, height)) {
            return;
        }
        if (chord.alongX) {
            listChordAlongX(list, chord, width, stride);
        } else {
            listChordAlongY(list, chord, width, stride);
        }
    });
    return static_cast<std::size_t>(list.next - scratch.blocks.get());
}

// Leaves the marks as prepareCurveScratch made them.
void clearCurveMarks(std::size_t blockCount, std::int32_t width, std::int32_t height,
                     std::int32_t stride, CurveScratch& scratch) {
    std::uint8_t* marks = scratch.marks.data() + stride;
    const CentreBlock* blocks = scratch.blocks.get();
    // Every drawn pixel off the top and bottom rows lies in a listed block; those
    // two rows are set back whole, as listing them pixel by pixel cost more.
    constexpr std::uint32_t kKeptInEachByte = 0x01010101u * kNeverListedMark;
    for (std::size_t k = 0; k < blockCount; ++k) {
        std::uint32_t four;
        std::memcpy(&four, marks + blocks[k].start, sizeof four);
        four &= kKeptInEachByte;
        std::memcpy(marks + blocks[k].start, &four, sizeof four);
    }
    std::fill_n(marks, width, kNeverListedMark);
    std::fill_n(marks + static_cast<std::ptrdiff_t>(height - 1) * stride, width, kNeverListedMark);
}

TermChangeInput scoringInput(const DistanceCache& cache, std::size_t blockCount,
                             CurveScratch& scratch, PackedColor color) {
    TermChangeInput input{scratch.blocks.get(),   blockCount,
                          cache.committed.data(), scratch.marks.data() + cache.stride,
                          cache.pixels.data(),    cache.width,
                          cache.stride,           color};
    input.gathered = scratch.gathered.get();
    return input;
}

}  // namespace

std::int32_t scoringRowLength(std::int32_t width) {
    // 16 pixels more make the committed picture's row an odd number of 64-byte
    // lines, so that consecutive rows start in different sets.
    return width % 64 == 0 ? width + 16 : width;
}

bool prepareDistanceCache(DistanceCache& cache, const PackedColor* target,
                          const PackedColor* committed, std::int32_t width, std::int32_t height) {
    const std::int32_t stride = scoringRowLength(width);
    const std::size_t scoringPixels = static_cast<std::size_t>(stride) * height + kScoringSlack;
    try {
        cache.committed.assign(scoringPixels, 0);
        cache.pixels.assign(scoringPixels, CachedPixel{0, 0});
    } catch (const std::bad_alloc&) {
        return false;
    }
    cache.width = width;
    cache.height = height;
    cache.stride = stride;
    cache.distance = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        std::copy_n(committed + static_cast<std::ptrdiff_t>(y) * width, width,
                    cache.committed.begin() + static_cast<std::ptrdiff_t>(y) * stride);
    }
    for (std::int32_t y = 1; y < height - 1; ++y) {
        for (std::int32_t x = 1; x < width - 1; ++x) {
            const std::int32_t i = y * stride + x;
            cache.pixels[i].targetMeans = packMeans(
                stencilMeans(y * width + x, width, [target](std::int32_t j) { return target[j]; }));
            cache.pixels[i].term = committedTerm(cache, i);
            cache.distance += cache.pixels[i].term;
        }
    }
    return true;
}

bool prepareCurveScratch(CurveScratch& scratch, std::int32_t width, std::int32_t height) {
    // Each of the 16 chords sets at most one pixel per column or per row, and a
    // drawn pixel's stencil centres lie in at most four blocks; nor can there be
    // more blocks than the rows with centres hold.
    const std::size_t longestCurve = 16 * (static_cast<std::size_t>(std::max(width, height)) + 1);
    const std::size_t rowSize = static_cast<std::size_t>(scoringRowLength(width));
    const std::size_t rows = static_cast<std::size_t>(height) + 2;
    const std::size_t blocksPerRow =
        (static_cast<std::size_t>(width) + kBlockWidth - 1) / kBlockWidth;
    const std::size_t rowsWithCentres = static_cast<std::size_t>(std::max(height - 2, 0));
    try {
        scratch.marks.assign(rowSize * rows + kScoringSlack, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Left unwritten, so that only the pages the curves reach become resident.
    const std::size_t mostBlocks = std::min(4 * longestCurve, rowsWithCentres * blocksPerRow);
    scratch.blocks.reset(new (std::nothrow) CentreBlock[mostBlocks]);
    if (scratch.blocks == nullptr) {
        return false;
    }
    if (vectorTermChangesAvailable()) {
        scratch.gathered.reset(new (std::nothrow) std::int32_t[gatheredLanes(mostBlocks)]);
        if (scratch.gathered == nullptr) {
            return false;
        }
    }
    // Rows without interior pixels, and the margins, never list a block.
    for (const std::size_t row : {std::size_t{0}, std::size_t{1}, rows - 2, rows - 1}) {
        std::fill_n(scratch.marks.begin() + static_cast<std::ptrdiff_t>(row * rowSize), rowSize,
                    kNeverListedMark);
    }
    return true;
}

std::int64_t curveDistanceChange(const DistanceCache& cache, const Curve& curve,
                                 CurveScratch& scratch, std::int64_t limit) {
    const std::size_t blockCount =
        listCurveBlocks(curve, cache.width, cache.height, cache.stride, scratch);
    TermChangeInput input = scoringInput(cache, blockCount, scratch, curve.color);
    input.limit = limit;
    const std::int64_t change = termChanges(input);
    clearCurveMarks(blockCount, cache.width, cache.height, cache.stride, scratch);
    return change;
}

void commitCurve(DistanceCache& cache, PackedColor* committed, const Curve& curve,
                 CurveScratch& scratch) {
    // Scored as a candidate, before it is drawn, with the new terms written back.
    const std::size_t blockCount =
        listCurveBlocks(curve, cache.width, cache.height, cache.stride, scratch);
    TermChangeInput input = scoringInput(cache, blockCount, scratch, curve.color);
    input.updated = cache.pixels.data();
    cache.distance += termChanges(input);
    clearCurveMarks(blockCount, cache.width, cache.height, cache.stride, scratch);
    drawCurve(committed, cache.width, cache.height, curve);
    drawCurveInRows(cache.committed.data(), cache.width, cache.height, cache.stride, curve);
}
