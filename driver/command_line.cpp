/*
 * Turns the program's arguments into one CommandLine that says what to do: print the usage line or
 * the help, report a problem, or run with the settings gathered. parseCommandLine walks the
 * arguments once from left to right and stops at the first bad option or at --help. Small helpers
 * match an option's name, fetch its value and check its range, while options unknown here are
 * passed to readConsoleOption. Checks that involve two options wait until the walk is over, so the
 * order of options does not matter to them.
 */
#include "driver/command_line.h"

#include <cstring>
#include <filesystem>

namespace strandel {

const char* const kUsageLine = "Usage: Strandel <target bitmap> [iteration count]";

// The defaults 16384 and 268435456 are typed out here, not taken from kDefaultIterations and
// kDefaultMaxPixels, so they must be changed together. The text contains %d and %05d, so it must
// be printed as plain text and not used as a printf format.
const char* const kHelpText =
    "Usage: Strandel <target bitmap> [iteration count]\n"
    "\n"
    "Redraws a BMP, PNG or JPEG picture out of random one-pixel strokes, starting\n"
    "from its average colour. The iteration count defaults to 16384.\n"
    "\n"
    "Options, after the target bitmap:\n"
    "  --seed N          seed the random strokes as if the clock read N (0 to\n"
    "                    4294967295), so that a run can be repeated exactly; the start\n"
    "                    line shows the seed of every run\n"
    "  --threads N       run the search on N threads, 1 to 8 (default: one per\n"
    "                    processor, at most 8); the result is the same for every count\n"
    "  --fit             place each stroke where the picture is still off, in the\n"
    "                    colour that fits the pixels it covers, and move its points\n"
    "                    while that helps: a far closer picture in the same time; the\n"
    "                    distances shown are then the sum of squared colour\n"
    "                    differences of all pixels\n"
    "  --seconds S       stop after the iteration under way once S seconds have passed\n"
    "  --max-side N      shrink a larger target so that its longer side is N pixels.\n"
    "                    A default run keeps a few thousand one-pixel strokes: enough\n"
    "                    to draw a picture a few hundred pixels a side, too few and too\n"
    "                    thin for a photo's thousands. It takes about 30 s of processor\n"
    "                    time at 256, 1 min at 512 and 2 min at 1024.\n"
    "  --output F        write file F, a .bmp, .svg or .png by its extension, instead\n"
    "                    of out.bmp and out.svg; repeat it for more files\n"
    "  --frames PATTERN  also write a numbered picture every N iterations, to animate:\n"
    "                    PATTERN holds one %d, with an optional width such as %05d,\n"
    "                    and ends in .bmp, .svg or .png; frame 0 is the starting\n"
    "                    picture and the last frame the final one\n"
    "  --every N         the iterations between two frames (default 100)\n"
    "  --max-pixels N    refuse targets of more than N pixels (default 268435456, that\n"
    "                    is 16384 x 16384); targets are refused too beyond 32768\n"
    "                    pixels a side or beyond what the memory available can search\n"
    "  --quiet           print no start, end, status or progress lines; failures are\n"
    "                    still reported\n"
    "  --help            show this text\n"
    "\n"
    "While it runs:\n"
    "  Enter             write the outputs at the end of the iteration under way; the\n"
    "                    search goes on\n"
    "  Ctrl-C            finish the iteration under way, write every output and stop;\n"
    "                    SIGTERM does the same. A second Ctrl-C ends it at once and\n"
    "                    leaves the files as they were last written\n"
    "\n"
    "Where the outputs go:\n"
    "  out.bmp, out.svg  in the current folder unless --output says otherwise, written\n"
    "                    at the end and on Enter; each is replaced whole, never left\n"
    "                    half-written\n"
    "  standard output   a progress line every other iteration: the iteration in\n"
    "                    hexadecimal, the distance to the target and the winning canvas\n"
    "  standard error    the start and end lines, failures, and on a terminal a status\n"
    "                    line with the time left, redrawn in place\n"
    "\n"
    "Exit status: 0 after a run that ran its course or its --seconds; 1 after the\n"
    "usage line, an unreadable or too large target, a bad option or a failed final\n"
    "write; 130 after Ctrl-C, 143 after SIGTERM, 129 when the terminal closes.\n";

namespace {

// The six characters that isspace accepts in the C locale, tested directly so that neither the
// locale nor a negative char matters.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A whole number from 0 to 4294967295, digits only.
std::optional<std::uint32_t> parseWholeNumber(const char* text) {
    // A null text is an option at the end of the line without its value; it is refused like a
    // malformed number, so both get the same problem line.
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (!isDigit(*c)) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
        // Testing after each digit keeps the sum small: at most 4294967295 * 10 + 9 before the
        // test, far within 64 bits. 4294967296 is refused at its last digit.
        if (value > UINT32_MAX) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

// Starts from a fresh CommandLine, so settings read before the bad option are dropped.
CommandLine failure(std::string problem) {
    CommandLine result;
    result.action = CommandAction::Fail;
    result.problem = std::move(problem);
    return result;
}

const char* const kSeedProblem = "--seed needs a whole number from 0 to 4294967295";
const char* const kThreadsProblem = "--threads needs a whole number from 1 to 8";
const char* const kMaxSideProblem =
    "--max-side needs a whole number of pixels from 1 to 2147483647";
const char* const kOutputProblem = "--output needs a path ending in .bmp, .svg or .png";

// The outputs named so far, with `path` added; a problem line instead when its
// extension names no format or it names a file already named (spelled alike once
// made absolute and tidied, so "a.png" and "./a.png" are the same file).
std::string addOutput(std::vector<OutputFile>& outputs, const char* path) {
    const std::optional<OutputFormat> format =
        path != nullptr ? outputFormatFor(path) : std::nullopt;
    // The path is appended to the message only when there is one; --output as the last argument
    // gives the bare line.
    if (!format.has_value()) {
        return path != nullptr ? std::string(kOutputProblem) + ": " + path : kOutputProblem;
    }
    // Works on the spelling alone: a/../b.png equals b.png, but symbolic links are not followed.
    // The error_code overload keeps a failure from throwing.
    const auto fileOf = [](const std::string& name) {
        std::error_code error;
        return std::filesystem::absolute(name, error).lexically_normal();
    };
    for (const OutputFile& output : outputs) {
        if (fileOf(output.path) == fileOf(path)) {
            return std::string("--output names the same file twice: ") + path;
        }
    }
    // The path is stored as it was typed; the tidied form serves the comparison only. An empty
    // string tells the caller that all went well.
    outputs.push_back({path, *format});
    return {};
}
const char* const kMaxPixelsProblem = "--max-pixels needs a whole number from 1 to 4294967295";

// The value of an option given as "--name=value" or as "--name value"; null when missing.
const char* optionValue(const char* argument, std::size_t nameLength, int argc,
                        const char* const* argv, int& i) {
    // Relies on isOption having matched first, so the character at nameLength is either '=' or the
    // end. For --seed=7 the value starts at index 7; for --seed 7 the index i moves on, so that
    // the caller's loop does not read the 7 as an iteration count. The next argument is taken
    // whatever it is, even one that begins with "--".
    if (argument[nameLength] == '=') {
        return argument + nameLength + 1;
    }
    return i + 1 < argc ? argv[++i] : nullptr;
}

// The character after the name must end it, so --seed and --seed=5 match but --seeds does not. It
// can be read because the comparison has already found that many characters.
bool isOption(const char* argument, const char* name) {
    const std::size_t length = std::strlen(name);
    return std::strncmp(argument, name, length) == 0 &&
           (argument[length] == '\0' || argument[length] == '=');
}

}  // namespace

// Needs a non-null text. Nothing is refused: "+12abc" gives 12 and "abc" gives 0.
std::int32_t parseCount(const char* text) {
    while (isBlank(*text)) {
        ++text;
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    // Accumulated as a magnitude and clamped, so no digit string can overflow.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT32_MIN) : INT32_MAX;
    std::int64_t magnitude = 0;
    for (; isDigit(*text); ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        // Further digits after clamping only clamp again, so -9999999999 ends at -2147483648. The
        // negative limit is one larger than the positive one, and it is widened to 64 bits above
        // because 2147483648 does not fit 32.
        if (magnitude > limit) {
            magnitude = limit;
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// The pointer in targetPath refers to argv itself, so argv must outlive the result.
CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    // The action of a new CommandLine is Usage, so no arguments at all lead to the usage line.
    if (argc < 2) {
        return result;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        result.action = CommandAction::Help;
        return result;
    }
    result.action = CommandAction::Run;
    // Apart from --help, the first argument is the path whatever it looks like, even if it begins
    // with "--".
    result.targetPath = argv[1];
    result.iterationCount = kDefaultIterations;
    bool countGiven = false;
    // Collected apart from result.outputs, which already holds the default files; adding to those
    // would write them as well.
    std::vector<OutputFile> outputs;
    for (int i = 2; i < argc; ++i) {
        const char* argument = argv[i];
        // Two dashes make an option, so -5 is still a count and parseCount gives -5.
        if (std::strncmp(argument, "--", 2) != 0) {
            if (!countGiven) {
                result.iterationCount = parseCount(argument);
                countGiven = true;
            }
            continue;
        }
        if (std::strcmp(argument, "--help") == 0) {
            result.action = CommandAction::Help;
            return result;
        }
        if (std::strcmp(argument, "--fit") == 0) {
            result.fit = true;
            continue;
        }
        // The number passed to optionValue here and below is the length of the option's name, 6
        // for --seed, and must change with the name. Repeating such an option replaces its earlier
        // value.
        if (isOption(argument, "--seed")) {
            result.seed = parseWholeNumber(optionValue(argument, 6, argc, argv, i));
            if (!result.seed.has_value()) {
                return failure(kSeedProblem);
            }
            continue;
        }
        if (isOption(argument, "--threads")) {
            const std::optional<std::uint32_t> threads =
                parseWholeNumber(optionValue(argument, 9, argc, argv, i));
            // 0 is refused because in threadCount it already means one thread per processor.
            if (!threads.has_value() || *threads < 1 || *threads > 8) {
                return failure(kThreadsProblem);
            }
            result.threadCount = static_cast<std::int32_t>(*threads);
            continue;
        }
        if (isOption(argument, "--max-side")) {
            const std::optional<std::uint32_t> side =
                parseWholeNumber(optionValue(argument, 10, argc, argv, i));
            // parseWholeNumber allows values up to 4294967295, so 3000000000 has to be stopped
            // here before the cast to a signed 32-bit number.
            if (!side.has_value() || *side < 1 || *side > INT32_MAX) {
                return failure(kMaxSideProblem);
            }
            result.maxSide = static_cast<std::int32_t>(*side);
            continue;
        }
        if (isOption(argument, "--output")) {
            const std::string problem = addOutput(outputs, optionValue(argument, 8, argc, argv, i));
            if (!problem.empty()) {
                return failure(problem);
            }
            continue;
        }
        if (isOption(argument, "--max-pixels")) {
            const std::optional<std::uint32_t> pixels =
                parseWholeNumber(optionValue(argument, 12, argc, argv, i));
            if (!pixels.has_value() || *pixels < 1) {
                return failure(kMaxPixelsProblem);
            }
            result.maxPixels = *pixels;
            continue;
        }
        std::string problem;
        // Tried last, once no option above has matched. It may move i past a value, and only
        // notOurs falls through to the unknown option line.
        const OptionRead read = readConsoleOption(argc, argv, i, result.console, problem);
        if (read == OptionRead::bad) {
            return failure(problem);
        }
        if (read == OptionRead::read) {
            continue;
        }
        return failure(std::string("Unknown option: ") + argument + " (see --help)");
    }
    // Done after the loop because --every may stand before the --frames it depends on.
    if (std::string problem = completeConsoleOptions(result.console); !problem.empty()) {
        return failure(problem);
    }
    // Without any --output the default files stay in place.
    if (!outputs.empty()) {
        result.outputs = std::move(outputs);
    }
    return result;
}

}  // namespace strandel
