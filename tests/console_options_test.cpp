/*
 * Checks the options for quiet running, numbered frame files and a time limit. One table lists
 * arguments that must run, with the values expected in the console part of the result beside the
 * count; the other lists arguments that must fail, with the exact message. Each row is parsed
 * afresh, so no row depends on another.
 */
#include <gtest/gtest.h>

#include <vector>

#include "driver/command_line.h"

namespace strandel {

namespace {

// Being in an unnamed namespace, this helper does not clash at link time with the one of the same
// name and signature in command_line_test.cpp. Unlike main's argv, the array has no null pointer
// after its last element, so the parser must stop by the count.
CommandLine parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "strandel");
    return parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(ConsoleOptions, ReadInEitherFormBesideTheCount) {
    const struct {
        std::vector<const char*> arguments;
        std::int32_t count;
        bool quiet;
        const char* frames;
        // This is 0 without --frames and 100 when --frames comes alone. One row puts --every=3
        // before --frames, so a missing --frames can only be reported once all arguments are read.
        std::int32_t every;
        // 90 and 2.5 are exact in binary, so comparing for equality is sound. 0 means the option
        // was absent, since --seconds refuses 0.
        double seconds;
    } cases[] = {
        {{"a.bmp"}, 16384, false, "", 0, 0},
        {{"a.bmp", "--quiet", "30"}, 30, true, "", 0, 0},
        {{"a.bmp", "--frames", "f%05d.bmp", "--every", "10"}, 16384, false, "f%05d.bmp", 10, 0},
        {{"a.bmp", "--every=3", "40", "--frames=f%d.svg"}, 40, false, "f%d.svg", 3, 0},
        {{"a.bmp", "--frames", "f%d.BMP"}, 16384, false, "f%d.BMP", 100, 0},
        {{"a.bmp", "--seconds", "90", "5"}, 5, false, "", 0, 90},
        {{"a.bmp", "--seconds=2.5"}, 16384, false, "", 0, 2.5},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.arguments);
        ASSERT_EQ(line.action, CommandAction::Run) << line.problem;
        EXPECT_EQ(line.iterationCount, c.count);
        EXPECT_EQ(line.console.quiet, c.quiet);
        EXPECT_EQ(line.console.framePattern, c.frames);
        EXPECT_EQ(line.console.frameEvery, c.every);
        EXPECT_EQ(line.console.secondsLimit, c.seconds);
    }
}

TEST(ConsoleOptions, BadValuesFailWithALineNamingTheProblem) {
    const char* const every = "--every needs a whole number of iterations from 1 to 2147483647";
    const char* const seconds = "--seconds needs a number of seconds above 0, such as 90 or 2.5";
    // The ending is judged at the end of the whole pattern, so "f.bmp/%d" fails although .bmp
    // occurs in it. A width of 21 is refused where 5 passes. "--frames" without a value and
    // "--frames=" with an empty one get different messages.
    const struct {
        std::vector<const char*> arguments;
        const char* problem;
    } cases[] = {
        {{"a.bmp", "--frames"}, "--frames needs a value (see --help)"},
        {{"a.bmp", "--frames="}, "--frames needs a file name with %d for the frame number"},
        {{"a.bmp", "--frames", "f.bmp"},
         "--frames f.bmp: needs exactly one %d for the frame number"},
        {{"a.bmp", "--frames", "f%d%d.bmp"},
         "--frames f%d%d.bmp: needs exactly one %d (write %% for a percent sign)"},
        {{"a.bmp", "--frames", "f%s.bmp"},
         "--frames f%s.bmp: the number is written %d, with an optional width such as %05d"},
        {{"a.bmp", "--frames", "f%-5d.bmp"},
         "--frames f%-5d.bmp: the number is written %d, with an optional width such as %05d"},
        {{"a.bmp", "--frames", "f%021d.bmp"},
         "--frames f%021d.bmp: the number is written %d, with an optional width such as %05d"},
        {{"a.bmp", "--frames", "f%d.gif"},
         "--frames f%d.gif: the name must end in .bmp, .svg or .png"},
        {{"a.bmp", "--frames", "f.bmp/%d"},
         "--frames f.bmp/%d: the name must end in .bmp, .svg or .png"},
        {{"a.bmp", "--frames", "f%"},
         "--frames f%: the number is written %d, with an optional width such as %05d"},
        {{"a.bmp", "--every", "5"}, "--every needs --frames"},
        {{"a.bmp", "--frames", "f%d.bmp", "--every", "0"}, every},
        {{"a.bmp", "--frames", "f%d.bmp", "--every", "-2"}, every},
        {{"a.bmp", "--frames", "f%d.bmp", "--every", "2147483648"}, every},
        {{"a.bmp", "--frames", "f%d.bmp", "--every"}, "--every needs a value (see --help)"},
        {{"a.bmp", "--seconds", "0"}, seconds},
        {{"a.bmp", "--seconds", "-1"}, seconds},
        {{"a.bmp", "--seconds", "ten"}, seconds},
        {{"a.bmp", "--seconds", "5s"}, seconds},
        {{"a.bmp", "--seconds", "inf"}, seconds},
        {{"a.bmp", "--seconds="}, seconds},
        {{"a.bmp", "--quiet=yes"}, "Unknown option: --quiet=yes (see --help)"},
        {{"a.bmp", "--framesx", "f%d.bmp"}, "Unknown option: --framesx (see --help)"},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.arguments);
        EXPECT_EQ(line.action, CommandAction::Fail) << c.problem;
        EXPECT_EQ(line.problem, c.problem);
    }
}

}  // namespace

}  // namespace strandel
