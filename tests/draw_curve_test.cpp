#include <gtest/gtest.h>

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "raster/draw_curve.h"

namespace strandel {

namespace {

struct Pixel {
    std::int32_t x;
    std::int32_t y;
    auto operator<=>(const Pixel&) const = default;
};

using PixelSet = std::set<Pixel>;

std::string describe(const PixelSet& pixels) {
    std::ostringstream text;
    for (const Pixel& p : pixels) {
        text << '(' << p.x << ',' << p.y << ')';
    }
    return text.str();
}

// The pixels from `from` to `to` inclusive, along a row, a column or a diagonal.
PixelSet run(Pixel from, Pixel to) {
    const std::int32_t stepX = (to.x > from.x) - (to.x < from.x);
    const std::int32_t stepY = (to.y > from.y) - (to.y < from.y);
    PixelSet pixels{from};
    Pixel p = from;
    while (p != to) {
        p = {p.x + stepX, p.y + stepY};
        pixels.insert(p);
    }
    return pixels;
}

PixelSet unite(std::initializer_list<PixelSet> parts) {
    PixelSet pixels;
    for (const PixelSet& part : parts) {
        pixels.insert(part.begin(), part.end());
    }
    return pixels;
}

// A drawing with one string per row, top row first: '#' marks a set pixel.
PixelSet drawing(std::initializer_list<const char*> rows) {
    PixelSet pixels;
    std::int32_t y = 0;
    for (const std::string row : rows) {
        for (std::int32_t x = 0; x < static_cast<std::int32_t>(row.size()); ++x) {
            if (row[x] == '#') {
                pixels.insert({x, y});
            }
        }
        ++y;
    }
    return pixels;
}

// The diagonal from (0, 32) up to (32, 0): each chord is stepped along y from its
// upper end, and truncation toward zero keeps the last step one column short of
// the lower end, so the start pixel itself is never reached.
PixelSet risingStairs() {
    PixelSet pixels;
    for (std::int32_t k = 0; k < 16; ++k) {
        pixels.insert({{2 * k + 2, 30 - 2 * k}, {2 * k + 2, 31 - 2 * k}, {2 * k + 1, 32 - 2 * k}});
    }
    return pixels;
}

struct CurveCase {
    const char* name;
    Pixel start;
    Pixel control;
    Pixel end;
    std::int32_t width;
    std::int32_t height;
    PixelSet expected;
};

constexpr PackedColor kBackground = 0x80A0B0C0u;
constexpr PackedColor kColor = 0xFF123456u;
constexpr std::int32_t kGuard = 64;

// Draws into a canvas filled with the background, between two guard bands.
// Returns the pixels that changed; each must hold exactly the colour word, and
// the guards must be untouched.
PixelSet drawnPixels(Pixel start, Pixel control, Pixel end, std::int32_t width,
                     std::int32_t height) {
    std::vector<PackedColor> buffer(static_cast<std::size_t>(width) * height + 2 * kGuard,
                                    kBackground);
    drawCurve(buffer.data() + kGuard, width, height,
              Curve{start.x, start.y, end.x, end.y, control.x, control.y, kColor});
    PixelSet pixels;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(buffer.size()); ++i) {
        if (buffer[i] == kBackground) {
            continue;
        }
        const std::int32_t inside = i - kGuard;
        EXPECT_TRUE(inside >= 0 && inside < width * height)
            << "wrote outside the picture at " << inside;
        EXPECT_EQ(buffer[i], kColor);
        pixels.insert({inside % width, inside / width});
    }
    return pixels;
}

TEST(DrawCurve, SetsExactlyTheCurvesPixels) {
    const CurveCase cases[] = {
        {"straight row", {0, 0}, {8, 0}, {16, 0}, 40, 40, run({0, 0}, {16, 0})},
        {"diagonal stepped along y", {0, 0}, {16, 16}, {32, 32}, 40, 40, run({0, 0}, {32, 32})},
        {"rising diagonal misses its start pixel",
         {0, 32},
         {16, 16},
         {32, 0},
         40,
         40,
         risingStairs()},
        {"shallow rise falls short on the shorter axis",
         {0, 2},
         {16, 1},
         {32, 0},
         40,
         4,
         unite({run({0, 2}, {2, 2}), run({2, 1}, {18, 1}), run({18, 0}, {32, 0})})},
        {"arch",
         {0, 0},
         {16, 32},
         {32, 0},
         40,
         40,
         drawing({
             "#...............................#",
             ".#..............................#",
             ".#.............................#.",
             "..#...........................##.",
             "...#..........................#..",
             "...#..........................#..",
             "....#........................#...",
             "....#.......................##...",
             ".....#......................#....",
             "......#...................##.....",
             ".......#..................#......",
             ".......#.................#.......",
             "........#................#.......",
             ".........##...........###........",
             "...........#..........#..........",
             "............###...####...........",
             "...............####..............",
         })},
        {"all points equal", {5, 5}, {5, 5}, {5, 5}, 40, 40, {}},
        {"out and back", {0, 0}, {16, 0}, {0, 0}, 40, 40, run({0, 0}, {8, 0})},
        {"only the last chord has length", {0, 0}, {0, 1}, {1, 1}, 40, 40, {{0, 0}, {1, 1}}},
        {"clipped at both sides", {-8, 4}, {8, 4}, {24, 4}, 8, 8, run({0, 4}, {7, 4})},
        {"negative start", {-3, 0}, {1, 0}, {5, 0}, 40, 40, run({0, 0}, {5, 0})},
        {"clipped above and below", {3, -10}, {3, 5}, {3, 20}, 8, 8, run({3, 0}, {3, 7})},
        {"entirely outside", {-20, -20}, {-10, -5}, {-1, -1}, 8, 8, {}},
    };
    for (const CurveCase& c : cases) {
        const PixelSet drawn = drawnPixels(c.start, c.control, c.end, c.width, c.height);
        EXPECT_EQ(drawn, c.expected) << c.name << ": drew " << describe(drawn);
        // Each chord is stepped from the end with the smaller coordinate, so the
        // curve drawn backwards sets the same pixels.
        EXPECT_EQ(drawnPixels(c.end, c.control, c.start, c.width, c.height), c.expected)
            << c.name << ", drawn backwards";
    }
}

struct SampleCase {
    const char* name;
    Curve curve;
    std::vector<Pixel> expected;  // S0 to S16
};

TEST(DrawCurve, SamplePointsTruncateTowardZero) {
    const SampleCase cases[] = {
        {"arch",
         {0, 0, 32, 0, 16, 32, 0},
         {{0, 0},
          {2, 3},
          {4, 7},
          {6, 9},
          {8, 12},
          {10, 13},
          {12, 15},
          {14, 15},
          {16, 16},
          {18, 15},
          {20, 15},
          {22, 13},
          {24, 12},
          {26, 9},
          {28, 7},
          {30, 3},
          {32, 0}}},
        // S1.x = -640 / 256 comes out -2, where floored division gives -3.
        {"negative start",
         {-3, 0, 5, 0, 1, 0, 0},
         {{-3, 0},
          {-2, 0},
          {-2, 0},
          {-1, 0},
          {-1, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {1, 0},
          {1, 0},
          {2, 0},
          {2, 0},
          {3, 0},
          {3, 0},
          {4, 0},
          {4, 0},
          {5, 0}}},
    };
    for (const SampleCase& c : cases) {
        std::vector<Pixel> samples;
        for (std::int32_t i = 0; i <= kCurveSteps; ++i) {
            const curve_detail::Point p = curve_detail::samplePoint(c.curve, i);
            samples.push_back({p.x, p.y});
        }
        EXPECT_EQ(samples, c.expected) << c.name;
    }
}

// A chord's offsets come from a running remainder; they must come out as C++'s own
// division, which truncates toward zero, at every step of chords of every slope.
TEST(DrawCurve, ChordOffsetsDivideAsIntegerDivisionDoes) {
    std::vector<std::int32_t> lengths;
    for (std::int32_t n = 1; n <= 300; ++n) {
        lengths.push_back(n);
    }
    for (const std::int32_t n : {1023, 1024, 1025, 32767}) {
        lengths.push_back(n);
    }
    for (const std::int32_t n : lengths) {
        for (const std::int32_t d : {-n, -n + 1, -n / 2, -1, 0, 1, n / 3, n - 1, n}) {
            curve_detail::ChordOffset offset(d, n);
            for (std::int32_t s = 0; s <= n; ++s) {
                ASSERT_EQ(offset.value, (s * d + n / 2) / n)
                    << "n " << n << ", d " << d << ", step " << s;
                offset.advance();
            }
        }
    }
}

TEST(DrawCurve, EmptyPictureIsNeverWritten) {
    struct Size {
        std::int32_t width;
        std::int32_t height;
    };
    const Size sizes[] = {{0, 0}, {0, 8}, {8, 0}, {-1, 8}, {8, -1}, {-4, -4}};
    for (const Size size : sizes) {
        std::vector<PackedColor> canary(256, kBackground);
        // The middle of the buffer, so that a write before or after the pointer shows.
        drawCurve(canary.data() + 128, size.width, size.height, Curve{0, 0, 7, 7, 3, -2, kColor});
        EXPECT_EQ(canary, std::vector<PackedColor>(256, kBackground))
            << size.width << " x " << size.height;
    }
}

}  // namespace

}  // namespace strandel
