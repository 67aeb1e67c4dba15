#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "raster/draw_curve.h"
#include "tests/search_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

std::vector<std::string> namesEndingIn(const std::string& folder, const char* ending) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ending) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> temporariesIn(const std::string& folder) {
    return namesEndingIn(folder, ".strandel-tmp");
}

// The marks of pairs whose temporaries were complete when the run was killed.
std::vector<std::string> marksIn(const std::string& folder) {
    return namesEndingIn(folder, ".strandel-pair");
}

// A run stopped with SIGKILL at any moment, while snapshots are requested all the
// time, leaves each output either absent or complete, and the two from the same
// snapshot or, when it was killed between the two renames, "out.bmp" (renamed
// first) one snapshot ahead of "out.svg": the next start finishes that pair.
TEST(KilledRun, LeavesCompleteAndMatchingOutputs) {
    ScopedTempDir reference;
    const Image target = patternedPicture(40, 30, 3);
    writeTarget("target.bmp", target);
    // A start takes milliseconds on Linux and a good part of a second under wine;
    // the moments to kill at are counted from when a run can first write.
    const auto startBegin = std::chrono::steady_clock::now();
    ASSERT_EQ(runProgram(reference.path(), {"target.bmp", "0"}).status, 0);
    const auto startTime = std::chrono::steady_clock::now() - startBegin;
    const std::vector<std::string> arguments = {"target.bmp", "4000", "--seed", "99"};
    ASSERT_EQ(runProgram(reference.path(), arguments).status, 0);
    const std::optional<SvgDrawing> complete = parseSvg(readFileText("out.svg"));
    ASSERT_TRUE(complete.has_value());

    int roundsWithBoth = 0;
    for (int round = 0; round < 30; ++round) {
        ScopedTempDir folder;
        writeTarget("target.bmp", target);
        {
            RunningProgram run(folder.path(), arguments);
            const auto stopAt = std::chrono::steady_clock::now() + startTime +
                                std::chrono::milliseconds(5 + round * 7);
            while (std::chrono::steady_clock::now() < stopAt) {
                run.writeInput("\n");
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        }  // killed here

        const bool bitmapExists = fileExists("out.bmp");
        const bool svgExists = fileExists("out.svg");
        std::optional<SvgDrawing> svg;
        if (svgExists) {
            svg = parseSvg(readFileText("out.svg"));
            ASSERT_TRUE(svg.has_value()) << "round " << round << ": out.svg is not complete";
            ASSERT_LE(svg->curves.size(), complete->curves.size());
            ASSERT_TRUE(
                std::equal(svg->curves.begin(), svg->curves.end(), complete->curves.begin()))
                << "round " << round << ": out.svg's curves are not those of the run";
        }
        if (bitmapExists) {
            const std::optional<Image> bitmap = decodeBitmap32(readFileBytes("out.bmp"));
            ASSERT_TRUE(bitmap.has_value()) << "round " << round << ": out.bmp is not complete";
            // The bitmap shows the svg's curves, or some more of the run's curves.
            SvgDrawing drawing = *complete;
            drawing.curves.resize(svg.has_value() ? svg->curves.size() : 0);
            Image picture = replayDrawing(drawing);
            bool matches = picture.pixels == bitmap->pixels;
            for (std::size_t next = drawing.curves.size();
                 !matches && next < complete->curves.size(); ++next) {
                const Curve& c = complete->curves[next];
                drawCurve(picture.pixels.data(), picture.width, picture.height, c);
                matches = picture.pixels == bitmap->pixels;
            }
            ASSERT_TRUE(matches) << "round " << round << ": out.bmp does not follow out.svg";
        }
        roundsWithBoth += bitmapExists && svgExists ? 1 : 0;

        // A leftover temporary is named as one, and a later run neither trips over
        // it nor leaves one of its own; it finishes a pair left between its renames.
        std::vector<std::string> leftovers = temporariesIn(folder.path());
        EXPECT_LE(leftovers.size(), 2u) << "round " << round;
        const bool halfReplaced = !marksIn(folder.path()).empty();
        const ProgramResult later = runProgram(folder.path(), {"target.bmp", "0"});
        ASSERT_EQ(later.status, 0);
        EXPECT_EQ(later.err.find("left half replaced") != std::string::npos, halfReplaced)
            << "round " << round << ": " << later.err;
        const std::vector<std::string> left = temporariesIn(folder.path());
        EXPECT_TRUE(std::includes(leftovers.begin(), leftovers.end(), left.begin(), left.end()))
            << "round " << round;
        EXPECT_TRUE(marksIn(folder.path()).empty()) << "round " << round;
    }
    EXPECT_GT(roundsWithBoth, 0) << "no round got as far as a snapshot";
}

}  // namespace

}  // namespace strandel
