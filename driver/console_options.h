#pragma once

#include <cstdint>
#include <string>

namespace strandel {

// How the console shows and steers a run, beside what is searched.
struct ConsoleOptions {
    bool quiet = false;        // no start, end, status or progress lines
    std::string framePattern;  // empty: no frames
    std::int32_t frameEvery = 0;
    double secondsLimit = 0;  // 0: no limit
};

constexpr std::int32_t kDefaultFrameEvery = 100;

enum class OptionRead { notOurs, read, bad };

// Reads the option at argv[index] when it is one of --quiet, --frames, --every or
// --seconds, given as "--name value" or "--name=value", moving `index` past its
// value. On bad, `problem` holds the line to print.
OptionRead readConsoleOption(int argc, const char* const* argv, int& index, ConsoleOptions& options,
                             std::string& problem);

// What is wrong with the options taken together; empty when nothing is. Fills in
// the default for --every when --frames comes alone.
std::string completeConsoleOptions(ConsoleOptions& options);

}  // namespace strandel
