/*
 * Draws, clears and times a one-line status display and checks what a viewer would see. The
 * fixture points the status at a file in place of a terminal; the tests read that file back and
 * turn its bytes into screen rows. Times are passed in as plain numbers, so no test has to wait.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/live_status.h"
#include "tests/terminal_screen.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

class LiveStatusTest : public testing::Test {
  protected:
    void SetUp() override { status_.stream = std::fopen("terminal", "w+b"); }
    void TearDown() override { std::fclose(status_.stream); }

    // The stream buffers what is drawn, so it is flushed before the file is read by name. It stays
    // open, and the result covers everything written since SetUp.
    std::string written() {
        std::fflush(status_.stream);
        return readFileText("terminal");
    }

    ScopedTempDir folder_;
    LiveStatus status_;
};

TEST_F(LiveStatusTest, RedrawsInPlaceAndBlanksWhatALongerLineLeft) {
    drawStatus(status_, "1/10 10.0%  long", 0);
    // This text has 10 characters against 16 before, so 6 old columns must be blanked; shownLength
    // counts the text without those blanks.
    drawStatus(status_, "2/10 20.0%", 0.3);
    EXPECT_EQ(screenRows(written()), std::vector<std::string>{"2/10 20.0%"});
    EXPECT_EQ(status_.shownLength, 10u);
}

// Other lines scroll up whole above the status line; at the end nothing is left of it.
TEST_F(LiveStatusTest, OtherLinesScrollAboveItAndClearingRemovesIt) {
    drawStatus(status_, "1/10 10.0%  a status line", 0);
    clearStatus(status_);
    std::fputs("0001 Distance: 5.000000 (3)\n", status_.stream);
    drawStatus(status_, "2/10 20.0%", 0.1);
    clearStatus(status_);
    std::fputs("0003 Distance: 4.000000 (0)\n", status_.stream);
    drawStatus(status_, "3/10 30.0%", 0.2);
    EXPECT_EQ(screenRows(written()),
              (std::vector<std::string>{"0001 Distance: 5.000000 (3)",
                                        "0003 Distance: 4.000000 (0)", "3/10 30.0%"}));
    clearStatus(status_);
    EXPECT_EQ(screenRows(written()).back(), "");
    EXPECT_EQ(status_.shownLength, 0u);

    // Clearing a clear row writes nothing.
    const std::size_t length = written().size();
    clearStatus(status_);
    EXPECT_EQ(written().size(), length);
}

TEST(LiveStatus, WithoutATerminalNothingIsDrawnOrDue) {
    LiveStatus status;
    drawStatus(status, "1/10", 0);
    clearStatus(status);
    EXPECT_EQ(status.shownLength, 0u);
    EXPECT_FALSE(statusRedrawDue(status, 100));
}

// The first draw is due at once. After one at 5, a gap of 0.1 is too short and 0.25 is enough.
TEST_F(LiveStatusTest, RedrawnAFewTimesASecond) {
    EXPECT_TRUE(statusRedrawDue(status_, 0));
    drawStatus(status_, "1/10", 5);
    EXPECT_FALSE(statusRedrawDue(status_, 5.1));
    EXPECT_TRUE(statusRedrawDue(status_, 5.25));
}

}  // namespace

}  // namespace strandel
