/*
 * Compares durations and whole status lines with exact expected texts, so a change in spacing,
 * rounding or field order shows up here. The line tests share one set of mid-run figures, and
 * cases that need other values change their own copy. One table varies the figures at a width that
 * cuts nothing, the other keeps the figures and narrows the terminal.
 */
#include <gtest/gtest.h>

#include "driver/status_line.h"

namespace strandel {

namespace {

// Rounding to whole seconds comes before the split into fields, so the carry is right: 59.6 gives
// 1:00, not 0:60, and 3599.6 moves on to hours. Negative time shows as zero.
TEST(FormatDuration, MinutesAndSecondsThenHours) {
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {0, "0:00"},         {59.4, "0:59"},    {59.6, "1:00"},      {754, "12:34"},
        {3599.6, "1:00:00"}, {3723, "1:02:03"}, {36000, "10:00:00"}, {-3, "0:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDuration(c.seconds), c.expected) << c.seconds;
    }
}

// No time limit is set here. 1234 iterations in 3 s are 411 per second, and the 15150 still to do
// take about 37 s.
StatusFigures midRun() {
    StatusFigures figures;
    figures.iteration = 1234;
    figures.iterationCount = 16384;
    figures.elapsedSeconds = 3;
    figures.curvesKept = 311;
    figures.distanceShare = 0.832;
    return figures;
}

TEST(FormatStatusLine, FiguresRatesAndTimes) {
    const struct {
        const char* name;
        StatusFigures figures;
        const char* expected;
    } cases[] = {
        {"mid-run", midRun(),
         "1234/16384 7.5%  0:37 left  0:03 elapsed  411 it/s  311 curves  distance 83.2%"},
        {"nothing measured yet",
         [] {
             // Without an iteration done there is no rate to divide by, so the time left is shown
             // as dashes.
             StatusFigures f = midRun();
             f.iteration = 0;
             f.elapsedSeconds = 0;
             f.curvesKept = 0;
             f.distanceShare = 1;
             return f;
         }(),
         "0/16384 0.0%  -:-- left  0:00 elapsed  0.0 it/s  0 curves  distance 100.0%"},
        {"the time limit comes first",
         [] {
             // The percentage follows whichever bound ends the run first: 5 of 10 s is 50%, while
             // 100 of 16384 iterations would be 0.6%.
             StatusFigures f = midRun();
             f.iteration = 100;
             f.elapsedSeconds = 5;
             f.secondsLimit = 10;
             return f;
         }(),
         "100/16384 50.0%  0:05 left  0:05 elapsed  20 it/s  311 curves  distance 83.2%"},
        {"the iterations come first despite a limit",
         [] {
             StatusFigures f = midRun();
             f.secondsLimit = 3600;
             return f;
         }(),
         "1234/16384 7.5%  0:37 left  0:03 elapsed  411 it/s  311 curves  distance 83.2%"},
        {"slow and long",
         [] {
             // 9000 iterations in 3725 s are 2.4 per second, a low rate that keeps one decimal;
             // the remaining 7384 need 3056 s, or 50:56.
             StatusFigures f = midRun();
             f.iteration = 9000;
             f.elapsedSeconds = 3725;
             return f;
         }(),
         "9000/16384 54.9%  50:56 left  1:02:05 elapsed  2.4 it/s  311 curves  distance 83.2%"},
        {"done",
         [] {
             StatusFigures f = midRun();
             f.iteration = 16384;
             f.elapsedSeconds = 40;
             return f;
         }(),
         "16384/16384 100.0%  0:00 left  0:40 elapsed  410 it/s  311 curves  distance 83.2%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatStatusLine(c.figures, 200), c.expected) << c.name;
    }
}

// The last column is never written: some terminals wrap there, and a wrapped
// status line could no longer be redrawn in place.
TEST(FormatStatusLine, FitsTheTerminalByLeavingOutTrailingFields) {
    // The full line has 78 characters, so it needs 79 columns; at 78 the distance goes as a whole
    // field. The first two fields take 26 and so need 27. Below the first field's 15 characters
    // the text itself is cut, with at least one character kept, and 0 columns means no cutting.
    const struct {
        int columns;
        const char* expected;
    } cases[] = {
        {0, "1234/16384 7.5%  0:37 left  0:03 elapsed  411 it/s  311 curves  distance 83.2%"},
        {79, "1234/16384 7.5%  0:37 left  0:03 elapsed  411 it/s  311 curves  distance 83.2%"},
        {78, "1234/16384 7.5%  0:37 left  0:03 elapsed  411 it/s  311 curves"},
        {30, "1234/16384 7.5%  0:37 left"},
        {27, "1234/16384 7.5%  0:37 left"},
        {26, "1234/16384 7.5%"},
        {5, "1234"},
        {1, "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatStatusLine(midRun(), c.columns), c.expected) << c.columns << " columns";
    }
}

}  // namespace

}  // namespace strandel
