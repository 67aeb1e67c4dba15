#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/search_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// "out.bmp" becomes unwritable during a run, then writable again: the snapshots in
// between are reported, replace neither file, and the search goes on; the next
// snapshot and the final write succeed. A folder standing where the file goes
// fails even for root.
TEST(SnapshotFailure, IsReportedReplacesNothingAndTheSearchGoesOn) {
#if defined(_WIN32)
    // Under the emulator each snapshot's flushes and renames take long enough that
    // the run ends before the third; the failure handling is the same code.
    GTEST_SKIP() << "too slow under an emulator";
#endif
    ScopedTempDir folder;
    writeTarget("target.bmp", patternedPicture(32, 24, 4));
    RunningProgram program(folder.path(), {"target.bmp", "12001", "--seed", "3", "--threads", "1"});
    const auto snapshot = [&] {
        std::filesystem::remove("out.svg");
        program.writeInput("\n");
        return waitForFile("out.svg");
    };
    ASSERT_TRUE(snapshot());
    ASSERT_TRUE(decodeBitmap32(readFileBytes("out.bmp")).has_value());

    std::filesystem::remove("out.bmp");
    std::filesystem::create_directory("out.bmp");
    std::filesystem::remove("out.svg");
    // Iterations take microseconds here: requests this far apart are served apart.
    for (int request = 0; request < 10; ++request) {
        program.writeInput("\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(fileExists("out.svg")) << "a drawing was written without its bitmap";
    EXPECT_TRUE(std::filesystem::is_directory("out.bmp"));

    std::filesystem::remove("out.bmp");
    ASSERT_TRUE(snapshot());
    EXPECT_TRUE(decodeBitmap32(readFileBytes("out.bmp")).has_value());

    program.closeInput();
    const FinishedProgram finished = program.finish();
    ASSERT_TRUE(finished.ended);
    EXPECT_EQ(finished.status, 0);
    const std::size_t failures = countOf(finished.err, "Error writing out.bmp: Is a directory\n");
    EXPECT_GE(failures, 1u);
    EXPECT_EQ(countOf(finished.err, "Error writing"), failures);
    const auto svg = parseSvg(readFileText("out.svg"));
    const auto bitmap = decodeBitmap32(readFileBytes("out.bmp"));
    ASSERT_TRUE(svg.has_value() && bitmap.has_value());
    EXPECT_EQ(replayDrawing(*svg).pixels, bitmap->pixels);
}

}  // namespace

}  // namespace strandel
