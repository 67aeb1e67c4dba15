#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "driver/console_options.h"
#include "driver/outputs.h"
#include "strandel/strandel.h"

namespace strandel {

// A started search and what the console was asked to do with it.
struct ConsoleRun {
    const char* targetPath = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t iterationCount = 0;
    std::uint32_t seed = 0;
    std::int32_t threadCount = 0;
    ConsoleOptions console;
    std::vector<OutputFile> outputs;
};

// Runs the iterations asked for, until the time limit has passed or a stop is
// requested, showing the progress and writing frames and the snapshots that
// `snapshotRequested` asks for; then writes every output. Returns the exit status:
// 0 for a run that ran its course, that of the stop request for a stopped one, 1
// when the final writes or the first frame failed.
int runConsoleSearch(Search& search, const ConsoleRun& run, std::atomic<bool>& snapshotRequested);

}  // namespace strandel
