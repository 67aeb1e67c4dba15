// Frames written while the disk is full for a moment, or for good: their numbers
// never have a gap, and a frame that stays missing is the run's failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/search_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

// Writes of frame 2 that fail with ENOSPC before they let the rest through.
int framesFailuresLeft = 0;
int fillTheDiskForFrameTwo(FileStep step, const char* path, std::size_t& /*size*/) {
    if (step != FileStep::write || std::string(path).rfind("f2.svg.", 0) != 0 ||
        framesFailuresLeft == 0) {
        return 0;
    }
    // A start of 1 fails one write and then stops at 0. A start of -1 moves further from 0 with
    // each failure, so the writes go on failing.
    --framesFailuresLeft;
    return ENOSPC;
}

std::vector<std::string> frameNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        // Leaves out out.svg by its first letter, and a name with something after .svg by its
        // ending.
        if (name.rfind('f', 0) == 0 && name.ends_with(".svg")) {
            names.push_back(name);
        }
    }
    // Shorter names first puts the numbers in order: f2.svg comes before f10.svg, which plain text
    // order would turn round.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Moves on by one character, so overlapping matches count too: "aa" is found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(FramesOnAFullDisk, AFrameThatFailsIsWrittenLaterAndTheNextOnesWaitForIt) {
    ScopedTempDir folder;
    writeTarget("target.bmp", patternedPicture(40, 30, 6));
    // Long enough for the second try, a second later, to come before the end.
    framesFailuresLeft = 1;
    // The iteration count is the largest 32-bit signed value, so it is the 2.5 seconds that end
    // the run.
    const ProgramResult result = runInChild({"target.bmp", "2147483647", "--seconds", "2.5",
                                             "--seed", "3", "--frames", "f%d.svg", "--every", "40"},
                                            fillTheDiskForFrameTwo);
    // A frame that was written in the end does not count as a failure of the run.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(countOf(result.err, "Error writing f2.svg: No space left on device; trying again"),
              1u)
        << result.err;
    EXPECT_EQ(countOf(result.err, "Wrote f2.svg after all, at iteration "), 1u) << result.err;

    const std::vector<std::string> names = frameNames();
    // At least f0 to f3 must exist, so that a frame following the delayed one is checked as well.
    // It also makes names.back() valid below.
    ASSERT_GT(names.size(), 3u);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], std::string("f").append(std::to_string(i)).append(".svg"));
    }
    EXPECT_NE(result.err.find(std::to_string(names.size()) + " frames as f%d.svg"),
              std::string::npos)
        << result.err;
    // In turn: each frame's curves begin with the last one's, frame 2 too.
    std::optional<SvgDrawing> previous;
    for (const std::string& name : names) {
        const auto frame = parseSvg(readFileText(name));
        ASSERT_TRUE(frame.has_value()) << name;
        if (previous.has_value()) {
            // std::equal reads as many curves from the new frame as the previous one has, so the
            // new frame must not be shorter.
            ASSERT_LE(previous->curves.size(), frame->curves.size()) << name;
            EXPECT_TRUE(
                std::equal(previous->curves.begin(), previous->curves.end(), frame->curves.begin()))
                << name;
        }
        previous = frame;
    }
    // The last frame shows the final drawing, also when the run stops between two frames.
    EXPECT_EQ(readFileText(names.back()), readFileText("out.svg"));
}

TEST(FramesOnAFullDisk, AFrameMissingAtTheEndFailsTheRunWithoutGaps) {
    ScopedTempDir folder;
    writeTarget("target.bmp", patternedPicture(40, 30, 6));
    framesFailuresLeft = -1;  // every try
    // With 300 iterations and a frame every 50, frames 0 to 6 would be due.
    const ProgramResult result =
        runInChild({"target.bmp", "300", "--seed", "3", "--frames", "f%d.svg", "--every", "50"},
                   fillTheDiskForFrameTwo);
    EXPECT_EQ(result.status, 1);
    // Frames 3 to 6 are held back although the disk would take them, since writing them would
    // leave a gap at 2.
    EXPECT_EQ(frameNames(), (std::vector<std::string>{"f0.svg", "f1.svg"}));
    EXPECT_NE(result.err.find("The frames from f2.svg on are missing: it could not be written\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("wrote out.bmp, out.svg, 2 frames as f%d.svg."), std::string::npos)
        << result.err;
    // The missing frames do not cost the run its final drawing.
    EXPECT_TRUE(parseSvg(readFileText("out.svg")).has_value());
}

}  // namespace

}  // namespace strandel
