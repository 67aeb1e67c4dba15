#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#if !defined(_WIN32)
#include <signal.h>
#endif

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

// Sleeps in short steps until the program's standard error holds `line`; false
// after two minutes.
bool waitForErrorLine(const std::string& line) {
    const auto start = std::chrono::steady_clock::now();
    while (readFileText(".stderr").find(line) == std::string::npos) {
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(2)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// "out.bmp" becomes unwritable during a run, then writable again: the snapshot in
// between is reported, replaces neither file, and the search goes on; the next
// snapshot and the final write succeed. A folder standing where the file goes
// fails even for root. Each step waits for the program's answer, and the run has
// no end of its own, so that a slow machine changes nothing: it is quiet, since
// progress lines nobody reads would fill their pipe and hold it, and is stopped
// with Ctrl-C.
TEST(SnapshotFailure, IsReportedReplacesNothingAndTheSearchGoesOn) {
#if defined(_WIN32)
    // Under the emulator each snapshot's flushes and renames take long; the
    // failure handling is the same code.
    GTEST_SKIP() << "too slow under an emulator";
#else
    ScopedTempDir folder;
    writeTarget("target.bmp", patternedPicture(32, 24, 4));
    RunningProgram program(
        folder.path(), {"target.bmp", "2147483647", "--seed", "3", "--threads", "1", "--quiet"});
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
    program.writeInput("\n");
    ASSERT_TRUE(waitForErrorLine("Error writing out.bmp: Is a directory\n"));
    EXPECT_FALSE(fileExists("out.svg")) << "a drawing was written without its bitmap";
    EXPECT_TRUE(std::filesystem::is_directory("out.bmp"));

    std::filesystem::remove("out.bmp");
    ASSERT_TRUE(snapshot());
    EXPECT_TRUE(decodeBitmap32(readFileBytes("out.bmp")).has_value());

    program.closeInput();
    program.signal(SIGINT);
    const FinishedProgram finished = program.finish();
    ASSERT_TRUE(finished.ended);
    EXPECT_EQ(finished.status, 130) << finished.err;
    const std::size_t failures = countOf(finished.err, "Error writing out.bmp: Is a directory\n");
    EXPECT_GE(failures, 1u);
    EXPECT_EQ(countOf(finished.err, "Error writing"), failures);
    const auto svg = parseSvg(readFileText("out.svg"));
    const auto bitmap = decodeBitmap32(readFileBytes("out.bmp"));
    ASSERT_TRUE(svg.has_value() && bitmap.has_value());
    EXPECT_EQ(replayDrawing(*svg).pixels, bitmap->pixels);
#endif
}

}  // namespace

}  // namespace strandel
