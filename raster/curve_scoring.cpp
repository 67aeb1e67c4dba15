#include "raster/curve_scoring.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "raster/canvas_distance.h"
#include "raster/draw_curve.h"
#include "raster/stencil_means.h"

namespace strandel {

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
constexpr std::uint32_t kFirstLane = 1;
constexpr std::uint32_t kFirstThreeLanes = 0x00010101u;

// Lists a block from `start` of those of its centres in `wanted` that no block
// listed yet, and marks the pixels in `drawn` as drawn; one pass over the four
// marks, with no branch. A block with no such centre takes no room.
[[gnu::always_inline]] inline void listCentres(BlockList& list, std::int32_t start,
                                               std::uint32_t wanted, std::uint32_t drawn = 0) {
    std::uint32_t four;
    std::memcpy(&four, list.marks + start, sizeof four);
    four |= drawn;
    const std::uint32_t fresh = wanted & ~(four | (four >> 1));
    four |= fresh;
    std::memcpy(list.marks + start, &four, sizeof four);
    *list.next = {start, fresh};
    list.next += fresh != 0;
}

// The lanes of a block from `column` that lie in its row: those beyond it are
// the next row's, whose blocks list them.
constexpr std::uint32_t lanesInRow(std::int32_t column, std::int32_t width) {
    return kAllLanes >> (8 * std::max(column + kBlockWidth - width, 0));
}

// Lists one block column's blocks in the rows from `firstRow` to `lastRow` (row
// starts, either way round) and in the rows above and below them.
[[gnu::always_inline]] inline void listColumnRows(BlockList& list, std::int32_t column,
                                                  std::int32_t firstRow, std::int32_t lastRow,
                                                  std::int32_t width, std::int32_t stride) {
    const std::int32_t top = std::min(firstRow, lastRow);
    const std::int32_t bottom = std::max(firstRow, lastRow);
    const std::uint32_t lanes = lanesInRow(column, width);
    for (std::int32_t row = top - stride; row <= bottom + stride; row += stride) {
        listCentres(list, row + column, lanes);
    }
}

// A drawn pixel is in the stencils of itself, its left and right neighbours in
// its row, and the pixels above and below it. How its blocks follow from how it
// lies on its chord lets most pixels list one block or none. The chord lies
// inside the picture.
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
    const std::int32_t firstColumn = std::max(x - 1, 0) & kBlockColumn;
    listCentres(list, rowStart + firstColumn, lanesInRow(firstColumn, width));
    std::int32_t lastRow = rowStart;
    while (x <= lastX) {
        const std::int32_t column = x & kBlockColumn;
        const std::int32_t columnEnd = std::min(column + kBlockWidth - 1, lastX);
        const std::int32_t firstRow = rowStart;
        for (; x <= columnEnd; ++x) {
            // Marked four at a time, as the block's listing then reads them: a
            // wider load of a narrower store waits for the store to be written.
            std::uint32_t four;
            std::memcpy(&four, list.marks + rowStart + column, sizeof four);
            four |= std::uint32_t{kDrawnMark} << (8 * (x - column));
            std::memcpy(list.marks + rowStart + column, &four, sizeof four);
            lastRow = rowStart;
            rowStart += rowStep & offset.advance();
        }
        listColumnRows(list, column, firstRow, lastRow, width, stride);
    }
    const std::int32_t lastColumn = std::min(lastX + 1, width - 1) & kBlockColumn;
    listCentres(list, lastRow + lastColumn, lanesInRow(lastColumn, width));
}

