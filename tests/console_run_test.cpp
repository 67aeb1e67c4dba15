#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "tests/search_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

class ConsoleRunTest : public testing::Test {
  protected:
    void SetUp() override { writeTarget("target.bmp", patternedPicture(40, 30, 6)); }

    ScopedTempDir folder_;
};

// The names in the current folder that begin with `prefix`, sorted.
std::vector<std::string> namesStartingWith(const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Frame j shows the picture after j * N iterations, frame 0 the start, and the
// last frame the final picture even when the run ends between two frames.
TEST_F(ConsoleRunTest, FramesAreNumberedInTurnEachAPrefixOfTheNextTheLastTheFinalPicture) {
    const struct {
        const char* pattern;
        const char* every;
        const char* iterations;
        std::vector<std::string> names;
    } cases[] = {
        {"f%03d.svg",
         "7",
         "40",
         {"f000.svg", "f001.svg", "f002.svg", "f003.svg", "f004.svg", "f005.svg", "f006.svg"}},
        {"f%d.svg", "10", "30", {"f0.svg", "f1.svg", "f2.svg", "f3.svg"}},
        {"f%d.bmp", "25", "30", {"f0.bmp", "f1.bmp", "f2.bmp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        ScopedTempDir folder;
        writeTarget("target.bmp", patternedPicture(40, 30, 6));
        const ProgramResult result = runProgram(
            folder.path(),
            {"target.bmp", c.iterations, "--seed", "8", "--frames", c.pattern, "--every", c.every});
        ASSERT_EQ(result.status, 0) << result.err;
        ASSERT_EQ(namesStartingWith("f"), c.names);
        EXPECT_NE(result.err.find(std::to_string(c.names.size()) + " frames as " + c.pattern),
                  std::string::npos)
            << result.err;
        const bool svg = c.names.front().ends_with(".svg");
        const std::string finalFile = svg ? "out.svg" : "out.bmp";
        EXPECT_EQ(readFileBytes(c.names.back()), readFileBytes(finalFile));
        if (!svg) {
            const auto first = decodeBitmap32(readFileBytes(c.names.front()));
            ASSERT_TRUE(first.has_value());
            EXPECT_TRUE(std::all_of(first->pixels.begin(), first->pixels.end(), [&](PackedColor p) {
                return p == first->pixels[0];
            })) << "frame 0 is the flat starting picture";
            continue;
        }
        std::optional<SvgDrawing> previous;
        for (const std::string& name : c.names) {
            const auto frame = parseSvg(readFileText(name));
            ASSERT_TRUE(frame.has_value()) << name;
            if (previous.has_value()) {
                ASSERT_LE(previous->curves.size(), frame->curves.size()) << name;
                EXPECT_TRUE(std::equal(previous->curves.begin(), previous->curves.end(),
                                       frame->curves.begin()))
                    << name;
            } else {
                EXPECT_TRUE(frame->curves.empty());
            }
            previous = frame;
        }
    }
}

// Frame 0 is written before the first iteration: a folder that is not there ends
// the run at once instead of failing every frame.
TEST_F(ConsoleRunTest, FramesThatCannotBeWrittenEndTheRunAtTheStart) {
    const ProgramResult result =
        runProgram(folder_.path(), {"target.bmp", "50", "--frames", "missing/%d.svg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Error writing missing/0.svg: "), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fileExists("out.svg"));
}

TEST_F(ConsoleRunTest, SecondsEndTheRunAfterTheIterationUnderWay) {
    const ProgramResult result =
        runProgram(folder_.path(), {"target.bmp", "2000000000", "--seed", "3", "--seconds", "0.5"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("\nTime limit reached after "), std::string::npos) << result.err;
    const auto progress = parseProgress(result.out);
    ASSERT_TRUE(progress.has_value());
    EXPECT_FALSE(progress->empty());
    const auto svg = parseSvg(readFileText("out.svg"));
    const auto bitmap = decodeBitmap32(readFileBytes("out.bmp"));
    ASSERT_TRUE(svg.has_value() && bitmap.has_value());
    EXPECT_EQ(replayDrawing(*svg).pixels, bitmap->pixels);
}

TEST_F(ConsoleRunTest, QuietPrintsNothingAndWritesTheOutputs) {
    const ProgramResult result =
        runProgram(folder_.path(), {"target.bmp", "20", "--quiet", "--seed", "2"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(parseSvg(readFileText("out.svg")).has_value());
}

// Each time the program is let run for a moment after a pause of more than half
// a second, the progress lines it printed before the pause arrive: they do not
// wait until enough of them fill a buffer.
TEST_F(ConsoleRunTest, ProgressLinesOfARedirectedRunArriveWithinASecond) {
    writeTarget("target.bmp", patternedPicture(256, 192, 4));
    // One thread: no hand-over between threads that a busy machine could hold up.
    RunningProgram program(folder_.path(),
                           {"target.bmp", "100000000", "--seed", "5", "--threads", "1"});
    program.readOutputFor(0.3);
    program.pause();
    std::size_t lines = 0;
    for (int round = 0; round < 4; ++round) {
        const std::string& out = program.readOutputFor(0.7);
        const auto arrived = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
        if (round > 0) {
            EXPECT_GT(arrived, lines) << "round " << round;
        }
        lines = arrived;
        program.resume();
        program.readOutputFor(0.3);
        program.pause();
    }
}

TEST(HelpText, TellsEveryOptionTheKeysTheOutputsAndTheStatuses) {
    for (const char* needle : {"--seed N", "--threads N", "--frames PATTERN", "--every N",
                               "--seconds S", "--quiet", "--help", "Enter", "Ctrl-C", "SIGTERM",
                               "out.bmp", "out.svg", "standard error", "130", "143"}) {
        EXPECT_NE(std::string(kHelpText).find(needle), std::string::npos) << needle;
    }
}

}  // namespace

}  // namespace strandel
