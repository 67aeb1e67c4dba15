#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/outputs.h"

#include "driver/console_options.h"

namespace strandel {

constexpr std::int32_t kDefaultIterations = 16384;
// 2^28 pixels: a target of 16384 x 16384, 1 GiB of pixels before the search's own state.
constexpr std::int64_t kDefaultMaxPixels = std::int64_t{1} << 28;

enum class CommandAction { Usage, Help, Fail, Run };

struct CommandLine {
    CommandAction action = CommandAction::Usage;
    const char* targetPath = nullptr;
    std::int32_t iterationCount = 0;
    std::optional<std::uint32_t> seed;
    std::int32_t threadCount = 0;  // 0: one per processor, at most 8
    std::int32_t maxSide = 0;      // 0: the target is searched at its own size
    std::vector<OutputFile> outputs = defaultOutputs();
    bool fit = false;                            // the fitting search instead of the default one
    std::int64_t maxPixels = kDefaultMaxPixels;  // targets with more are refused
    ConsoleOptions console;
    std::string problem;  // the line to print when the action is Fail
};

extern const char* const kUsageLine;
extern const char* const kHelpText;

// Leading white space, an optional sign, then decimal digits up to the first other
// character; no digits give 0 and values beyond 32 bits the nearest limit.
std::int32_t parseCount(const char* text);

// The target path comes first. After it, arguments that begin with "--" are options
// and the first other argument is the iteration count; the rest are ignored.
CommandLine parseCommandLine(int argc, const char* const* argv);

}  // namespace strandel