// Along y, a row's centres that the chord reaches are its pixel's and its two
// neighbours': one block, from the left neighbour on, lists them all. The centres
// above and below a pixel are those of its neighbours on the chord, except beyond
// its ends.
//
// On the picture's first column the block starts at the pixel itself instead, so
// that no block starts before a row and reads the row above it from before the
// picture. (A right neighbour beyond the row is the next row's first pixel, which
// holds no centre.) Only chords that reach that column need to test for it; the
// others list every row with the same lanes.
template <bool kMayReachFirstColumn>
[[gnu::always_inline]] inline void listChordAlongY(BlockList& list, const ChordWalk& chord,
                                                   std::int32_t stride) {
    curve_detail::ChordOffset offset = chord.offset;
    // How many pixels before the pixel at `x` its row's block starts.
    const auto before = [](std::int32_t x) { return kMayReachFirstColumn && x == 0 ? 0 : 1; };
    std::int32_t x = chord.base.x;
    std::int32_t pixel = chord.base.y * stride + x;
    listCentres(list, pixel - stride - before(x), kFirstLane << 8 * before(x));
    std::int32_t lastPixel = pixel;
    std::int32_t lastX = x;
    for (std::int32_t row = 0; row <= chord.n; ++row) {
        const std::int32_t pixelLane = 8 * before(x);
        listCentres(list, pixel - before(x), (kFirstThreeLanes << pixelLane) >> 8,
                    std::uint32_t{kDrawnMark} << pixelLane);
        lastPixel = pixel;
        lastX = x;
        const std::int32_t moved = offset.sign & offset.advance();
        x += moved;
        pixel += stride + moved;
    }
    listCentres(list, lastPixel + stride - before(lastX), kFirstLane << 8 * before(lastX));
}

// What listing a curve left in the scratch.
struct ListedCurve {
    std::size_t blockCount;
    // Whether the curve reaches the first or last column, whose drawn pixels the
    // listed blocks may not cover.
    bool reachesBorderColumn;
};

// Marks the curve's pixels in the scratch and lists the interior centres whose
// stencil holds one of them in blocks, each centre once.
ListedCurve listCurveBlocks(const Curve& curve, std::int32_t width, std::int32_t height,
                            std::int32_t stride, CurveScratch& scratch) {
    BlockList list{scratch.marks.data() + stride, scratch.blocks.get()};
    bool reachesBorderColumn = false;
    forEachChord(curve, [&](ChordWalk chord) {
        if (!clipChordToPicture(chord, width, height)) {
            return;
        }
        // The far end may lie beyond the chord's last pixel, and beyond the
        // picture for a cut chord: a border column counts as reached by what lies
        // on or beyond it.
        const std::int32_t lastX = curve_detail::farEnd(chord).x;
        const bool reachesFirstColumn = std::min(chord.base.x, lastX) <= 0;
        reachesBorderColumn |= reachesFirstColumn || std::max(chord.base.x, lastX) >= width - 1;
        // A copy of its own, which the stores to the marks cannot alias, stays in
        // registers while the chord is listed.
        BlockList chordList = list;
        if (chord.alongX) {
            listChordAlongX(chordList, chord, width, stride);
        } else if (reachesFirstColumn) {
            listChordAlongY<true>(chordList, chord, stride);
        } else {
            listChordAlongY<false>(chordList, chord, stride);
        }
        list.next = chordList.next;
    });
    return {static_cast<std::size_t>(list.next - scratch.blocks.get()), reachesBorderColumn};
}

// Leaves the marks as prepareCurveScratch made them.
void clearCurveMarks(const Curve& curve, const ListedCurve& listed, std::int32_t width,
                     std::int32_t height, std::int32_t stride, CurveScratch& scratch) {
    std::uint8_t* marks = scratch.marks.data() + stride;
    const CentreBlock* blocks = scratch.blocks.get();
    // Every drawn pixel off the border lies in a listed block, as its centre is
    // listed, and the block that lists a centre holds its mark. The top and bottom
    // rows are set back whole, as listing them pixel by pixel cost more; the first
    // and last columns pixel by pixel, as curves seldom reach them.
    constexpr std::uint32_t kKeptInEachByte = kAllLanes * kNoCentreMark;
    for (std::size_t k = 0; k < listed.blockCount; ++k) {
        std::uint32_t four;
        std::memcpy(&four, marks + blocks[k].start, sizeof four);
        four &= kKeptInEachByte;
        std::memcpy(marks + blocks[k].start, &four, sizeof four);
    }
    if (listed.reachesBorderColumn) {
        walkCurveInPicture(curve, width, height, [&](std::int32_t x, std::int32_t y) {
            if (x == 0 || x == width - 1) {
                marks[static_cast<std::ptrdiff_t>(y) * stride + x] &=
                    static_cast<std::uint8_t>(~kDrawnMark);
            }
        });
    }
    std::fill_n(marks, width, kNoCentreMark);
    std::fill_n(marks + static_cast<std::ptrdiff_t>(height - 1) * stride, width, kNoCentreMark);
}

