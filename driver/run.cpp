#include "driver/run.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "driver/average_color.h"
#include "driver/command_line.h"
#include "driver/incremental_search.h"
#include "driver/iteration_loop.h"
#include "driver/outputs.h"
#include "driver/search_setup.h"
#include "driver/snapshot_trigger.h"
#include "files/bitmap.h"
#include "platform/memory.h"
#include "platform/threads.h"

namespace {

const char* const kReadError =
    "Error reading image file. Make sure it exists and is a valid 24-bit bitmap.";
const char* const kThreadError = "Error starting the search threads.";

// Set by the key watcher, which may still be blocked on input while the process
// exits; an atomic flag needs no teardown.
std::atomic<bool> snapshotRequested{false};

// The workers and the key watcher are never stopped and may still be blocked
// when the process exits, so what they can reach is never released.
SearchStorage* liveSearch = nullptr;
const PackedColor* liveTarget = nullptr;

// The accepted curves grow as they come; this much room is made up front.
constexpr std::int32_t kInitialCurveRoom = 1 << 16;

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
    const Image target = readBitmap24(stream, largestSearchablePixelCount(physicalMemoryBytes()));
    if (target.pixels == nullptr) {
        std::puts(kReadError);
        return 1;
    }
    liveTarget = target.pixels;

    Drawing drawing;
    drawing.background = averageColor(target.pixels, target.width, target.height);
    drawing.acceptedCurves.reserve(std::clamp(commandLine.iterationCount, 0, kInitialCurveRoom));
    liveSearch = new SearchStorage;
    SearchStorage& search = *liveSearch;
    const SearchStart start{target.pixels, target.width, target.height, drawing.background,
                            commandLine.seed};
    if (!prepareSearch(search, kIncrementalSearch, start)) {
        std::puts(kReadError);
        return 1;
    }

    if (!startThread(keyWatcherMain, &snapshotRequested) || !startWorkers(search)) {
        std::puts(kThreadError);
        return 1;
    }

    std::int32_t finalCanvas = 0;
    if (commandLine.iterationCount > 0) {
        finalCanvas = runIterationLoop(search.context, search.slots, commandLine.iterationCount,
                                       drawing, snapshotRequested);
    }
    const bool written =
        writeOutputs(search.context.method->committedPicture(search.context, finalCanvas),
                     target.width, target.height, drawing);
    return written ? 0 : 1;
}
