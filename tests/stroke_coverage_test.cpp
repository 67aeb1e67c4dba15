#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "raster/stroke.h"
#include "tests/search_files.h"
#include "tests/stroke_reference.h"

namespace strandel {
namespace {

Stroke strokeThrough(std::int32_t sx, std::int32_t sy, std::int32_t cx, std::int32_t cy,
                     std::int32_t ex, std::int32_t ey, std::int32_t width,
                     std::int32_t opacity = 255) {
    return Stroke{sx, sy, cx, cy, ex, ey, width, opacity, packColor(250, 20, 130)};
}

struct CoverageCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    Stroke stroke;
    // The most a pixel's share may differ from the sampled one (the outline strays
    // up to a 40th of a pixel from the offset curve, the grid misses up to a 64th
    // of each edge), and the most it may differ on average over the picture.
    double worst = 0.04;
    double mean = 0.012;
};

// Where the outline overlaps itself within a pixel, as a hairpin narrower than the
// stroke's width does or the inner side of a bend tighter than half the width, the overlapping
// parts' shares add up, to at most a whole pixel, where the nonzero rule counts their union: such
// pixels come out fuller.
constexpr double kOverlapWorst = 0.5;
constexpr double kOverlapMean = 0.04;

// Tenths of a pixel: 5 is the centre of the first pixel.
const CoverageCase kCoverageCases[] = {
    {"hairline along a row's centre", 16, 5, strokeThrough(5, 25, 80, 25, 155, 25, 10)},
    {"hairline on the line between rows", 16, 5, strokeThrough(5, 20, 80, 20, 155, 20, 10, 13)},
    {"hairline at a third of a pixel", 16, 5, strokeThrough(13, 23, 80, 23, 147, 23, 10, 128)},
    {"hairline down a column", 5, 16, strokeThrough(27, 3, 27, 80, 27, 157, 10, 200)},
    {"hairline diagonal", 12, 12, strokeThrough(10, 10, 60, 60, 110, 110, 10, 64)},
    {"hairline steep", 9, 17, strokeThrough(21, 7, 40, 90, 62, 163, 10)},
    {"gentle curve", 17, 10, strokeThrough(5, 80, 85, -20, 165, 80, 10, 30)},
    {"tight turn", 17, 17, strokeThrough(20, 20, 160, 85, 20, 150, 10)},
    {"tight turn, wider than its bend", 17, 17, strokeThrough(30, 30, 160, 85, 30, 140, 60, 90)},
    {"fold back onto itself", 14, 9, strokeThrough(20, 45, 130, 47, 20, 43, 20, 250), kOverlapWorst,
     kOverlapMean},
    {"start on end, control away", 14, 9, strokeThrough(20, 45, 120, 45, 20, 45, 30)},
    {"control on start", 13, 13, strokeThrough(15, 15, 15, 15, 115, 95, 15, 100)},
    {"control on end", 13, 13, strokeThrough(15, 115, 95, 15, 95, 15, 25)},
    {"all three points the same", 6, 6, strokeThrough(25, 25, 25, 25, 25, 25, 40)},
    {"shorter than a pixel", 6, 6, strokeThrough(23, 27, 27, 29, 31, 31, 10)},
    {"width 1.7", 13, 13, strokeThrough(10, 100, 40, 10, 120, 60, 17, 180)},
    {"width 4.4 curved", 17, 15, strokeThrough(0, 140, 90, -30, 170, 120, 44, 40)},
    {"width 32 over the whole picture", 17, 17, strokeThrough(-40, 30, 85, 110, 210, 60, 320, 77)},
    {"width 32, wider than its bend", 40, 40, strokeThrough(100, 100, 200, 320, 300, 120, 320),
     kOverlapWorst, kOverlapMean},
    {"width 32 straight, ends inside", 40, 40, strokeThrough(80, 120, 200, 200, 320, 280, 320, 5)},
    {"off the left edge", 9, 9, strokeThrough(-60, 10, 20, 40, 50, 85, 20)},
    {"off the right edge", 9, 9, strokeThrough(40, 10, 110, 40, 150, 85, 20)},
    {"off the top", 9, 9, strokeThrough(10, -50, 40, 30, 85, 50, 20)},
    {"off the bottom", 9, 9, strokeThrough(10, 50, 40, 100, 85, 160, 20)},
    {"across every edge", 7, 7, strokeThrough(-30, -20, 150, 35, -20, 95, 40)},
    {"wholly outside", 7, 7, strokeThrough(-90, -20, -40, 35, -20, 95, 40)},
    {"picture one pixel wide", 1, 17, strokeThrough(-20, 30, 10, 80, 5, 170, 12)},
    {"picture one pixel high", 17, 1, strokeThrough(3, 5, 80, 9, 171, 2, 10)},
    {"picture of one pixel", 1, 1, strokeThrough(-5, -5, 5, 5, 15, 15, 10)},
    {"picture two pixels wide", 2, 17, strokeThrough(-5, 0, 30, 80, 5, 175, 25)},
    {"picture three by eleven", 3, 11, strokeThrough(30, 3, -10, 50, 30, 107, 10)},
};

// The stroke's coverage per pixel, with what is wrong with the list itself.
std::vector<int> coverageOf(const Stroke& stroke, std::int32_t width, std::int32_t height,
                            StrokeScratch& scratch, std::string& problems) {
    std::vector<int> coverage(static_cast<std::size_t>(width) * height, 0);
    std::set<std::int32_t> seen;
    for (const PixelCoverage& p : coverStroke(stroke, width, height, scratch)) {
        if (p.pixel < 0 || p.pixel >= width * height) {
            problems += " pixel " + std::to_string(p.pixel) + " outside;";
            continue;
        }
        if (!seen.insert(p.pixel).second) {
            problems += " pixel " + std::to_string(p.pixel) + " twice;";
        }
        if (p.coverage < 1 || p.coverage > 255) {
            problems += " coverage " + std::to_string(p.coverage) + ";";
        }
        coverage[p.pixel] = p.coverage;
    }
    return coverage;
}

// The pixels' levels after drawing, against the exact blend of the sampled area
// times the opacity: the most they are apart, in levels.
double worstBlendError(const CoverageCase& c, const std::vector<double>& reference) {
    const std::vector<PackedColor> below = noisePicture(c.width, c.height, 5);
    std::vector<PackedColor> picture = below;
    drawStroke(picture.data(), c.width, c.height, c.stroke);
    double worst = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const double alpha = reference[i] * c.stroke.opacity / 255;
        for (const int shift : {0, 8, 16}) {
            const int under = (below[i] >> shift) & 0xFF;
            const int over = (c.stroke.color >> shift) & 0xFF;
            const int drawn = (picture[i] >> shift) & 0xFF;
            worst = std::fmax(worst, std::fabs(under + (over - under) * alpha - drawn));
        }
    }
    return worst;
}

