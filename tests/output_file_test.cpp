#include <gtest/gtest.h>

#include <filesystem>

#include "files/output_file.h"
#include "tests/test_support.h"

namespace {

bool writeText(const char* path, const char* text) {
    return replaceFile(path, "w", [&](std::FILE* stream) { std::fputs(text, stream); });
}

TEST(ReplaceFile, WritesWholeAndLeavesNoTemporary) {
    ScopedTempDir folder;
    ASSERT_TRUE(writeText("out.svg", "first, longer"));
    ASSERT_TRUE(writeText("out.svg", "second"));
    EXPECT_EQ(readFileText("out.svg"), "second");
    EXPECT_FALSE(fileExists("out.svg.tmp"));
}

TEST(ReplaceFile, FailureKeepsThePreviousFileAndNamesIt) {
    ScopedTempDir folder;
    ASSERT_TRUE(writeText("out.svg", "previous"));
    // A folder where the temporary file belongs cannot be opened, even by root.
    std::filesystem::create_directory("out.svg.tmp");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeText("out.svg", "next"));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFileText("out.svg"), "previous");
    EXPECT_EQ(message, std::string("Error writing out.svg: ") + kFolderInTheWayReason + "\n");
}

TEST(ReplaceFile, FailsWhenTheTargetIsAFolder) {
    ScopedTempDir folder;
    std::filesystem::create_directory("out.bmp");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeText("out.bmp", "data"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error writing out.bmp: "),
              std::string::npos);
    EXPECT_FALSE(fileExists("out.bmp.tmp"));
}

}  // namespace
