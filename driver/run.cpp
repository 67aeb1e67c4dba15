#include "driver/run.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "driver/command_line.h"
#include "driver/outputs.h"
#include "driver/progress_line.h"
#include "driver/snapshot_trigger.h"
#include "files/bitmap.h"
#include "platform/threads.h"
#include "search/strandel.h"

namespace {

const char* const kReadError =
    "Error reading image file. Make sure it exists and is a valid 24-bit bitmap.";
const char* const kThreadError = "Error starting the search threads.";

// Set by the key watcher, which may still be blocked on input while the process
// exits; an atomic flag with static storage needs no teardown.
std::atomic<bool> snapshotRequested{false};

Snapshot snapshotOf(const Search& search, const Image& target) {
    return {currentPicture(search),  target.width,           target.height,
            backgroundColor(search), acceptedCurves(search), acceptedCurveCount(search)};
}

}  // namespace

int runStrandel(int argc, const char* const* argv) {
    const CommandLine commandLine = parseCommandLine(argc, argv);
    switch (commandLine.action) {
        case CommandAction::Usage:
            std::puts(kUsageLine);
            return 1;
        case CommandAction::Help:
            std::fputs(kHelpText, stdout);
            return 0;
        case CommandAction::Fail:
            std::puts(commandLine.problem.c_str());
            return 1;
        case CommandAction::Run:
            break;
    }

    std::FILE* stream = std::fopen(commandLine.targetPath, "rb");
    if (stream == nullptr) {
        std::puts(kReadError);
        return 1;
    }
    // A target too large to search on this machine is refused by the reader
    // before it allocates anything: a few bytes of header can declare gigabytes.
    const SearchMethod method = commandLine.fit ? SearchMethod::fit : SearchMethod::incremental;
    const Image target = readBitmap24(stream, largestSearchablePixelCount(method));
    if (target.pixels == nullptr) {
        std::puts(kReadError);
        return 1;
    }

    SearchOptions options;
    options.target = target.pixels;
    options.width = target.width;
    options.height = target.height;
    options.seed = commandLine.seed.has_value() ? *commandLine.seed
                                                : static_cast<std::uint32_t>(std::time(nullptr));
    options.threadCount = commandLine.threadCount;
    options.method = method;
    const StartedSearch started = startSearch(options);
    std::free(target.pixels);
    if (started.search == nullptr) {
        std::puts(started.error == SearchStartError::threadsUnavailable ? kThreadError
                                                                        : kReadError);
        return 1;
    }
    Search& search = *started.search;
    if (!startDetachedThread(keyWatcherMain, &snapshotRequested)) {
        stopSearch(&search);
        std::puts(kThreadError);
        return 1;
    }

    const std::vector<OutputFile> outputs = defaultOutputs();
    for (std::int64_t k = 1; k <= commandLine.iterationCount; ++k) {
        printProgressLine(runIteration(search));
        if (snapshotRequested.load()) {
            writeOutputs(outputs, snapshotOf(search, target));
            snapshotRequested.store(false);
        }
    }
    const bool written = writeOutputs(outputs, snapshotOf(search, target));
    stopSearch(&search);
    return written ? 0 : 1;
}
