#include <gtest/gtest.h>

#include "tests/search_files.h"
#include "tests/terminal_session_posix.h"
#include "tests/test_support.h"

namespace {

class TerminalTest : public testing::Test {
  protected:
    void SetUp() override { writeTarget("target.bmp", patternedPicture(40, 30, 2)); }

    ScopedTempDir folder_;
};

// A program that read its terminal from the background would be stopped there
// until brought back.
TEST_F(TerminalTest, RunInTheBackgroundKeepsIterating) {
    TerminalSession session(folder_.path(), {"target.bmp", "300", "--seed", "4"},
                            TerminalSession::Placement::background);
    const TerminalSession::Ended ended = session.finish(60);
    ASSERT_TRUE(ended.ended);
    ASSERT_EQ(ended.status, 0) << (ended.status == kStoppedStatus ? "stopped" : ended.terminal);
    const auto progress = parseProgress(readFileText(".stdout"));
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ(progress->size(), 150u);
}

TEST_F(TerminalTest, EnterWritesASnapshotOnceBackInTheForeground) {
    TerminalSession session(folder_.path(), {"target.bmp", "100000000", "--seed", "4"},
                            TerminalSession::Placement::background);
    session.readFor(0.5);
    ASSERT_FALSE(fileExists("out.svg"));
    ASSERT_TRUE(session.bringToForeground());
    session.type("\n");
    EXPECT_TRUE(waitForFile("out.svg", 30));
}

}  // namespace
