/*
 * Checks that replacing an output file either puts the whole new content in place or fails with an
 * error number and leaves the old content alone. Folders placed in the way provoke the failures.
 * The last test goes one level up, to the function that writes the whole set of outputs and
 * reports errors on stderr.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "driver/outputs.h"
#include "platform/replace_file.h"
#include "tests/test_support.h"

namespace {

int writeText(const char* path, const char* text) {
    return replaceFile(path, text, std::strlen(text));
}

TEST(ReplaceFile, WritesWholeAndLeavesNoTemporary) {
    ScopedTempDir folder;
    ASSERT_EQ(writeText("out.svg", "first, longer"), 0);
    // The second text is shorter than the first, so a tail left over from the old content would
    // show in the comparison.
    ASSERT_EQ(writeText("out.svg", "second"), 0);
    EXPECT_EQ(readFileText("out.svg"), "second");
    EXPECT_FALSE(fileExists("out.svg.tmp"));
}

TEST(ReplaceFile, FailureKeepsThePreviousFileAndGivesTheReason) {
    ScopedTempDir folder;
    ASSERT_EQ(writeText("out.svg", "previous"), 0);
    // A folder where the temporary file belongs cannot be opened, even by root.
    std::filesystem::create_directory("out.svg.tmp");
    const int error = writeText("out.svg", "next");
    EXPECT_EQ(readFileText("out.svg"), "previous");
    EXPECT_STREQ(std::strerror(error), kFolderInTheWayReason);
}

TEST(ReplaceFile, FailsWhenTheTargetIsAFolder) {
    ScopedTempDir folder;
    std::filesystem::create_directory("out.bmp");
    EXPECT_NE(writeText("out.bmp", "data"), 0);
    EXPECT_FALSE(fileExists("out.bmp.tmp"));
}

TEST(WriteOutputs, WritesEveryOutputAndNamesTheOneThatFailed) {
    ScopedTempDir folder;
    std::filesystem::create_directory("out.bmp.tmp");
    const PackedColor pixel[1] = {0x00112233};
    const Snapshot snapshot{pixel, 1, 1, 0x00112233, nullptr, 0};
    testing::internal::CaptureStderr();
    // Only out.bmp is blocked. The result is false, yet out.svg must still be written, so one
    // failure does not stop the other output.
    EXPECT_FALSE(writeOutputs(defaultOutputs(), snapshot));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("Error writing out.bmp: ") + kFolderInTheWayReason + "\n");
    EXPECT_FALSE(fileExists("out.bmp"));
    EXPECT_TRUE(fileExists("out.svg"));
}

}  // namespace
