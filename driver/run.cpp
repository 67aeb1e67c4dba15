#include "driver/run.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "driver/command_line.h"
#include "driver/console_run.h"
#include "driver/outputs.h"
#include "driver/snapshot_trigger.h"
#include "files/bitmap.h"
#include "platform/signals.h"
#include "platform/threads.h"
#include "search/strandel.h"

namespace {

const char* const kReadError =
    "Error reading image file. Make sure it exists and is a valid 24-bit bitmap.";
const char* const kThreadError = "Error starting the search threads.";

// Set by the key watcher, which may still be blocked on input while the process
// exits; an atomic flag with static storage needs no teardown.
std::atomic<bool> snapshotRequested{false};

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
    // From here on a stop request ends the run with every output written.
    watchStopRequests();

    std::FILE* stream = std::fopen(commandLine.targetPath, "rb");
    if (stream == nullptr) {
        std::puts(kReadError);
        return 1;
    }
    // A target too large to search on this machine is refused by the reader
    // before it allocates anything: a few bytes of header can declare gigabytes.
    const Image target =
        readBitmap24(stream, largestSearchablePixelCount(SearchMethod::incremental));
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

    const ConsoleRun run{commandLine.targetPath,     target.width,    target.height,
                         commandLine.iterationCount, options.seed,    options.threadCount,
                         commandLine.console,        defaultOutputs()};
    const int status = runConsoleSearch(search, run, snapshotRequested);
    stopSearch(&search);
    return status;
}
