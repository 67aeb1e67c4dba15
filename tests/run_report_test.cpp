/*
 * Checks the exact wording of the lines that open and close a run, and the rule for when progress
 * is due to be flushed. The functions are called with plain values, so no search runs and no clock
 * is read.
 */
#include <gtest/gtest.h>

#include "driver/run_report.h"

namespace strandel {

namespace {

TEST(RunReportLines, StartSaysHowToRepeatTheRun) {
    // A time limit of 0 means none, so the line ends at the thread count.
    EXPECT_EQ(startLine("a.bmp", 256, 128, 16384, 1765793805u, 8, 0),
              "Target a.bmp: 256 x 128 pixels; 16384 iterations, --seed 1765793805, 8 threads");
    // One thread is written in the singular, and a limit above 0 adds the last clause.
    EXPECT_EQ(startLine("dir/b c.bmp", 1, 1, 0, 0, 1, 2.5),
              "Target dir/b c.bmp: 1 x 1 pixels; 0 iterations, --seed 0, 1 thread, at most 2.5 s");
}

TEST(RunReportLines, EndSaysWhatEndedTheRunAndWhatWasWritten) {
    const std::vector<std::string> both = {"out.bmp", "out.svg"};
    const struct {
        RunEnd end;
        std::vector<std::string> written;
        const char* line;
    } cases[] = {
        {RunEnd::completed, both, "Done: 100 iterations in 3.2 s; wrote out.bmp, out.svg."},
        {RunEnd::timeLimit, both,
         "Time limit reached after 40 of 100 iterations (3.2 s); wrote out.bmp, out.svg."},
        {RunEnd::interrupted,
         {"out.svg"},
         "Interrupted after 40 of 100 iterations (3.2 s); wrote out.svg."},
        {RunEnd::terminated,
         {},
         "Asked to terminate after 40 of 100 iterations (3.2 s); wrote nothing."},
        {RunEnd::hungUp, both,
         "Terminal closed after 40 of 100 iterations (3.2 s); wrote out.bmp, out.svg."},
    };
    for (const auto& c : cases) {
        // A completed run has done all 100 iterations; the other endings stop at 40.
        const std::int64_t done = c.end == RunEnd::completed ? 100 : 40;
        // The 3.21 seconds passed in are shown with one decimal, as 3.2.
        EXPECT_EQ(endLine(c.end, done, 100, 3.21, c.written), c.line);
    }
}

TEST(ProgressFlush, ByTimeOrAtOnceWhenIterationsAreSlow) {
    // Half a second since the last flush is enough: 0.49 is not due, 0.5 is. At 3.0 after 2.9 only
    // 0.1 has passed, so there the slow iteration of 0.25 decides.
    const struct {
        double now;
        double lastFlushAt;
        double lastIterationSeconds;
        bool due;
    } cases[] = {
        {0.1, 0, 0.001, false},   {0.49, 0, 0.001, false}, {0.5, 0, 0.001, true},
        {3.0, 2.9, 0.001, false}, {3.0, 2.9, 0.25, true},  {3.0, 2.9, 2.0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(progressFlushDue(c.now, c.lastFlushAt, c.lastIterationSeconds), c.due)
            << c.now << " " << c.lastFlushAt << " " << c.lastIterationSeconds;
    }
}

}  // namespace

}  // namespace strandel
