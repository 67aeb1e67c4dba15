/*
 * Reads the options --quiet, --frames, --every and --seconds for the command line parser, one per
 * call, into a ConsoleOptions. Each call reports whether it took the argument, found it bad or did
 * not know it. completeConsoleOptions must run once all arguments are read, as it checks the frame
 * options against each other and fills in the default interval.
 */
#include "driver/console_options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "driver/frames.h"

namespace strandel {

namespace {

// The value of "--name=value" or of "--name value"; null when `argument` is not
// that option. `missing` is set when the option comes without a value.
const char* optionValue(int argc, const char* const* argv, int& index, const char* name,
                        bool& missing) {
    const char* argument = argv[index];
    const std::size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0) {
        return nullptr;
    }
    if (argument[length] == '=') {
        return argument + length + 1;
    }
    // A longer name, such as --everything for --every, is another option.
    if (argument[length] != '\0') {
        return nullptr;
    }
    if (index + 1 >= argc) {
        missing = true;
        return nullptr;
    }
    return argv[++index];
}

// Digits only, 1 to 2147483647.
bool parsePositiveCount(const char* text, std::int32_t& count) {
    if (*text == '\0') {
        return false;
    }
    std::int64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        value = value * 10 + (*c - '0');
        if (value > INT32_MAX) {
            return false;
        }
    }
    // Set even for "0", which is refused only by the return value.
    count = static_cast<std::int32_t>(value);
    return count > 0;
}

// A number of seconds above 0 such as "90" or "2.5".
bool parseSeconds(const char* text, double& seconds) {
    char* end = nullptr;
    seconds = std::strtod(text, &end);
    // Refuses text without a number, trailing characters as in "90s", and the "inf" and "nan" that
    // strtod accepts.
    return end != text && *end == '\0' && std::isfinite(seconds) && seconds > 0;
}

}  // namespace

// The index moves only when the value is a separate argument, leaving it on the last argument
// used.
OptionRead readConsoleOption(int argc, const char* const* argv, int& index, ConsoleOptions& options,
                             std::string& problem) {
    if (std::strcmp(argv[index], "--quiet") == 0) {
        options.quiet = true;
        return OptionRead::read;
    }
    bool missing = false;
    if (const char* value = optionValue(argc, argv, index, "--frames", missing)) {
        options.framePattern = value;
        if (options.framePattern.empty()) {
            problem = "--frames needs a file name with %d for the frame number";
            return OptionRead::bad;
        }
        return OptionRead::read;
    }
    if (const char* value = optionValue(argc, argv, index, "--every", missing)) {
        if (!parsePositiveCount(value, options.frameEvery)) {
            problem = "--every needs a whole number of iterations from 1 to 2147483647";
            return OptionRead::bad;
        }
        return OptionRead::read;
    }
    if (const char* value = optionValue(argc, argv, index, "--seconds", missing)) {
        if (!parseSeconds(value, options.secondsLimit)) {
            problem = "--seconds needs a number of seconds above 0, such as 90 or 2.5";
            return OptionRead::bad;
        }
        return OptionRead::read;
    }
    // A missing value comes back as null, like a name that does not match, so it is told apart
    // only here. The index has not moved and still points at the option to name.
    if (missing) {
        problem = std::string(argv[index]) + " needs a value (see --help)";
        return OptionRead::bad;
    }
    return OptionRead::notOurs;
}

std::string completeConsoleOptions(ConsoleOptions& options) {
    // An interval of 0 stands for not given, which --every itself cannot produce because it
    // refuses 0.
    if (options.framePattern.empty()) {
        return options.frameEvery > 0 ? "--every needs --frames" : "";
    }
    std::string problem;
    if (!parseFramePattern(options.framePattern, problem).has_value()) {
        return problem;
    }
    if (options.frameEvery == 0) {
        options.frameEvery = kDefaultFrameEvery;
    }
    return "";
}

}  // namespace strandel
