/*
 * Finds the best single colour for a curve and how much painting it would change the squared error
 * against the target. prepareFitCache first records each pixel's current error in a form that can
 * be summed along a curve. fitCurve then tries curves without touching the picture or the cache,
 * and commitFittedCurve paints a chosen one and brings the cache up to date. The picture must not
 * change in any other way in between, or the cached errors no longer match it.
 */
#include "raster/color_fit.h"

#include <algorithm>
#include <new>

#include "raster/draw_curve.h"

namespace strandel {

namespace {

std::int32_t squaredLevels(PackedColor color) {
    return colorError(color, 0);
}

std::size_t tileOf(const FitCache& cache, std::int32_t x, std::int32_t y) {
    return static_cast<std::size_t>(y / kFitTileSize) * cache.tilesAcross + x / kFitTileSize;
}

// The level nearest to sum / count, halves up; sum and count are not negative.
std::int32_t roundedMean(std::int64_t sum, std::int32_t count) {
    // Adding half the divisor rounds: sum 5 over 2 pixels gives (10 + 2) / 4 = 3.
    return static_cast<std::int32_t>((2 * sum + count) / (2 * static_cast<std::int64_t>(count)));
}

// n c^2 - 2 c sum: a channel's share of the change for n pixels whose target
// levels add up to sum.
std::int64_t channelChange(std::int32_t level, std::int64_t sum, std::int32_t count) {
    // Targets 10 and 20 with level 15 give 450 - 900 = -450; adding their squares, 500, leaves the
    // true error 50. The squares come in through the cached excess.
    return static_cast<std::int64_t>(count) * level * level - 2 * level * sum;
}

}  // namespace

std::int64_t fitDistance(const PackedColor* target, const PackedColor* picture, std::int32_t width,
                         std::int32_t height) {
    const std::int64_t pixelCount = static_cast<std::int64_t>(width) * height;
    std::int64_t distance = 0;
    for (std::int64_t i = 0; i < pixelCount; ++i) {
        distance += colorError(target[i], picture[i]);
    }
    return distance;
}

// Keeps the pointer to `target`, which must outlive the cache. After false the cache is only
// partly set up and must not be used.
bool prepareFitCache(FitCache& cache, const PackedColor* target, const PackedColor* picture,
                     std::int32_t width, std::int32_t height) {
    const std::size_t pixelCount = static_cast<std::size_t>(width) * height;
    cache.width = width;
    cache.height = height;
    cache.target = target;
    // Rounded up, so that a partial tile at the right or bottom edge has its own entry.
    cache.tilesAcross = (width + kFitTileSize - 1) / kFitTileSize;
    cache.tilesDown = (height + kFitTileSize - 1) / kFitTileSize;
    try {
        cache.excessOfBlack.assign(pixelCount, 0);
        cache.tileErrors.assign(static_cast<std::size_t>(cache.tilesAcross) * cache.tilesDown, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    cache.distance = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            const std::int32_t error = colorError(target[i], picture[i]);
            // Target squares minus the present error: the part of a repaint's change that does not
            // depend on the new colour.
            cache.excessOfBlack[i] = squaredLevels(target[i]) - error;
            cache.tileErrors[tileOf(cache, x, y)] += error;
            cache.distance += error;
        }
    }
    return true;
}

bool prepareFitScratch(FitScratch& scratch, std::int32_t width, std::int32_t height) {
    try {
        scratch.stamps.assign(static_cast<std::size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Marks of 0 mean unvisited, as fitCurve raises the stamp to 1 before its first walk.
    scratch.stamp = 0;
    return true;
}

CurveFit fitCurve(const FitCache& cache, const Curve& curve, FitScratch& scratch) {
    const std::int32_t width = cache.width;
    const std::int32_t height = cache.height;
    // A new stamp makes all old marks stale without clearing them. Only when the counter wraps to
    // 0 are they wiped, since old marks could match again.
    if (++scratch.stamp == 0) {
        std::fill(scratch.stamps.begin(), scratch.stamps.end(), 0);
        scratch.stamp = 1;
    }
    const std::uint32_t stamp = scratch.stamp;
    std::uint32_t* stamps = scratch.stamps.data();
    const PackedColor* target = cache.target;
    const std::int32_t* excessOfBlack = cache.excessOfBlack.data();
    std::int32_t count = 0;
    std::int64_t red = 0;
    std::int64_t green = 0;
    std::int64_t blue = 0;
    std::int64_t excess = 0;
    walkCurveInPicture(curve, width, height, [&](std::int32_t x, std::int32_t y) {
        const std::size_t p = static_cast<std::size_t>(y) * width + x;
        // A curve can reach a pixel twice, but it must weigh only once in the mean and the change.
        if (stamps[p] == stamp) {
            return;
        }
        stamps[p] = stamp;
        ++count;
        red += colorRed(target[p]);
        green += colorGreen(target[p]);
        blue += colorBlue(target[p]);
        excess += excessOfBlack[p];
    });
    // Nothing inside the picture: the means below would divide by zero.
    if (count == 0) {
        return {};
    }
    const std::int32_t r = roundedMean(red, count);
    const std::int32_t g = roundedMean(green, count);
    const std::int32_t b = roundedMean(blue, count);
    // The change is new error minus old, so a negative value means the curve brings the picture
    // closer to the target.
    return {packColor(r, g, b),
            channelChange(r, red, count) + channelChange(g, green, count) +
                channelChange(b, blue, count) + excess,
            count};
}

// `curve.color` must already hold the colour to paint. The cache stays right only if drawCurve
// paints the same pixels that the walk visits.
void commitFittedCurve(FitCache& cache, PackedColor* picture, const Curve& curve) {
    const std::int32_t width = cache.width;
    const std::int32_t height = cache.height;
    drawCurve(picture, width, height, curve);
    // A pixel reached twice changes nothing the second time.
    walkCurveInPicture(curve, width, height, [&](std::int32_t x, std::int32_t y) {
        const std::size_t p = static_cast<std::size_t>(y) * width + x;
        // Undoes the subtraction to get the old error back; on a second visit it equals `after`,
        // so the totals stay put.
        const std::int32_t before = squaredLevels(cache.target[p]) - cache.excessOfBlack[p];
        const std::int32_t after = colorError(cache.target[p], curve.color);
        cache.excessOfBlack[p] = squaredLevels(cache.target[p]) - after;
        cache.tileErrors[tileOf(cache, x, y)] += after - before;
        cache.distance += after - before;
    });
}

}  // namespace strandel
