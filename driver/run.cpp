#include "driver/run.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "driver/command_line.h"
#include "driver/console_run.h"
#include "driver/frames.h"
#include "driver/output_folders.h"
#include "driver/outputs.h"
#include "driver/snapshot_trigger.h"
#include "driver/target_file.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/signals.h"
#include "platform/terminal_safe.h"
#include "platform/threads.h"
#include "raster/scale_down.h"
#include "strandel/strandel.h"

namespace strandel {

namespace {

const char* const kReadError =
    "Error reading image file. Make sure it exists and is a valid 24-bit bitmap.";
const char* const kThreadError = "Error starting the search threads.";

// Set by the key watcher, which may still be blocked on input while the process
// exits; an atomic flag with static storage needs no teardown.
std::atomic<bool> snapshotRequested{false};

// Groups of files that a run killed between its renames left half replaced are
// finished before anything else, so that each pair on disk belongs together.
void finishInterruptedWrites(const std::vector<OutputFile>& outputs) {
    std::vector<std::string> folders;
    for (const OutputFile& output : outputs) {
        const std::string folder = std::filesystem::path(output.path).parent_path().string();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    for (const std::string& folder : folders) {
        for (const InterruptedGroup& group : finishInterruptedGroups(folder)) {
            std::string files;
            for (const std::string& file : group.files) {
                files += (files.empty() ? "" : ", ") + file;
            }
            std::fprintf(stderr, "Finished replacing %s, which process %u left half replaced\n",
                         terminalSafe(files).c_str(), static_cast<unsigned>(group.processId));
        }
    }
}

// Frames are replaced like the outputs: a pattern that can name the target or
// an output is refused before anything is written.
bool framesCollide(const std::string& patternText, const char* targetPath,
                   const std::vector<OutputFile>& outputs) {
    std::string problem;
    const std::optional<FramePattern> pattern = parseFramePattern(patternText, problem);
    if (!pattern.has_value()) {
        return false;
    }
    std::vector<OutputFile> frames;
    for (const std::string& file : existingFrameFiles(*pattern)) {
        frames.push_back({file, pattern->format});
    }
    if (frameMayBeNamed(*pattern, targetPath) ||
        outputThatIsTheTarget(frames, targetPath) != nullptr) {
        std::fprintf(stderr,
                     "The target %s can be a frame of --frames %s, which the run would replace; "
                     "copy or rename the target first.\n",
                     terminalSafe(targetPath).c_str(), terminalSafe(patternText).c_str());
        return true;
    }
    for (const OutputFile& output : outputs) {
        if (frameMayBeNamed(*pattern, output.path)) {
            std::fprintf(stderr, "--frames %s can name the output %s; choose another pattern.\n",
                         terminalSafe(patternText).c_str(), terminalSafe(output.path).c_str());
            return true;
        }
    }
    return false;
}

// Starts the search and then the key watcher, whose thread is never joined. A
// limit on processes (ulimit -u) or on the address space can leave fewer threads
// than the default count: it then gives way to as many as can be started, with a
// note, since every count gives the same result. A count the user chose is kept
// or refused. The watcher comes after the search's memory check, which its
// thread's memory would take from.
StartedSearch startSearchOnThreadsLeft(ImageView target, SearchOptions& options,
                                       bool countIsTheDefault) {
    const std::int32_t wanted = options.threadCount;
    StartedSearch started;
    for (;;) {
        started = startSearch(target, options);
        if (started.search) {
            if (startDetachedThread(keyWatcherMain, &snapshotRequested)) {
                break;
            }
            started = {Search(), SearchStartError::threadsUnavailable};
        }
        if (!countIsTheDefault || started.error != SearchStartError::threadsUnavailable ||
            options.threadCount == 1) {
            return started;
        }
        --options.threadCount;
    }
    if (options.threadCount < wanted) {
        std::fprintf(stderr,
                     "Note: searching on %d thread%s instead of %d, as many as the system lets "
                     "this program start; the result is the same\n",
                     options.threadCount, options.threadCount == 1 ? "" : "s", wanted);
    }
    return started;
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
            std::puts(terminalSafe(commandLine.problem).c_str());
            return 1;
        case CommandAction::Run:
            break;
    }
    // From here on a stop request ends the run with every output written.
    watchStopRequests();

    const std::vector<OutputFile>& outputs = commandLine.outputs;
    finishInterruptedWrites(outputs);
    if (const OutputFile* output = outputThatIsTheTarget(outputs, commandLine.targetPath)) {
        std::fprintf(stderr,
                     "The target %s is the file %s, which the run would replace; copy or rename "
                     "the target first.\n",
                     terminalSafe(commandLine.targetPath).c_str(),
                     terminalSafe(output->path).c_str());
        return 1;
    }
    if (!commandLine.console.framePattern.empty() &&
        framesCollide(commandLine.console.framePattern, commandLine.targetPath, outputs)) {
        return 1;
    }
    // A target too large to search on this machine is refused before anything is
    // allocated for it: a few bytes of header can declare gigabytes.
    const SearchMethod method = commandLine.fit ? SearchMethod::fit : SearchMethod::incremental;
    // One that is to be shrunk is judged at the size it will have.
    const TargetBounds bounds{
        commandLine.maxPixels, largestSearchablePixelCount(method), commandLine.maxSide,
        static_cast<std::int64_t>(availableMemoryBytes() / kDecodingBytesPerPixel)};
    LoadedTarget loaded = loadTarget(commandLine.targetPath, bounds);
    Image target = std::move(loaded.image);
    if (target.pixels.empty()) {
        std::puts(kReadError);
        return 1;
    }
    if (commandLine.maxSide > 0) {
        // From the size at full scale, so that a picture read at a reduced scale
        // comes out as large as one read whole.
        Image shrunk;
        shrunkSize(loaded.fullWidth, loaded.fullHeight, commandLine.maxSide, shrunk.width,
                   shrunk.height);
        if (shrunk.width != target.width || shrunk.height != target.height) {
            shrunk.pixels = scaleTo(target.pixels.data(), target.width, target.height, shrunk.width,
                                    shrunk.height);
            target = std::move(shrunk);
        }
    }
    if (!outputFoldersWritable(outputs)) {
        return 1;
    }

    SearchOptions options;
    options.seed = commandLine.seed.has_value() ? *commandLine.seed
                                                : static_cast<std::uint32_t>(std::time(nullptr));
    options.threadCount =
        commandLine.threadCount != 0 ? commandLine.threadCount : automaticThreadCount();
    options.method = method;
    StartedSearch started = startSearchOnThreadsLeft(target, options, commandLine.threadCount == 0);
    // The search keeps a copy of its own.
    target.pixels = std::vector<PackedColor>();
    if (!started.search) {
        std::fprintf(stderr, "Cannot search %s: %s\n", terminalSafe(commandLine.targetPath).c_str(),
                     startErrorText(started.error));
        std::puts(started.error == SearchStartError::threadsUnavailable ? kThreadError
                                                                        : kReadError);
        return 1;
    }
    Search& search = started.search;

    // Once standard output has failed (its reader gone, as with "| head"), the
    // search goes on without printing and still writes its files.
    keepRunningWhenOutputCloses();
    const ConsoleRun run{commandLine.targetPath,     target.width, target.height,
                         commandLine.iterationCount, options.seed, options.threadCount,
                         commandLine.console,        outputs};
    return runConsoleSearch(search, run, snapshotRequested);
}

}  // namespace strandel
