/*
 * Runs the whole program with a fixed seed and checks its output files, progress lines and
 * messages against each other. runSeeded writes the target, runs the program and loads the results
 * into a RunOutputs, so a later run may overwrite the files while earlier results are still
 * compared. The parameterized test repeats the checks over several picture sizes, including ones
 * too small for any curve to count. The fixture tests cover very short runs and whether a seed
 * repeats its run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "raster/canvas_distance.h"
#include "search/average_color.h"
#include "search/search_context.h"
#include "tests/search_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

// What one seeded run left behind, read back.
struct RunOutputs {
    ProgramResult result;
    std::vector<ProgressLine> progress;
    SvgDrawing drawing;
    Image picture;
    std::vector<unsigned char> bitmapBytes;
    std::string svgText;
};

// File names here are relative, so the working directory must be the folder that is passed to
// runProgram.
RunOutputs runSeeded(const ScopedTempDir& folder, const Image& target, std::int32_t iterationCount,
                     std::uint32_t seed) {
    writeTarget("target.bmp", target);
    // Old outputs are removed first; otherwise a run that wrote nothing would be judged by the
    // files of the run before it.
    std::filesystem::remove("out.bmp");
    std::filesystem::remove("out.svg");
    RunOutputs run;
    run.result = runProgram(folder.path(), {"target.bmp", std::to_string(iterationCount), "--seed",
                                            std::to_string(seed)});
    run.bitmapBytes = readFileBytes("out.bmp");
    run.svgText = readFileText("out.svg");
    const auto progress = parseProgress(run.result.out);
    const auto drawing = parseSvg(run.svgText);
    const auto picture = decodeBitmap32(run.bitmapBytes);
    EXPECT_TRUE(progress.has_value()) << run.result.out;
    EXPECT_TRUE(drawing.has_value()) << run.svgText;
    EXPECT_TRUE(picture.has_value());
    // The expectations above record a failure but do not stop, so empty values stand in for
    // whatever could not be parsed and the caller can go on without reading an empty optional.
    run.progress = progress.value_or(std::vector<ProgressLine>{});
    run.drawing = drawing.value_or(SvgDrawing{});
    run.picture = picture.value_or(Image{});
    return run;
}

struct PictureCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
};

// GoogleTest finds this overload by its name and prints the case's name instead of its raw bytes.
void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.name;
}

class SeededRun : public testing::TestWithParam<PictureCase> {
  protected:
    ScopedTempDir folder_;
};

// The files agree with each other and with the progress lines: the curves of
// "out.svg", drawn in order over the average colour, give "out.bmp" exactly, and
// the last line reports that picture's distance.
TEST_P(SeededRun, FilesAndProgressLinesTellTheSameStory) {
    const PictureCase c = GetParam();
    constexpr std::int32_t kIterations = 41;  // odd, so the last iteration reports
    const Image target = patternedPicture(c.width, c.height, 7);
    const RunOutputs run = runSeeded(folder_, target, kIterations, 2024);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    // Standard error tells how to repeat the run, and what it wrote.
    const std::string lines = "Target target\\.bmp: " + std::to_string(c.width) + " x " +
                              std::to_string(c.height) +
                              " pixels; 41 iterations, --seed 2024, [1-8] threads?\n"
                              "Done: 41 iterations in [0-9]+\\.[0-9] s; wrote out\\.bmp, "
                              "out\\.svg\\.\n";
    EXPECT_TRUE(std::regex_match(run.result.err, std::regex(lines))) << run.result.err;

    // Only odd iterations report, so 41 iterations give (41 + 1) / 2 = 21 lines, numbered 1, 3 and
    // so on up to 2 * 20 + 1 = 41.
    ASSERT_EQ(run.progress.size(), static_cast<std::size_t>((kIterations + 1) / 2));
    for (std::size_t i = 0; i < run.progress.size(); ++i) {
        const ProgressLine& line = run.progress[i];
        EXPECT_EQ(line.iteration, static_cast<std::int32_t>(2 * i + 1));
        EXPECT_GE(line.canvas, 0);
        EXPECT_LT(line.canvas, kCanvasCount);
        if (i > 0) {
            // The distance may stay the same from one report to the next but must not rise.
            EXPECT_LE(line.distance, run.progress[i - 1].distance) << "line " << i;
        }
    }

    EXPECT_EQ(run.drawing.width, c.width);
    EXPECT_EQ(run.drawing.height, c.height);
    EXPECT_EQ(run.drawing.background, averageColor(target.pixels.data(), c.width, c.height));
    // An iteration adds one curve at most, and may add none.
    EXPECT_LE(run.drawing.curves.size(), static_cast<std::size_t>(kIterations));
    ASSERT_EQ(run.picture.width, c.width);
    ASSERT_EQ(run.picture.height, c.height);
    EXPECT_EQ(replayDrawing(run.drawing).pixels, run.picture.pixels);
    // The comparison is exact although the reported value went through text with six decimals, so
    // it holds only for distances which that rounding leaves unchanged.
    EXPECT_EQ(canvasDistance(target.pixels.data(), run.picture.pixels.data(), c.width, c.height,
                             kFarDistance),
              run.progress.back().distance);

    // A picture less than 3 pixels wide or high has no pixel away from its border. In this list
    // those are 2x2, 1x7, 7x1 and 1x1.
    const bool hasInterior = c.width >= 3 && c.height >= 3;
    if (!hasInterior) {
        // Every canvas scores 0, so canvas 0 wins every time and nothing is accepted.
        for (const ProgressLine& line : run.progress) {
            EXPECT_EQ(line.distance, 0.0);
            EXPECT_EQ(line.canvas, 0);
        }
        EXPECT_TRUE(run.drawing.curves.empty());
    } else if (c.width * c.height >= 100) {
        // Progress is demanded only from 100 pixels up: 40x30 has 1200 and 17x6 has 102. The 3x3
        // case has an interior but just 9 pixels, so neither branch makes a claim about it.
        EXPECT_FALSE(run.drawing.curves.empty());
        EXPECT_LT(run.progress.back().distance, run.progress.front().distance);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, SeededRun,
                         testing::Values(PictureCase{"40x30", 40, 30}, PictureCase{"17x6", 17, 6},
                                         PictureCase{"3x3", 3, 3}, PictureCase{"2x2", 2, 2},
                                         PictureCase{"1x7", 1, 7}, PictureCase{"7x1", 7, 1},
                                         PictureCase{"1x1", 1, 1}),
                         [](const testing::TestParamInfo<PictureCase>& info) {
                             // The name becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores, and it must be unique within
                             // the suite.
                             return std::string(info.param.name);
                         });

class SeededRunTest : public testing::Test {
  protected:
    ScopedTempDir folder_;
    Image target_ = patternedPicture(24, 20, 3);
};

TEST_F(SeededRunTest, OneOrTwoIterationsPrintOnlyTheFirstLine) {
    // The second iteration is even and prints nothing, so both counts leave a single line.
    for (const std::int32_t count : {1, 2}) {
        const RunOutputs run = runSeeded(folder_, target_, count, 9);
        EXPECT_EQ(run.result.status, 0);
        ASSERT_EQ(run.progress.size(), 1u) << count;
        // Four digits, a space, "Distance:" and another space make the 15 characters compared.
        EXPECT_EQ(run.result.out.substr(0, 15), "0001 Distance: ");
        EXPECT_LE(run.drawing.curves.size(), static_cast<std::size_t>(count));
    }
}

TEST_F(SeededRunTest, SameSeedRepeatsTheRunByteForByteAnotherSeedDoesNot) {
    const RunOutputs first = runSeeded(folder_, target_, 30, 77);
    const RunOutputs again = runSeeded(folder_, target_, 30, 77);
    // The third run differs in its seed alone, so it shows that the seed has an effect; equal
    // results from the first two would also come from a program that ignored it.
    const RunOutputs other = runSeeded(folder_, target_, 30, 78);
    EXPECT_EQ(again.result.out, first.result.out);
    EXPECT_EQ(again.bitmapBytes, first.bitmapBytes);
    EXPECT_EQ(again.svgText, first.svgText);
    EXPECT_NE(other.result.out, first.result.out);
    EXPECT_NE(other.bitmapBytes, first.bitmapBytes);
    EXPECT_NE(other.svgText, first.svgText);
}

}  // namespace

}  // namespace strandel
