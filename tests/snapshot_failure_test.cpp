#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/search_files.h"
#include "tests/test_support.h"

namespace {

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// "out.bmp" becomes unwritable during a run, then writable again: the snapshot in
// between is reported and the search goes on; the next snapshot and the final
// write succeed. A folder standing where the file goes fails even for root.
TEST(SnapshotFailure, IsReportedAndTheSearchGoesOn) {
    ScopedTempDir folder;
    writeTarget("target.bmp", patternedPicture(32, 24, 4));
    RunningProgram program(folder.path(), {"target.bmp", "12001", "--seed", "3"});
    const auto snapshot = [&] {
        std::filesystem::remove("out.svg");
        program.writeInput("\n");
        // "out.svg" is written after "out.bmp", whether or not that failed.
        return waitForFile("out.svg");
    };
    ASSERT_TRUE(snapshot());
    ASSERT_TRUE(decodeBitmap32(readFileBytes("out.bmp")).has_value());

    std::filesystem::remove("out.bmp");
    std::filesystem::create_directory("out.bmp");
    ASSERT_TRUE(snapshot());
    EXPECT_TRUE(std::filesystem::is_directory("out.bmp"));

    std::filesystem::remove("out.bmp");
    ASSERT_TRUE(snapshot());
    EXPECT_TRUE(decodeBitmap32(readFileBytes("out.bmp")).has_value());

    program.closeInput();
    const FinishedProgram finished = program.finish();
    ASSERT_TRUE(finished.ended);
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(countOf(finished.err,
                      std::string("Error writing out.bmp: ") + kFolderInTheWayReason + "\n"),
              1u);
    EXPECT_EQ(countOf(finished.err, "Error writing"), 1u);
    const auto svg = parseSvg(readFileText("out.svg"));
    const auto bitmap = decodeBitmap32(readFileBytes("out.bmp"));
    ASSERT_TRUE(svg.has_value() && bitmap.has_value());
    EXPECT_EQ(replayDrawing(*svg).pixels, bitmap->pixels);
}

}  // namespace
