#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/search_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

class SnapshotTest : public testing::Test {
  protected:
    // Large enough that a run lasts well beyond the first snapshot, however fast
    // the search; few iterations, so the progress lines fit in any pipe.
    void SetUp() override { writeTarget("target.bmp", patternedPicture(480, 360, 11)); }

    ScopedTempDir folder_;
};

struct InputCase {
    const char* name;
    const char* typed;  // written at once, then the input is closed
};

// The first "out.svg" to appear is read with the program stopped, then the run is
// let finish. A line typed at the start is served within the first iterations, long
// before the last; the end of input alone requests nothing, so the first files are
// the final ones.
TEST_F(SnapshotTest, LineMidRunWritesAPrefixOfTheFinalCurvesEndOfInputWritesNothing) {
    constexpr std::int32_t kIterations = 120;
    const InputCase cases[] = {{"a line, then the end", "\n"}, {"the end at once", ""}};
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("out.bmp");
        std::filesystem::remove("out.svg");
        RunningProgram program(folder_.path(),
                               {"target.bmp", std::to_string(kIterations), "--seed", "5"});
        program.writeInput(c.typed);
        program.closeInput();
        ASSERT_TRUE(waitForFile("out.svg"));
        program.pause();
        const std::string firstSvg = readFileText("out.svg");
        const std::vector<unsigned char> firstBitmap = readFileBytes("out.bmp");
        program.resume();
        const FinishedProgram finished = program.finish();
        ASSERT_TRUE(finished.ended);
        ASSERT_EQ(finished.status, 0) << finished.out;
        const auto progress = parseProgress(finished.out);
        ASSERT_TRUE(progress.has_value()) << finished.out;
        EXPECT_EQ(progress->size(), static_cast<std::size_t>(kIterations / 2));

        const std::string finalSvg = readFileText("out.svg");
        if (*c.typed == '\0') {
            EXPECT_TRUE(firstSvg == finalSvg && firstBitmap == readFileBytes("out.bmp"))
                << "files written before the last iteration:\n"
                << firstSvg;
            continue;
        }
        const auto snapshot = parseSvg(firstSvg);
        const auto final = parseSvg(finalSvg);
        const auto snapshotPicture = decodeBitmap32(firstBitmap);
        ASSERT_TRUE(snapshot.has_value() && final.has_value() && snapshotPicture.has_value());
        ASSERT_LT(snapshot->curves.size(), final->curves.size());
        EXPECT_TRUE(
            std::equal(snapshot->curves.begin(), snapshot->curves.end(), final->curves.begin()));
        // The snapshot's picture is the one committed with its last curve.
        EXPECT_EQ(replayDrawing(*snapshot).pixels, snapshotPicture->pixels);
    }
}

// A key watcher that spun at the end of input would use a processor for as long as
// the program runs. The output pipe is kept small and unread for a while, so the
// program soon blocks on its progress lines and, with a correct watcher, uses no
// processor until it is read. Only a generous relation is asserted.
TEST_F(SnapshotTest, EndOfInputLeavesTheProcessorIdle) {
    writeTarget("target.bmp", patternedPicture(2, 2));
    const auto processorSeconds = [&](bool endOfInput) {
        RunningProgram program(folder_.path(), {"target.bmp", "3000", "--seed", "1"}, true);
        if (endOfInput) {
            program.closeInput();
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const FinishedProgram finished = program.finish();
        EXPECT_TRUE(finished.ended);
        EXPECT_EQ(finished.status, 0);
        EXPECT_EQ(parseProgress(finished.out).value_or(std::vector<ProgressLine>{}).size(), 1500u);
        return finished.cpuSeconds;
    };
    const double silentInput = processorSeconds(false);
    const double endedInput = processorSeconds(true);
    EXPECT_LE(endedInput, 2 * silentInput + 0.3)
        << "silent input: " << silentInput << " s, ended input: " << endedInput << " s";
}

// The workers and the key watcher are still blocked when the last iteration is done;
// the program must end anyway.
TEST_F(SnapshotTest, EndsAfterTheLastIterationWhileInputStaysOpen) {
    RunningProgram program(folder_.path(), {"target.bmp", "5", "--seed", "3"});
    const FinishedProgram finished = program.finish(60);
    ASSERT_TRUE(finished.ended);
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(parseProgress(finished.out).value_or(std::vector<ProgressLine>{}).size(), 3u);
    EXPECT_TRUE(parseSvg(readFileText("out.svg")).has_value());
}

}  // namespace

}  // namespace strandel
