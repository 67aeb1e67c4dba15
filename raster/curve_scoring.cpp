#include "raster/curve_scoring.h"

#include <algorithm>
#include <new>

#include "raster/canvas_distance.h"
#include "raster/draw_curve.h"

namespace {

bool isInterior(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    return x >= 1 && x <= width - 2 && y >= 1 && y <= height - 2;
}

// Five-point stencil means, packed like a colour; `pixelAt` gives each pixel's value.
template <typename PixelAt>
[[gnu::always_inline]] inline PackedColor stencilMeans(std::int32_t i, std::int32_t width,
                                                       PixelAt pixelAt) {
    const PackedColor stencil[5] = {pixelAt(i), pixelAt(i - 1), pixelAt(i + 1), pixelAt(i - width),
                                    pixelAt(i + width)};
    int red = 0;
    int green = 0;
    int blue = 0;
    for (const PackedColor color : stencil) {
        red += colorRed(color);
        green += colorGreen(color);
        blue += colorBlue(color);
    }
    return packColor(red / 5, green / 5, blue / 5);
}

[[gnu::always_inline]] inline std::int32_t termOfMeans(PackedColor canvasMeans,
                                                       PackedColor targetMeans) {
    return pixelTerm(colorRed(canvasMeans) - colorRed(targetMeans),
                     colorGreen(canvasMeans) - colorGreen(targetMeans),
                     colorBlue(canvasMeans) - colorBlue(targetMeans));
}

std::int32_t committedTerm(const DistanceCache& cache, const PackedColor* committed,
                           std::int32_t i) {
    const PackedColor means =
        stencilMeans(i, cache.width, [committed](std::int32_t j) { return committed[j]; });
    return termOfMeans(means, cache.centres[i].targetMeans);
}

// Calls visit(centre) for each interior pixel whose stencil holds pixel (x, y).
template <typename Visit>
void forEachStencilCentre(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                          Visit&& visit) {
    const std::int32_t offsets[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& offset : offsets) {
        const std::int32_t cx = x + offset[0];
        const std::int32_t cy = y + offset[1];
        if (isInterior(cx, cy, width, height)) {
            visit(cy * width + cx);
        }
    }
}

}  // namespace

bool prepareDistanceCache(DistanceCache& cache, const PackedColor* target,
                          const PackedColor* committed, std::int32_t width, std::int32_t height) {
    const std::size_t pixelCount = static_cast<std::size_t>(width) * height;
    try {
        cache.centres.assign(pixelCount, StencilCentre{0, 0});
    } catch (const std::bad_alloc&) {
        return false;
    }
    cache.width = width;
    cache.height = height;
    cache.distance = 0;
    for (std::int32_t y = 1; y < height - 1; ++y) {
        for (std::int32_t x = 1; x < width - 1; ++x) {
            const std::int32_t i = y * width + x;
            cache.centres[i].targetMeans =
                stencilMeans(i, width, [target](std::int32_t j) { return target[j]; });
            cache.centres[i].term = committedTerm(cache, committed, i);
            cache.distance += cache.centres[i].term;
        }
    }
    return true;
}

bool prepareCurveScratch(CurveScratch& scratch, std::int32_t width, std::int32_t height) {
    // Each of the 16 chords sets at most one pixel per column or per row.
    const std::size_t longestCurve = 16 * (static_cast<std::size_t>(std::max(width, height)) + 1);
    const std::size_t rowSize = static_cast<std::size_t>(width);
    try {
        scratch.marks.assign(rowSize * (static_cast<std::size_t>(height) + 2), kNotCentreMark);
        scratch.drawn.assign(longestCurve, 0);
        scratch.affected.assign(5 * longestCurve, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::int32_t y = 1; y < height - 1; ++y) {
        for (std::int32_t x = 1; x < width - 1; ++x) {
            scratch.marks[rowSize * (y + 1) + x] = 0;
        }
    }
    return true;
}

std::int64_t curveDistanceChange(const DistanceCache& cache, const PackedColor* committed,
                                 const Curve& curve, CurveScratch& scratch) {
    const std::int32_t width = cache.width;
    const std::int32_t height = cache.height;
    // Indexed by pixel: the margin row above the picture comes first.
    std::uint8_t* marks = scratch.marks.data() + width;
    std::int32_t* drawn = scratch.drawn.data();
    std::int32_t* affected = scratch.affected.data();
    std::size_t drawnCount = 0;
    std::size_t affectedCount = 0;
    // Lists the centre once and notes which of its stencil pixels is on the curve.
    const auto affect = [&](std::int32_t centre, int position) {
        if ((marks[centre] & kNotCentreMark) != 0) {
            return;
        }
        if ((marks[centre] & kAffectedMark) == 0) {
            affected[affectedCount++] = centre;
        }
        marks[centre] |=
            static_cast<std::uint8_t>(kAffectedMark | (1 << (kStencilShift + position)));
    };
    walkCurve(curve, [&](std::int32_t x, std::int32_t y) {
        if (x < 0 || x >= width || y < 0 || y >= height) {
            return;
        }
        const std::int32_t p = y * width + x;
        if ((marks[p] & kDrawnMark) != 0) {
            return;
        }
        marks[p] |= kDrawnMark;
        drawn[drawnCount++] = p;
        // The pixel is its own stencil's centre, its left neighbour's right pixel,
        // its right neighbour's left pixel, and so on.
        affect(p, 0);
        affect(p - 1, 2);
        affect(p + 1, 1);
        affect(p - width, 4);
        affect(p + width, 3);
    });

    const std::int64_t change =
        termChanges({affected, affectedCount, committed, marks, cache.centres.data(), width,
                     static_cast<PackedColor>(curve.color)});
    for (std::size_t k = 0; k < drawnCount; ++k) {
        marks[drawn[k]] &= static_cast<std::uint8_t>(~kDrawnMark);
    }
    for (std::size_t k = 0; k < affectedCount; ++k) {
        marks[affected[k]] &= kDrawnMark;
    }
    return change;
}

void commitCurve(DistanceCache& cache, PackedColor* committed, const Curve& curve) {
    const std::int32_t width = cache.width;
    const std::int32_t height = cache.height;
    drawCurve(committed, width, height, curve.startX, curve.startY, curve.endX, curve.endY,
              curve.ctrlX, curve.ctrlY, curve.color);
    // A centre reached twice is recomputed to the same term the second time.
    walkCurve(curve, [&](std::int32_t x, std::int32_t y) {
        if (x < 0 || x >= width || y < 0 || y >= height) {
            return;
        }
        forEachStencilCentre(x, y, width, height, [&](std::int32_t centre) {
            const std::int32_t term = committedTerm(cache, committed, centre);
            cache.distance += term - cache.centres[centre].term;
            cache.centres[centre].term = term;
        });
    });
}
