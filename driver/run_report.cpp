/*
 * Keeps a run's console output in order across two streams that may share one terminal: progress
 * lines buffered on standard output, and the status line and messages on standard error. The
 * RunReport from openRunReport carries the state between calls. Each reportIteration updates the
 * figures first, then prints, flushes and redraws as needed, so the status line shows the
 * iteration just reported. closeRunReport ends the sequence, while startLine and endLine only
 * build text.
 */
#include "driver/run_report.h"

#include <cinttypes>
#include <cstdio>

#include "driver/printed.h"
#include "driver/progress_line.h"
#include "platform/console.h"
#include "platform/terminal_safe.h"

namespace strandel {

namespace {

constexpr double kFlushSeconds = 0.5;

// Drawn only while this program is in the terminal's foreground: from the
// background it would write over whatever the shell shows.
void drawCurrentStatus(RunReport& report, double now) {
    // Asked again for each draw, so that the line follows the terminal's present width and a move
    // to the background.
    const TerminalInfo terminal = describeTerminal(ConsoleStream::error);
    if (!terminal.inForeground) {
        return;
    }
    drawStatus(report.status, formatStatusLine(report.figures, terminal.columns), now);
}

std::string listed(const std::vector<std::string>& names) {
    if (names.empty()) {
        return "wrote nothing";
    }
    std::string text = "wrote " + terminalSafe(names.front());
    for (std::size_t i = 1; i < names.size(); ++i) {
        text += ", " + terminalSafe(names[i]);
    }
    return text;
}

std::string endCause(RunEnd end) {
    switch (end) {
        case RunEnd::completed:
            return "Done";
        case RunEnd::timeLimit:
            return "Time limit reached";
        case RunEnd::interrupted:
            return "Interrupted";
        case RunEnd::terminated:
            return "Asked to terminate";
        case RunEnd::hungUp:
            return "Terminal closed";
    }
    // Reached only by a value outside the enumeration. With no default case, a compiler can warn
    // when a new enumerator is left out above.
    return "";
}

}  // namespace

RunReport openRunReport(bool quiet, std::int64_t iterationCount, double secondsLimit) {
    RunReport report;
    report.quiet = quiet;
    report.outputIsTerminal = describeTerminal(ConsoleStream::output).isTerminal;
    if (!quiet && describeTerminal(ConsoleStream::error).isTerminal) {
        report.status.stream = stderr;
    }
    report.figures.iterationCount = iterationCount;
    report.figures.secondsLimit = secondsLimit;
    return report;
}

bool progressFlushDue(double now, double lastFlushAt, double lastIterationSeconds) {
    // The second test uses half the interval: an iteration of 0.3 s is over 0.25 s, so its line
    // goes out even if the last flush was 0.1 s ago.
    return now - lastFlushAt >= kFlushSeconds || lastIterationSeconds >= kFlushSeconds / 2;
}

void reportIteration(RunReport& report, const IterationResult& result, std::size_t curvesKept,
                     double now) {
    // The first iteration sets the base of the share, which is therefore 1 at that point; a later
    // distance of 400 against a start of 500 gives 0.8. A start distance of 0 keeps the share at 1
    // instead of dividing by it.
    if (result.iteration == 1) {
        report.startDistance = result.distance;
    }
    report.figures.iteration = result.iteration;
    report.figures.elapsedSeconds = now;
    report.figures.curvesKept = static_cast<std::int64_t>(curvesKept);
    report.figures.distanceShare =
        report.startDistance > 0 ? result.distance / report.startDistance : 1;
    // The time between two reports stands for the iteration's length, so it includes what the
    // caller did in between. The first is measured from the run's start, time 0.
    const double iterationSeconds = now - report.lastIterationAt;
    report.lastIterationAt = now;

    // Once standard output has failed (its reader gone) the run goes on silently.
    if (result.iteration % 2 == 1 && !report.quiet && std::ferror(stdout) == 0) {
        // On a terminal the line scrolls up above the status line, which follows it.
        const bool statusShown = report.outputIsTerminal && report.status.shownLength > 0;
        if (statusShown) {
            clearStatus(report.status);
        }
        printProgressLine(result);
        report.outputPending = true;
        if (statusShown) {
            // The buffered line must reach the terminal before the status line is drawn on the
            // other stream, or it would land on top of it.
            std::fflush(stdout);
            report.outputPending = false;
            drawCurrentStatus(report, now);
        }
    }
    // Tested on even iterations too, so a line left in the buffer by an odd one need not wait for
    // the next line.
    if (report.outputPending && progressFlushDue(now, report.lastFlushAt, iterationSeconds)) {
        std::fflush(stdout);
        report.outputPending = false;
        report.lastFlushAt = now;
    }
    if (statusRedrawDue(report.status, now)) {
        drawCurrentStatus(report, now);
    }
}

void setStatusAside(RunReport& report) {
    clearStatus(report.status);
}

void reportLine(RunReport& report, const std::string& line) {
    if (!report.quiet) {
        clearStatus(report.status);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void closeRunReport(RunReport& report, const std::string& line) {
    // The order matters: the status line goes before the flush so that progress lines don't run
    // into it, and the flush precedes the closing line so that this comes last.
    clearStatus(report.status);
    std::fflush(stdout);
    reportLine(report, line);
}

std::string startLine(const char* targetPath, std::int32_t width, std::int32_t height,
                      std::int64_t iterationCount, std::uint32_t seed, std::int32_t threads,
                      double secondsLimit) {
    // The path is joined outside printed, whose 128-byte buffer would cut a long one short.
    // endLine adds its file list in the same way.
    std::string line =
        "Target " + terminalSafe(targetPath) +
        printed(": %d x %d pixels; %" PRId64 " iterations, --seed %u, %d thread%s", width, height,
                iterationCount, seed, threads, threads == 1 ? "" : "s");
    if (secondsLimit > 0) {
        line += printed(", at most %g s", secondsLimit);
    }
    return line;
}

std::string endLine(RunEnd end, std::int64_t iterationsDone, std::int64_t iterationCount,
                    double seconds, const std::vector<std::string>& written) {
    if (end == RunEnd::completed) {
        return printed("Done: %" PRId64 " iterations in %.1f s; ", iterationsDone, seconds) +
               listed(written) + ".";
    }
    return endCause(end) +
           printed(" after %" PRId64 " of %" PRId64 " iterations (%.1f s); ", iterationsDone,
                   iterationCount, seconds) +
           listed(written) + ".";
}

}  // namespace strandel
