#pragma once

#include <cstdint>
#include <memory>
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
// Coordinates lie within this many tenths of a pixel of 0 either way; a stroke
// with one beyond covers nothing.
constexpr std::int32_t kFarthestStrokeCoordinate = 1 << 29;

// How much of one pixel's square a stroke covers, in 255ths (1 to 255).
struct PixelCoverage {
    std::int32_t pixel;  // y * width + x
    std::int32_t coverage;
};

// What coverStroke works in, reused from call to call: a few numbers per edge of
// the stroke's outline and per pixel of a row; one per thread.
struct StrokeScratch {
    // An edge of the outline from its top to its bottom, and which way it went.
    struct Edge {
        double topX;
        double topY;
        double bottomY;
        double slope;  // change of x per unit of y
        double sign;   // 1 downwards, -1 upwards
    };
    // An edge's part within the row being listed: its x at the part's top and
    // bottom, the part's height signed by the edge's direction, and the whole
    // numbers below and above its x.
    struct Piece {
        double x;
        double xNext;
        double height;
        std::int64_t leftCell;
        std::int64_t rightCell;
    };
    std::vector<Edge> edges;
    std::vector<std::int32_t> order;   // the edges by their tops
    std::vector<std::int32_t> active;  // the edges crossing the row being listed
    std::vector<Piece> pieces;
    std::vector<double> rowChanges;  // per pixel of a row: what the pieces add; 0 between rows
    // The list coverStroke returns, grown by hand: a vector's resizing row by row
    // cost a fifth of a thin stroke's time.
    std::unique_ptr<PixelCoverage[]> covered;
    std::size_t coveredRoom = 0;
    std::size_t coveredCount = 0;
};

// Every pixel inside a picture of width x height that the stroke covers, each once
// with the share of its square the stroke's area takes, row by row from the top,
// each row from the left. Valid until the next call with the same scratch.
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
