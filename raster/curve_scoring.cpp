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
struct BlockLister {
    std::uint8_t* marks;  // indexed by pixel: the margin row above the picture comes first
    CentreBlock* blocks;
    std::size_t blockCount;
    std::int32_t width;
    std::int32_t stride;
};

constexpr std::int32_t kBlockColumn = ~(kBlockWidth - 1);

[[gnu::always_inline]] inline void listBlock(BlockLister& lister, std::int32_t rowStart,
                                             std::int32_t column) {
    const std::int32_t start = rowStart + column;
    if ((lister.marks[start] & (kListedMark | kNeverListedMark)) == 0) {
        lister.marks[start] |= kListedMark;
        lister.blocks[lister.blockCount++] = {start, column};
    }
}

// A drawn pixel is in the stencils of itself, its left and right neighbours in
// its row, and the pixels above and below it. The blocks of the first three hold
// the pixel itself.
[[gnu::always_inline]] inline void listBlocksInRow(BlockLister& lister, std::int32_t rowStart,
                                                   std::int32_t x) {
    const std::int32_t left = std::max(x - 1, 0) & kBlockColumn;
    const std::int32_t right = std::min(x + 1, lister.width - 1) & kBlockColumn;
    listBlock(lister, rowStart, left);
    if (right != left) {
        listBlock(lister, rowStart, right);
    }
}

// Lists one block column's blocks in the rows from `firstRow` to `lastRow` (row
// starts, either way round) and in the rows above and below them.
[[gnu::always_inline]] inline void listColumnRows(BlockLister& lister, std::int32_t column,
                                                  std::int32_t firstRow, std::int32_t lastRow) {
    const std::int32_t top = std::min(firstRow, lastRow);
    const std::int32_t bottom = std::max(firstRow, lastRow);
    listBlock(lister, top - lister.stride, column);
    listBlock(lister, top, column);
    for (std::int32_t row = top + lister.stride; row < bottom; row += lister.stride) {
        listBlock(lister, row, column);
    }
    listBlock(lister, bottom, column);
    listBlock(lister, bottom + lister.stride, column);
}

// Marks the curve's pixels in the scratch and lists the blocks of every interior
// centre whose stencil holds one of them, each block once. Returns how many.
std::size_t listCurveBlocks(const Curve& curve, std::int32_t width, std::int32_t height,
                            std::int32_t stride, CurveScratch& scratch) {
    BlockLister lister{scratch.marks.data() + stride, scratch.blocks.get(), 0, width, stride};
    // A pixel's blocks follow from how it lies on its chord, and most pixels need
    // far fewer checks than all four.
    forEachChord(curve, [&](const ChordWalk& chord) {
        if (chord.alongX) {
            // The chord's pixels in one block column lie in consecutive rows, as it
            // moves at most a row a step: their centres, and those above and below,
            // lie in that column's blocks of those rows and the two beyond. Listed
            // column by column, no pixel tests whether the chord changed rows, a
            // test that follows its slope and that branch prediction kept missing.
            // The steps inside the picture are consecutive (both coordinates move
            // one way), so only the first and last need their row's neighbouring
            // block besides.
            std::int32_t column = -1;  // none yet
            std::int32_t firstRow = 0;
            std::int32_t lastRow = 0;
            std::int32_t lastX = 0;
            walkChordInPicture(chord, width, height, [&](std::int32_t x, std::int32_t y) {
                const std::int32_t rowStart = y * stride;
                lister.marks[rowStart + x] |= kDrawnMark;
                if ((x & kBlockColumn) != column) {
                    if (column < 0) {
                        listBlock(lister, rowStart, std::max(x - 1, 0) & kBlockColumn);
                    } else {
                        listColumnRows(lister, column, firstRow, lastRow);
                    }
                    column = x & kBlockColumn;
                    firstRow = rowStart;
                }
                lastRow = rowStart;
                lastX = x;
            });
            if (column >= 0) {
                listColumnRows(lister, column, firstRow, lastRow);
                listBlock(lister, lastRow, std::min(lastX + 1, width - 1) & kBlockColumn);
            }
            return;
        }
        // The centres above and below a pixel lie in the blocks the chord's pixels
        // in those rows list, from x - 1 to x + 1, except beyond its ends.
        bool first = true;
        std::int32_t lastRowStart = 0;
        std::int32_t lastX = 0;
        walkChordInPicture(chord, width, height, [&](std::int32_t x, std::int32_t y) {
            const std::int32_t rowStart = y * stride;
            lister.marks[rowStart + x] |= kDrawnMark;
            listBlocksInRow(lister, rowStart, x);
            if (first) {
                listBlock(lister, rowStart - stride, x & kBlockColumn);
                first = false;
            }
            lastRowStart = rowStart;
            lastX = x;
        });
        if (!first) {
            listBlock(lister, lastRowStart + stride, lastX & kBlockColumn);
        }
    });
    return lister.blockCount;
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