// Covered shares per pixel and the blend they make, both against the stroke's
// area sampled on a fine grid.
TEST(StrokeCoverage, MatchesTheStrokesAreaSampledFinely) {
    StrokeScratch scratch;
    for (const CoverageCase& c : kCoverageCases) {
        SCOPED_TRACE(c.name);
        std::string problems;
        const std::vector<int> coverage =
            coverageOf(c.stroke, c.width, c.height, scratch, problems);
        EXPECT_EQ(problems, "");
        const std::vector<double> reference = referenceCoverage(c.stroke, c.width, c.height, 32);
        double total = 0;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            const double difference = std::fabs(coverage[i] / 255.0 - reference[i]);
            total += difference;
            EXPECT_LE(difference, c.worst) << "pixel " << i % c.width << ", " << i / c.width;
        }
        EXPECT_LE(total / reference.size(), c.mean);
        // Rounding the alpha and the level adds at most a level and a half.
        EXPECT_LE(worstBlendError(c, reference), c.worst * 255 + 1.5);
    }
}

TEST(StrokeCoverage, SameListInTheSameOrderOnEveryCall) {
    StrokeScratch scratch;
    const Stroke stroke = strokeThrough(100, 100, 200, 320, 300, 120, 120);
    const auto first = coverStroke(stroke, 40, 40, scratch);
    const std::vector<PixelCoverage> kept(first.begin(), first.end());
    coverStroke(strokeThrough(5, 5, 50, 50, 95, 5, 10), 40, 40, scratch);
    const auto again = coverStroke(stroke, 40, 40, scratch);
    ASSERT_EQ(again.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(again[i].pixel, kept[i].pixel);
        EXPECT_EQ(again[i].coverage, kept[i].coverage);
    }
}

