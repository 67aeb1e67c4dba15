/*
 * Checks how frames of a run are named and numbered: a pattern is parsed and filled with a number,
 * and an iteration is turned into a frame number.
 */
#include <gtest/gtest.h>

#include "driver/frames.h"

namespace strandel {

namespace {

TEST(FramePattern, NamesNumberedAsThePatternSays) {
    // The width pads but does not cut: %05d makes 42 into 00042, while %02d leaves 12345 whole. A
    // doubled percent sign stands for one, so a%%d%d with 1 gives a%d1. The ending picks the
    // format in either case of letters.
    const struct {
        const char* pattern;
        std::int64_t number;
        const char* name;
        OutputFormat format;
    } cases[] = {
        {"f%d.bmp", 7, "f7.bmp", OutputFormat::bitmap},
        {"frames/%05d.bmp", 42, "frames/00042.bmp", OutputFormat::bitmap},
        {"%3d.svg", 5, "  5.svg", OutputFormat::svg},
        {"%02d.SVG", 12345, "12345.SVG", OutputFormat::svg},
        {"100%%-%d.Svg", 0, "100%-0.Svg", OutputFormat::svg},
        {"a%%d%d.bmp", 1, "a%d1.bmp", OutputFormat::bitmap},
    };
    for (const auto& c : cases) {
        std::string problem;
        const auto pattern = parseFramePattern(c.pattern, problem);
        ASSERT_TRUE(pattern.has_value()) << c.pattern << ": " << problem;
        EXPECT_EQ(frameFileName(*pattern, c.number), c.name);
        EXPECT_EQ(pattern->format, c.format) << c.pattern;
    }
}

// Frame 0 is the start; the last frame is the final picture even between two frames.
TEST(FrameSchedule, EveryNIterationsNumberedInTurn) {
    // lastDue rounds iteration / every down and number rounds it up: 11 every 10 gives 1 and 2,
    // while 20 gives 2 for both.
    const struct {
        std::int64_t iteration;
        std::int32_t every;
        std::int64_t lastDue;
        std::int64_t number;
    } cases[] = {
        {0, 10, 0, 0},
        {1, 10, 0, 1},
        {10, 10, 1, 1},
        {11, 10, 1, 2},
        {20, 10, 2, 2},
        {5, 1, 5, 5},
        {2147483647, 2147483647, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lastFrameDue(c.iteration, c.every), c.lastDue)
            << c.iteration << " every " << c.every;
        EXPECT_EQ(frameNumber(c.iteration, c.every), c.number)
            << c.iteration << " every " << c.every;
    }
}

}  // namespace

}  // namespace strandel
