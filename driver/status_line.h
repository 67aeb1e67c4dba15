#pragma once

#include <cstdint>
#include <string>

namespace strandel {

// Where a run stands, as the status line shows it.
struct StatusFigures {
    std::int64_t iteration = 0;  // iterations done
    std::int64_t iterationCount = 0;
    double elapsedSeconds = 0;
    double secondsLimit = 0;  // 0 when the run has no time limit
    std::int64_t curvesKept = 0;
    // The distance now over the distance the run started from.
    double distanceShare = 1;
};

// "1234/16384 7.5%  0:37 left  0:03 elapsed  412 it/s  311 curves  distance 83.2%":
// the share done is the larger of the iterations' and the time limit's, and the
// time left the sooner of the two ends. Fields are left out from the end, and the
// first is cut, to keep the line within `columns` - 1 characters, since writing
// the last column makes some terminals wrap; 0 columns count as 80.
std::string formatStatusLine(const StatusFigures& figures, int columns);

// "0:07", "12:34" or "1:02:03"; negative durations count as 0.
std::string formatDuration(double seconds);

}  // namespace strandel