// An opaque stroke one pixel wide along the middle of a row is that row exactly.
TEST(StrokeCoverage, OpaqueHairlineOnARowIsCrisp) {
    std::vector<PackedColor> picture(16 * 5, packColor(1, 2, 3));
    const Stroke stroke = strokeThrough(20, 25, 80, 25, 140, 25, 10);
    drawStroke(picture.data(), 16, 5, stroke);
    for (std::int32_t y = 0; y < 5; ++y) {
        for (std::int32_t x = 0; x < 16; ++x) {
            const bool on = y == 2 && x >= 2 && x < 14;
            EXPECT_EQ(picture[y * 16 + x], on ? stroke.color : packColor(1, 2, 3)) << x << "," << y;
        }
    }
}

// Strokes anywhere, of every width, bent any way, on pictures of every small size:
// each pixel inside the picture, listed once, with a share from 1 to 255, and
// nothing for a stroke whose coordinates are beyond the range.
TEST(StrokeCoverage, AnyStrokeListsPixelsOfThePictureOnce) {
    std::uint32_t state = 99;
    const auto draw = [&](std::int32_t low, std::int32_t high) {
        state = state * 1103515245u + 12345u;
        const std::uint64_t span = static_cast<std::uint64_t>(high) - low + 1;
        return static_cast<std::int32_t>(
            low + static_cast<std::int64_t>(
                      ((static_cast<std::uint64_t>(state) << 16) ^ (state >> 7)) % span));
    };
    StrokeScratch scratch;
    for (int round = 0; round < 3000; ++round) {
        const std::int32_t width = draw(1, 17);
        const std::int32_t height = draw(1, 17);
        // Near the picture mostly, now and then far away or at the limits.
        const std::int32_t reach = round % 10 == 0 ? kFarthestStrokeCoordinate : 300;
        Stroke stroke{draw(-reach, reach),
                      draw(-reach, reach),
                      draw(-reach, reach),
                      draw(-reach, reach),
                      draw(-reach, reach),
                      draw(-reach, reach),
                      draw(kMinStrokeWidth, kMaxStrokeWidth),
                      draw(1, 255),
                      0};
        if (round % 7 == 0) {
            stroke.endX = stroke.startX;  // back where it started
            stroke.endY = stroke.startY;
        }
        std::string problems;
        coverageOf(stroke, width, height, scratch, problems);
        ASSERT_EQ(problems, "") << "round " << round;
    }
    const Stroke tooFar = strokeThrough(0, 0, 10, 10, kFarthestStrokeCoordinate + 1, 20, 10);
    EXPECT_TRUE(coverStroke(tooFar, 5, 5, scratch).empty());
}

// The shares are computed in IEEE double arithmetic without fused operations and
// with no library function but the square root, so every system lists the same:
// this digest of 500 strokes' lists and the picture they draw is the same on
// Linux, under wine and elsewhere. (A change of the model changes it on purpose.)
TEST(StrokeCoverage, SameSharesOnEverySystem) {
    std::uint32_t state = 2024;
    const auto draw = [&](std::int32_t low, std::int32_t high) {
        state = state * 1103515245u + 12345u;
        return low +
               static_cast<std::int32_t>((state >> 8) % static_cast<std::uint32_t>(high - low + 1));
    };
    constexpr std::int32_t kSide = 41;
    std::vector<PackedColor> picture(kSide * kSide, packColor(90, 120, 150));
    StrokeScratch scratch;
    std::uint64_t digest = 14695981039346656037u;
    const auto mix = [&](std::uint64_t value) { digest = (digest ^ value) * 1099511628211u; };
    for (int i = 0; i < 500; ++i) {
        const Stroke stroke{
            draw(-50, 460), draw(-50, 460), draw(-50, 460),
            draw(-50, 460), draw(-50, 460), draw(-50, 460),
            draw(10, 320),  draw(1, 255),   packColor(draw(0, 255), draw(0, 255), draw(0, 255))};
        for (const PixelCoverage& p : coverStroke(stroke, kSide, kSide, scratch)) {
            mix(static_cast<std::uint64_t>(p.pixel) << 8 | static_cast<std::uint64_t>(p.coverage));
        }
        drawStroke(picture.data(), kSide, kSide, stroke, scratch);
    }
    for (const PackedColor pixel : picture) {
        mix(pixel);
    }
    EXPECT_EQ(digest, 9743056019139126020u);
}

}  // namespace
}  // namespace strandel
