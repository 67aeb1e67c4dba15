#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/console_options.h"

constexpr std::int32_t kDefaultIterations = 16384;

enum class CommandAction { Usage, Help, Fail, Run };

struct CommandLine {
    CommandAction action = CommandAction::Usage;
    const char* targetPath = nullptr;
    std::int32_t iterationCount = 0;
    std::optional<std::uint32_t> seed;
    std::int32_t threadCount = 8;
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
