/*
 * Drives one console search from its first picture to its exit status. Iterations run until the
 * count, the time limit or a stop request ends them, and between iterations the current picture
 * goes to the frame sequence and the snapshot writer. From the loop on, setStatusAside comes
 * before each write that may print, because the status line shares the terminal. After the loop
 * come the last frames, then the outputs, then the closing line.
 */
#include "driver/console_run.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "driver/frame_sequence.h"
#include "driver/frames.h"
#include "driver/run_report.h"
#include "platform/signals.h"
#include "platform/terminal_safe.h"

namespace strandel {

namespace {

// The snapshot holds pointers to the search's pixels and curves, not copies, so it is taken anew
// for each write and used before the next iteration runs.
Snapshot snapshotOf(const Search& search, const ConsoleRun& run) {
    const std::span<const Curve> curves = search.acceptedCurves();
    return {search.picture().pixels,  run.width,     run.height,
            search.backgroundColor(), curves.data(), curves.size()};
}

// A stop request outranks the iteration count, even when it comes after the last iteration.
// Without one, a run that fell short can only have met its time limit.
RunEnd endOf(StopRequest request, bool allIterationsRan) {
    switch (request) {
        case StopRequest::interrupt:
            return RunEnd::interrupted;
        case StopRequest::terminate:
            return RunEnd::terminated;
        case StopRequest::hangup:
            return RunEnd::hungUp;
        case StopRequest::none:
            break;
    }
    return allIterationsRan ? RunEnd::completed : RunEnd::timeLimit;
}

}  // namespace

int runConsoleSearch(Search& search, const ConsoleRun& run, std::atomic<bool>& snapshotRequested) {
    const auto start = std::chrono::steady_clock::now();
    const auto secondsSinceStart = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const ConsoleOptions& console = run.console;
    RunReport report = openRunReport(console.quiet, run.iterationCount, console.secondsLimit);
    reportLine(report, startLine(run.targetPath, run.width, run.height, run.iterationCount,
                                 run.seed, run.threadCount, console.secondsLimit));

    // A stop that comes before the first iteration has run (while the target
    // loaded) leaves the files there as they are: the flat picture would only
    // replace them with less.
    const auto stoppedBeforeTheFirstIteration = [&](std::int64_t done) {
        // A run asked for zero iterations does not count as stopped, so it still writes its
        // outputs.
        return done == 0 && run.iterationCount > 0 && pendingStopRequest() != StopRequest::none;
    };
    std::optional<FrameSequence> frames;
    if (!console.framePattern.empty() && !stoppedBeforeTheFirstIteration(0)) {
        std::string problem;
        // The pattern must be one that parses, since the result is dereferenced without a look at
        // `problem`.
        frames =
            FrameSequence{*parseFramePattern(console.framePattern, problem), console.frameEvery};
        // The first frame shows at once whether frames can be written where asked.
        if (!writeOutputs({{frameFileName(frames->pattern, 0), frames->pattern.format}},
                          snapshotOf(search, run))) {
            return 1;
        }
        // Frame 0 was written here and not by writeFramesUpTo, so the sequence is moved on by
        // hand.
        frames->next = 1;
    }

    std::int64_t done = 0;
    // The limits are looked at between iterations, so one under way is finished and the time limit
    // may be overrun by that much.
    while (done < run.iterationCount && pendingStopRequest() == StopRequest::none &&
           !(console.secondsLimit > 0 && secondsSinceStart() >= console.secondsLimit)) {
        const IterationResult result = search.runIteration();
        done = result.iteration;
        reportIteration(report, result, search.acceptedCurves().size(), secondsSinceStart());
        // Asked first so that the status line is set aside only when a frame will be tried. The
        // result of the write is not needed here: a failure stays in the sequence and is tried
        // again.
        if (frames.has_value() &&
            frameTryDue(*frames, lastFrameDue(done, frames->every), secondsSinceStart(), false)) {
            setStatusAside(report);
            writeFramesUpTo(*frames, lastFrameDue(done, frames->every), snapshotOf(search, run),
                            secondsSinceStart(), done, false);
        }
        // Taken before the write, so that a line typed while it is under way asks
        // for the next one instead of being lost with it.
        if (snapshotRequested.exchange(false)) {
            setStatusAside(report);
            writeOutputs(run.outputs, snapshotOf(search, run));
        }
    }

    setStatusAside(report);
    if (stoppedBeforeTheFirstIteration(done)) {
        const StopRequest request = pendingStopRequest();
        closeRunReport(
            report, endLine(endOf(request, false), 0, run.iterationCount, secondsSinceStart(), {}) +
                        " The files there are kept as they were.");
        return stopExitStatus(request);
    }
    // The last frame is the final picture.
    const Snapshot final = snapshotOf(search, run);
    bool framesWhole = true;
    if (frames.has_value()) {
        // Rounds up where the loop rounds down: 250 iterations at one frame per 100 had frame 2
        // due and now end with frame 3. The last chance skips the wait between tries.
        framesWhole = writeFramesUpTo(*frames, frameNumber(done, frames->every), final,
                                      secondsSinceStart(), done, true);
        if (!framesWhole) {
            std::fprintf(stderr, "The frames from %s on are missing: it could not be written\n",
                         terminalSafe(frameFileName(frames->pattern, frames->next)).c_str());
        }
    }
    // The outputs are replaced together or not at all, so that they always belong together.
    std::vector<std::string> written;
    // Tried even when frames are missing, so a failed frame does not cost the run its outputs.
    const bool allWritten = writeOutputs(run.outputs, final);
    if (allWritten) {
        for (const OutputFile& output : run.outputs) {
            written.push_back(output.path);
        }
    }
    if (frames.has_value()) {
        // Numbering starts at 0, so `next` is also the count: after frames 0 to 3 it is 4.
        written.push_back(std::to_string(frames->next) + " frames as " + console.framePattern);
    }
    // Read after the final writes, so a stop that came during them still shows in the closing line
    // and the exit status.
    const StopRequest request = pendingStopRequest();
    closeRunReport(report, endLine(endOf(request, done >= run.iterationCount), done,
                                   run.iterationCount, secondsSinceStart(), written));
    if (!allWritten || !framesWhole) {
        return 1;
    }
    return stopExitStatus(request);
}

}  // namespace strandel
