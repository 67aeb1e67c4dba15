#pragma once

#include <cstdint>
#include <vector>

#include "strandel/pixels.h"

namespace strandel {

// The fitting search's distance: the sum over every pixel of the squared
// differences of its red, green and blue levels. Unlike the blurred distance it
// sees every pixel on its own, so coloured noise that averages out to the right
// colour still costs what it is off by. Integers throughout, so it is exact.
inline std::int32_t colorError(PackedColor a, PackedColor b) {
    const std::int32_t red = colorRed(a) - colorRed(b);
    const std::int32_t green = colorGreen(a) - colorGreen(b);
    const std::int32_t blue = colorBlue(a) - colorBlue(b);
    return red * red + green * green + blue * blue;
}

std::int64_t fitDistance(const PackedColor* target, const PackedColor* picture, std::int32_t width,
                         std::int32_t height);

// Pixels are grouped in square tiles whose errors are summed, so that a search
// can send more candidates where the picture is still far from the target.
constexpr std::int32_t kFitTileSize = 16;

// The committed picture's distance, kept per pixel so that a curve costs work in
// proportion to its length.
struct FitCache {
    std::int32_t width = 0;
    std::int32_t height = 0;
    const PackedColor* target = nullptr;  // not owned
    // Per pixel: its error were it black, minus its error now. Painting the pixel
    // in colour c changes the distance by |c|^2 - 2 c.t + excessOfBlack.
    std::vector<std::int32_t> excessOfBlack;
    std::int32_t tilesAcross = 0;
    std::int32_t tilesDown = 0;
    std::vector<std::int64_t> tileErrors;  // row-major, tilesAcross x tilesDown
    std::int64_t distance = 0;
};

// Marks the pixels a curve has already counted; one per thread.
struct FitScratch {
    std::vector<std::uint32_t> stamps;
    std::uint32_t stamp = 0;
};

// A curve's best colour and what it does to the distance in that colour.
struct CurveFit {
    PackedColor color = 0;
    std::int64_t change = 0;
    std::int32_t pixelCount = 0;  // distinct pixels of the curve inside the picture
};

// False when the memory cannot be had.
bool prepareFitCache(FitCache& cache, const PackedColor* target, const PackedColor* picture,
                     std::int32_t width, std::int32_t height);
bool prepareFitScratch(FitScratch& scratch, std::int32_t width, std::int32_t height);

// The colour that brings the picture closest to the target when the curve is drawn
// in it over `cache`'s picture (each channel the rounded mean of the target over
// the curve's pixels, halves up), and the change of the distance it makes. The
// curve's own colour is ignored.
CurveFit fitCurve(const FitCache& cache, const Curve& curve, FitScratch& scratch);

// Draws the curve on `picture` and brings the cache up to date with it.
void commitFittedCurve(FitCache& cache, PackedColor* picture, const Curve& curve);

}  // namespace strandel
