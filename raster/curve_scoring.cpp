#include "raster/curve_scoring.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "raster/canvas_distance.h"
#include "raster/draw_curve.h"
#include "raster/stencil_means.h"

namespace {

std::int32_t committedTerm(const DistanceCache& cache, const PackedColor* committed,
                           std::int32_t i) {
    const ChannelMeans means =
        stencilMeans(i, cache.width, [committed](std::int32_t j) { return committed[j]; });
    return termOfMeans(means, unpackMeans(cache.pixels[i].targetMeans));
}

struct CurveListing {
    std::size_t blockCount;
    std::size_t drawnOnEdgeCount;
};

// Marks the curve's pixels in the scratch and lists the blocks of every interior
// centre whose stencil holds one of them, each block once.
CurveListing listCurveBlocks(const Curve& curve, std::int32_t width, std::int32_t height,
                             CurveScratch& scratch) {
    // Indexed by pixel: the margin row above the picture comes first.
    std::uint8_t* marks = scratch.marks.data() + width;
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
        const std::int32_t p = y * width + x;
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
                listBlock(rowStart - width, x);
                listBlock(rowStart + width, x);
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
            listBlock(rowStart - width, x & blockColumn);
        }
        if (step.alongX || step.last) {
            listBlock(rowStart + width, x & blockColumn);
        }
    });
    return {blockCount, drawnOnEdgeCount};
}

// Leaves the marks as prepareCurveScratch made them.
void clearCurveMarks(const CurveListing& listing, std::int32_t width, CurveScratch& scratch) {
    std::uint8_t* marks = scratch.marks.data() + width;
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

}  // namespace

bool prepareDistanceCache(DistanceCache& cache, const PackedColor* target,
                          const PackedColor* committed, std::int32_t width, std::int32_t height) {
    const std::size_t pixelCount = static_cast<std::size_t>(width) * height;
    try {
        cache.pixels.assign(pixelCount + kScoringSlack, CachedPixel{0, 0});
    } catch (const std::bad_alloc&) {
        return false;
    }
    cache.width = width;
    cache.height = height;
    cache.distance = 0;
    for (std::int32_t y = 1; y < height - 1; ++y) {
        for (std::int32_t x = 1; x < width - 1; ++x) {
            const std::int32_t i = y * width + x;
            cache.pixels[i].targetMeans =
                packMeans(stencilMeans(i, width, [target](std::int32_t j) { return target[j]; }));
            cache.pixels[i].term = committedTerm(cache, committed, i);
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
    const std::size_t rowSize = static_cast<std::size_t>(width);
    const std::size_t rows = static_cast<std::size_t>(height) + 2;
    const std::size_t blocksPerRow = (rowSize + kBlockWidth - 1) / kBlockWidth;
    const std::size_t rowsWithCentres = static_cast<std::size_t>(std::max(height - 2, 0));
    try {
        scratch.marks.assign(rowSize * rows + kScoringSlack, 0);
        scratch.drawnOnEdges.assign(2 * rowSize, 0);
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

std::int64_t curveDistanceChange(const DistanceCache& cache, const PackedColor* committed,
                                 const Curve& curve, CurveScratch& scratch) {
    const CurveListing listing = listCurveBlocks(curve, cache.width, cache.height, scratch);
    const std::int64_t change = termChanges({scratch.blocks.get(), listing.blockCount, committed,
                                             scratch.marks.data() + cache.width,
                                             cache.pixels.data(), cache.width, curve.color});
    clearCurveMarks(listing, cache.width, scratch);
    return change;
}

void commitCurve(DistanceCache& cache, PackedColor* committed, const Curve& curve,
                 CurveScratch& scratch) {
    // Scored as a candidate, before it is drawn, with the new terms written back.
    const CurveListing listing = listCurveBlocks(curve, cache.width, cache.height, scratch);
    TermChangeInput input{
        scratch.blocks.get(), listing.blockCount, committed,  scratch.marks.data() + cache.width,
        cache.pixels.data(),  cache.width,        curve.color};
    input.updated = cache.pixels.data();
    cache.distance += termChanges(input);
    clearCurveMarks(listing, cache.width, scratch);
    drawCurve(committed, cache.width, cache.height, curve);
}
