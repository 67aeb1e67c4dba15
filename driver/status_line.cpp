/*
 * Turns a run's raw figures into one line of text that fits the terminal. formatStatusLine derives
 * the share done, the time left and the rate, formats them as fields and joins as many as the
 * width allows. It keeps no state and prints nothing.
 */
#include "driver/status_line.h"

#include "driver/printed.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <vector>

namespace strandel {

namespace {

constexpr int kAssumedColumns = 80;

// With 4096 of 16384 iterations done and 45 of 90 seconds used, the shares are 0.25 and 0.5, so
// 0.5 is shown. The clamp covers an iteration that runs past the limit.
double shareDone(const StatusFigures& figures) {
    double share = figures.iterationCount > 0 ? static_cast<double>(figures.iteration) /
                                                    static_cast<double>(figures.iterationCount)
                                              : 1;
    if (figures.secondsLimit > 0) {
        share = std::max(share, figures.elapsedSeconds / figures.secondsLimit);
    }
    return std::clamp(share, 0.0, 1.0);
}

double iterationsPerSecond(const StatusFigures& figures) {
    return figures.elapsedSeconds > 0
               ? static_cast<double>(figures.iteration) / figures.elapsedSeconds
               : 0;
}

// Negative when nothing tells yet.
double secondsLeft(const StatusFigures& figures) {
    // The rate is the average since the start: 1000 of 16384 iterations in 10 s give 100 per
    // second and about 154 s left, which a 90 s limit lowers to 80.
    const double rate = iterationsPerSecond(figures);
    double left = -1;
    if (rate > 0) {
        left = static_cast<double>(figures.iterationCount - figures.iteration) / rate;
    }
    if (figures.secondsLimit > 0) {
        const double untilLimit = figures.secondsLimit - figures.elapsedSeconds;
        left = left < 0 ? untilLimit : std::min(left, untilLimit);
    }
    return left < 0 ? -1 : left;
}

std::string formatRate(double rate) {
    return rate < 10 ? printed("%.1f it/s", rate) : printed("%.0f it/s", rate);
}

}  // namespace

std::string formatDuration(double seconds) {
    // Rounded before it is split, so that 59.6 s becomes 1:00 and not 0:60.
    const auto whole = static_cast<std::int64_t>(std::llround(std::max(seconds, 0.0)));
    const std::int64_t hours = whole / 3600;
    const std::int64_t minutes = whole / 60 % 60;
    const std::int64_t rest = whole % 60;
    if (hours > 0) {
        return printed("%" PRId64 ":%02" PRId64 ":%02" PRId64, hours, minutes, rest);
    }
    return printed("%" PRId64 ":%02" PRId64, minutes, rest);
}

std::string formatStatusLine(const StatusFigures& figures, int columns) {
    const double left = secondsLeft(figures);
    const std::vector<std::string> fields = {
        printed("%" PRId64 "/%" PRId64 " %.1f%%", figures.iteration, figures.iterationCount,
                100 * shareDone(figures)),
        (left < 0 ? std::string("-:--") : formatDuration(left)) + " left",
        formatDuration(figures.elapsedSeconds) + " elapsed",
        formatRate(iterationsPerSecond(figures)),
        printed("%" PRId64 " curves", figures.curvesKept),
        printed("distance %.1f%%", 100 * figures.distanceShare),
    };
    const std::size_t width =
        static_cast<std::size_t>(std::max((columns > 0 ? columns : kAssumedColumns) - 1, 1));
    std::string line = fields.front().substr(0, width);
    for (std::size_t i = 1; i < fields.size(); ++i) {
        // The 2 is for the separating spaces. Stopping at the first field that doesn't fit keeps
        // the order fixed, even if a shorter one later would fit.
        if (line.size() + 2 + fields[i].size() > width) {
            break;
        }
        line += "  " + fields[i];
    }
    return line;
}

}  // namespace strandel