TermChangeInput scoringInput(const DistanceCache& cache, std::size_t blockCount,
                             CurveScratch& scratch, PackedColor color) {
    TermChangeInput input{scratch.blocks.get(),
                          blockCount,
                          cache.committed.data(),
                          scratch.marks.data() + cache.stride,
                          cache.pixels.data(),
                          cache.stride,
                          color};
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
    // Each of the 16 chords sets at most one pixel per column or per row, a drawn
    // pixel lists at most two blocks and a chord two more at its ends; nor can
    // there be more blocks than centres, as each lists one of its own.
    const std::size_t longestCurve = 16 * (static_cast<std::size_t>(std::max(width, height)) + 1);
    const std::size_t rowSize = static_cast<std::size_t>(scoringRowLength(width));
    const std::size_t rows = static_cast<std::size_t>(height) + 2;
    const std::size_t centres = static_cast<std::size_t>(std::max(width - 2, 0)) *
                                static_cast<std::size_t>(std::max(height - 2, 0));
    try {
        scratch.marks.assign(rowSize * rows + kScoringSlack, kNoCentreMark);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Left unwritten, so that only the pages the curves reach become resident. One
    // more, which a block that lists no centre writes before it is dropped.
    const std::size_t mostBlocks = std::min(4 * longestCurve, centres);
    scratch.blocks.reset(new (std::nothrow) CentreBlock[mostBlocks + 1]);
    if (scratch.blocks == nullptr) {
        return false;
    }
    scratch.gathered.reset(new (std::nothrow) std::int32_t[gatheredLanes(mostBlocks)]);
    if (scratch.gathered == nullptr) {
        return false;
    }
    // Only the interior holds centres: every other pixel, the margins and the
    // rows' ends beyond the picture included, counts as listed for good.
    std::uint8_t* rowMarks = scratch.marks.data() + 2 * rowSize;
    for (std::int32_t y = 1; y < height - 1; ++y, rowMarks += rowSize) {
        std::fill_n(rowMarks + 1, width - 2, std::uint8_t{0});
    }
    return true;
}

std::int64_t curveDistanceChange(const DistanceCache& cache, const Curve& curve,
                                 CurveScratch& scratch, std::int64_t limit) {
    const ListedCurve listed =
        listCurveBlocks(curve, cache.width, cache.height, cache.stride, scratch);
    TermChangeInput input = scoringInput(cache, listed.blockCount, scratch, curve.color);
    input.limit = limit;
    const std::int64_t change = termChanges(input);
    clearCurveMarks(curve, listed, cache.width, cache.height, cache.stride, scratch);
    return change;
}

void commitCurve(DistanceCache& cache, PackedColor* committed, const Curve& curve,
                 CurveScratch& scratch) {
    // Scored as a candidate, before it is drawn, with the new terms written back.
    const ListedCurve listed =
        listCurveBlocks(curve, cache.width, cache.height, cache.stride, scratch);
    TermChangeInput input = scoringInput(cache, listed.blockCount, scratch, curve.color);
    input.updated = cache.pixels.data();
    cache.distance += termChanges(input);
    clearCurveMarks(curve, listed, cache.width, cache.height, cache.stride, scratch);
    drawCurve(committed, cache.width, cache.height, curve);
    drawCurveInRows(cache.committed.data(), cache.width, cache.height, cache.stride, curve);
}

}  // namespace strandel
