// Feeds arbitrary arguments to the command-line parser. The input holds the
// arguments after the program name, separated by zero bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/command_line.h"

namespace strandel {

namespace {

std::vector<std::string> splitArguments(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments;
    if (size == 0) {
        return arguments;
    }
    const char* text = reinterpret_cast<const char*>(data);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || text[i] == '\0') {
            arguments.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
    return arguments;
}

// The C library's reading of a decimal number, clamped to 32 bits, is what the
// count parser must give.
std::int32_t referenceCount(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

}  // namespace strandel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace strandel;
    const std::vector<std::string> arguments = splitArguments(data, size);
    std::vector<const char*> argv = {"strandel"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
        check(parseCount(argument.c_str()) == referenceCount(argument.c_str()));
    }
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);

    const CommandLine commandLine = parseCommandLine(argc, argv.data());
    check((commandLine.action == CommandAction::Usage) == (argc < 2));
    if (commandLine.action == CommandAction::Run) {
        check(commandLine.targetPath == argv[1]);
    }
    if (commandLine.action == CommandAction::Fail) {
        check(!commandLine.problem.empty());
    }
    return 0;
}
