#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "strandel/pixels.h"

namespace strandel {

// A fitting-mode stroke, as an SVG path draws it: a quadratic Bezier from the
// start point towards the control point to the end point, with butt ends.
// Coordinates are tenths of a pixel in SVG's frame: 0 is the picture's left or
// top edge, so 5 is the centre of the first column or row.
struct Stroke {
    std::int32_t startX = 0;
    std::int32_t startY = 0;
    std::int32_t controlX = 0;
    std::int32_t controlY = 0;
    std::int32_t endX = 0;
    std::int32_t endY = 0;
    std::int32_t width = 10;     // tenths of a pixel, kMinStrokeWidth to kMaxStrokeWidth
    std::int32_t opacity = 255;  // n / 255, 1 to 255
    PackedColor color = 0;

    friend constexpr bool operator==(const Stroke&, const Stroke&) = default;
};

constexpr std::int32_t kMinStrokeWidth = 10;
constexpr std::int32_t kMaxStrokeWidth = 320;

// How much of one pixel's square a stroke covers, in 255ths (1 to 255).
struct PixelCoverage {
    std::int32_t pixel;  // y * width + x
    std::int32_t coverage;
};

// What coverStroke works in, reused from call to call, a few numbers per row of
// the picture and per pixel of the stroke; one per thread.
struct StrokeScratch {
    // A pixel that an edge of the stroke's outline crosses: the change it makes to
    // the covered share from there on along its row.
    struct Cell {
        std::int32_t x;
        std::int32_t next;  // the row's next cell in `cells`, or -1
        double change;
    };
    std::uint32_t stamp = 0;
    std::vector<std::uint32_t> rowStamps;  // per row: the call that reached it
    std::vector<std::int32_t> rowFirstCells;
    std::vector<double> rowCarries;  // per row: the changes left of the picture
    std::vector<std::int32_t> rows;  // the rows reached, in the order reached
    std::vector<Cell> cells;
    std::vector<Cell> rowCells;  // one row's cells, sorted
    std::vector<PixelCoverage> covered;
};

// Every pixel inside a picture of width x height that the stroke covers, each once
// with the share of its square the stroke's area takes, row by row in the order
// the stroke reaches the rows, each row from left to right. Valid until the next
// call with the same scratch.
std::span<const PixelCoverage> coverStroke(const Stroke& stroke, std::int32_t width,
                                           std::int32_t height, StrokeScratch& scratch);

// a * b / 255 rounded to the nearest whole number, for a and b from 0 to 255, as
// 8-bit renderers multiply levels.
constexpr std::int32_t multiplyLevels(std::int32_t a, std::int32_t b) {
    const std::int32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// A colour level times the stroke's opacity, as rsvg-convert (cairo's image
// surface) premultiplies it: to 16 bits rounded, then the top 8 bits.
constexpr std::int32_t premultipliedLevel(std::int32_t level, std::int32_t opacity) {
    return ((2 * level * opacity * 257 + 255) / 510) >> 8;
}

// One level of a pixel after a stroke of opacity `opacity` (1 to 255) that covers
// `coverage` 255ths of it is laid over it, with the renderer's rounding at every
// step: its premultiplied colour times the coverage, plus the level below times
// what the coverage leaves of it. Over many faint strokes those roundings add up,
// so they are the renderer's own.
constexpr std::int32_t blendLevel(std::int32_t below, std::int32_t level, std::int32_t coverage,
                                  std::int32_t opacity) {
    const std::int32_t over = multiplyLevels(premultipliedLevel(level, opacity), coverage);
    const std::int32_t sum = over + multiplyLevels(below, 255 - multiplyLevels(opacity, coverage));
    return sum < 255 ? sum : 255;
}

constexpr PackedColor blendPixel(PackedColor below, PackedColor color, std::int32_t coverage,
                                 std::int32_t opacity) {
    return packColor(blendLevel(colorRed(below), colorRed(color), coverage, opacity),
                     blendLevel(colorGreen(below), colorGreen(color), coverage, opacity),
                     blendLevel(colorBlue(below), colorBlue(color), coverage, opacity));
}

// Lays the stroke over the picture, pixel by pixel as coverStroke lists them.
void drawStroke(PackedColor* picture, std::int32_t width, std::int32_t height, const Stroke& stroke,
                StrokeScratch& scratch);

// The same with a scratch of its own, for a caller that draws now and then.
void drawStroke(PackedColor* picture, std::int32_t width, std::int32_t height,
                const Stroke& stroke);

}  // namespace strandel
