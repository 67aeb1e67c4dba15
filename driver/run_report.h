#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/live_status.h"
#include "driver/status_line.h"
#include "strandel/strandel.h"

namespace strandel {

// What the console shows of a run besides the files: the progress lines on
// standard output, the start, end and status lines on standard error.
struct RunReport {
    bool quiet = false;
    bool outputIsTerminal = false;  // the progress lines scroll on a terminal
    LiveStatus status;
    StatusFigures figures;
    double startDistance = 0;  // of the first iteration's picture
    double lastFlushAt = 0;
    double lastIterationAt = 0;
    bool outputPending = false;  // progress lines wait in standard output's buffer
};

// The status line is drawn only when standard error is a terminal and the run is
// not quiet. Times are seconds since the run started.
RunReport openRunReport(bool quiet, std::int64_t iterationCount, double secondsLimit);

// Prints the progress line of odd iterations and keeps the status line current.
void reportIteration(RunReport& report, const IterationResult& result, std::size_t curvesKept,
                     double now);

// Clears the status line before anything else is written to standard error; the
// next iteration draws it again.
void setStatusAside(RunReport& report);

// Removes the status line, flushes the progress lines and prints `line` (with a
// line end) on standard error unless the run is quiet.
void closeRunReport(RunReport& report, const std::string& line);

// Prints `line` on standard error unless the run is quiet.
void reportLine(RunReport& report, const std::string& line);

// Progress lines waiting in standard output's buffer go out when the last flush is
// half a second old, and at once when iterations are so slow that waiting for the
// next one would hold them back longer than that.
bool progressFlushDue(double now, double lastFlushAt, double lastIterationSeconds);

// "Target a.bmp: 256 x 256 pixels; 16384 iterations, --seed 12, 8 threads", with
// ", at most 90 s" when there is a time limit.
std::string startLine(const char* targetPath, std::int32_t width, std::int32_t height,
                      std::int64_t iterationCount, std::uint32_t seed, std::int32_t threads,
                      double secondsLimit);

enum class RunEnd { completed, timeLimit, interrupted, terminated, hungUp };

// "Done: 16384 iterations in 41.2 s; wrote out.bmp, out.svg.", or for a run that
// ended early what ended it and how far it got.
std::string endLine(RunEnd end, std::int64_t iterationsDone, std::int64_t iterationCount,
                    double seconds, const std::vector<std::string>& written);

}  // namespace strandel
