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

struct CurveListing {
    std::size_t blockCount;
    std::size_t drawnOnEdgeCount;
};

// Marks the curve's pixels in the scratch and lists the blocks of every interior
// centre whose stencil holds one of them, each block once.
CurveListing listCurveBlocks(const Curve& curve, std::int32_t width, std::int32_t height,
                             std::int32_t stride, CurveScratch& scratch) {
    // Indexed by pixel: the margin row above the picture comes first.
    std::uint8_t* marks = scratch.marks.data() + stride;
    CentreBlock* blocks = scratch.blocks.get();
    std::int32_t* drawnOnEdges = scratch.drawnOnEdges.data();
    std::size_t blockCount = 0;
    std::size_t drawnOnEdgeCount = 0;
    const auto listBlock = [&](std::int32_t rowStart, std::int32_t column) {
        const std::int32_t start = rowStart + column;
        if ((marks[start] & (kListedMark | kNeverListedMark)) == 0) {
            marks[start] |= kListedMark;
            blocks[blockCount++] = {start, column};
        }
    };
    const std::int32_t blockColumn = ~(kBlockWidth - 1);
    // Once the walk is over, every block holding an interior centre whose stencil
    // holds a drawn pixel is listed.
    std::int32_t previous = -2;
    walkCurve(curve, [&](std::int32_t x, std::int32_t y, ChordStep step) {
        if (x < 0 || x >= width || y < 0 || y >= height) {
            return;
        }
        const std::int32_t p = y * stride + x;
        // The pixel left of it was visited last, and is no border pixel, whose
        // blocks above and below go unlisted.
        const bool followsInRow = p == previous + 1 && x > 1;
        previous = p;
        if ((marks[p] & kDrawnMark) != 0) {
            return;
        }
        marks[p] |= kDrawnMark;
        if (y == 0 || y == height - 1) {
            drawnOnEdges[drawnOnEdgeCount++] = p;
        }
        // The pixel is in the stencils of itself, its left and right neighbours
        // (in this row) and the pixels above and below it. The blocks of the
        // first two hold the pixel itself.
        const std::int32_t rowStart = p - x;
        if (followsInRow) {
            // Its left neighbour's blocks hold all but a block beginning at x + 1,
            // or at x in the rows above and below.
            if ((x & (kBlockWidth - 1)) == kBlockWidth - 1 && x + 1 < width) {
                listBlock(rowStart, x + 1);
            }
            if ((x & (kBlockWidth - 1)) == 0) {
                listBlock(rowStart - stride, x);
                listBlock(rowStart + stride, x);
            }
            return;
        }
        const std::int32_t left = std::max(x - 1, 0) & blockColumn;
        const std::int32_t right = std::min(x + 1, width - 1) & blockColumn;
        listBlock(rowStart, left);
        listBlock(rowStart, right);
        // On a chord stepping along y, the centres above and below lie in the
        // blocks its pixels in those rows list, from x - 1 to x + 1, except
        // beyond its ends.
        if (step.alongX || step.first) {
            listBlock(rowStart - stride, x & blockColumn);
        }
        if (step.alongX || step.last) {
            listBlock(rowStart + stride, x & blockColumn);
        }
    });
    return {blockCount, drawnOnEdgeCount};
}

// Leaves the marks as prepareCurveScratch made them.
void clearCurveMarks(const CurveListing& listing, std::int32_t stride, CurveScratch& scratch) {
    std::uint8_t* marks = scratch.marks.data() + stride;
    const CentreBlock* blocks = scratch.blocks.get();
    const std::int32_t* drawnOnEdges = scratch.drawnOnEdges.data();
    // Every drawn pixel off the top and bottom rows lies in a listed block.
    constexpr std::uint32_t kKeptInEachByte = 0x01010101u * kNeverListedMark;
    for (std::size_t k = 0; k < listing.blockCount; ++k) {
        std::uint32_t four;
        std::memcpy(&four, marks + blocks[k].start, sizeof four);
        four &= kKeptInEachByte;
        std::memcpy(marks + blocks[k].start, &four, sizeof four);
    }
    for (std::size_t k = 0; k < listing.drawnOnEdgeCount; ++k) {
        marks[drawnOnEdges[k]] = kNeverListedMark;
    }
}

TermChangeInput scoringInput(const DistanceCache& cache, const CurveListing& listing,
                             CurveScratch& scratch, PackedColor color) {
    return {scratch.blocks.get(),   listing.blockCount,
            cache.committed.data(), scratch.marks.data() + cache.stride,
            cache.pixels.data(),    cache.width,
            cache.stride,           color};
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
        scratch.drawnOnEdges.assign(2 * static_cast<std::size_t>(width), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Left unwritten, so that only the pages the curves reach become resident.
    scratch.blocks.reset(
        new (std::nothrow) CentreBlock[std::min(4 * longestCurve, rowsWithCentres * blocksPerRow)]);
    if (scratch.blocks == nullptr) {
        return false;
    }
    // Rows without interior pixels, and the margins, never list a block.
    for (const std::size_t row : {std::size_t{0}, std::size_t{1}, rows - 2, rows - 1}) {
        std::fill_n(scratch.marks.begin() + static_cast<std::ptrdiff_t>(row * rowSize), rowSize,
                    kNeverListedMark);
    }
    return true;
}

std::int64_t curveDistanceChange(const DistanceCache& cache, const Curve& curve,
                                 CurveScratch& scratch) {
    const CurveListing listing =
        listCurveBlocks(curve, cache.width, cache.height, cache.stride, scratch);
    const std::int64_t change = termChanges(scoringInput(cache, listing, scratch, curve.color));
    clearCurveMarks(listing, cache.stride, scratch);
    return change;
}

void commitCurve(DistanceCache& cache, PackedColor* committed, const Curve& curve,
                 CurveScratch& scratch) {
    // Scored as a candidate, before it is drawn, with the new terms written back.
    const CurveListing listing =
        listCurveBlocks(curve, cache.width, cache.height, cache.stride, scratch);
    TermChangeInput input = scoringInput(cache, listing, scratch, curve.color);
    input.updated = cache.pixels.data();
    cache.distance += termChanges(input);
    clearCurveMarks(listing, cache.stride, scratch);
    drawCurve(committed, cache.width, cache.height, curve);
    drawCurveInRows(cache.committed.data(), cache.width, cache.height, cache.stride, curve);
}
