/*
 * Checks how program arguments become a CommandLine, first for the count parser alone, then for
 * the whole argument list. The parser tests go through a helper that puts a program name in front
 * and hands the list to parseCommandLine. The lists here end in one of four actions: Usage for an
 * empty list, Run, Help, or Fail with a message. Nothing is shared between tests, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "driver/command_line.h"

namespace strandel {

namespace {

// Reading stops at the first character that is not a digit, so " \t12abc" gives 12. "- 5" and
// "+-5" give 0 because no digit directly follows the first sign. Zeros in front must not count as
// overflow, however many there are.
TEST(ParseCount, ReadsLikeAtoiButClampsAtTheLimits) {
    const struct {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"12", 12},
        {" \t12abc", 12},
        {"+7", 7},
        {"-5", -5},
        {"0", 0},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"+-5", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"0000000000000000000042", 42},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseCount(c.text), c.expected) << '"' << c.text << '"';
    }
}

// The vector is gone on return, yet targetPath can still be read from the result, because the
// arguments are string literals and outlive it.
CommandLine parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "strandel");
    return parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(ParseCommandLine, PathCountAndIgnoredArguments) {
    const CommandLine none = parse({});
    EXPECT_EQ(none.action, CommandAction::Usage);

    const CommandLine pathOnly = parse({"a.bmp"});
    EXPECT_EQ(pathOnly.action, CommandAction::Run);
    EXPECT_STREQ(pathOnly.targetPath, "a.bmp");
    EXPECT_EQ(pathOnly.iterationCount, kDefaultIterations);
    EXPECT_FALSE(pathOnly.seed.has_value());

    const CommandLine withExtra = parse({"a.bmp", " 12xyz", "99", "more"});
    EXPECT_EQ(withExtra.iterationCount, 12);

    // A single dash does not make an option: -5 is taken as the count and keeps its sign.
    const CommandLine negative = parse({"a.bmp", "-5"});
    EXPECT_EQ(negative.action, CommandAction::Run);
    EXPECT_EQ(negative.iterationCount, -5);
}

// An option given as two arguments uses up its value: in "--seed 7 30" the count is 30, not 7.
// Seed 0 still counts as given, hence the separate check for presence.
TEST(ParseCommandLine, SeedOptionAnywhereAfterThePath) {
    const struct {
        std::vector<const char*> arguments;
        std::int32_t count;
        std::uint32_t seed;
    } cases[] = {
        {{"a.bmp", "--seed", "7", "30"}, 30, 7},
        {{"a.bmp", "30", "--seed", "4294967295"}, 30, 4294967295u},
        {{"a.bmp", "--seed=0"}, kDefaultIterations, 0},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.arguments);
        ASSERT_EQ(line.action, CommandAction::Run);
        EXPECT_EQ(line.iterationCount, c.count);
        ASSERT_TRUE(line.seed.has_value());
        EXPECT_EQ(*line.seed, c.seed);
    }
}

TEST(ParseCommandLine, FitOptionAnywhereAfterThePath) {
    EXPECT_FALSE(parse({"a.bmp", "30"}).fit);
    for (const auto& arguments :
         {std::vector<const char*>{"a.bmp", "--fit", "30"},
          std::vector<const char*>{"a.bmp", "30", "--seed", "2", "--fit"}}) {
        const CommandLine line = parse(arguments);
        ASSERT_EQ(line.action, CommandAction::Run);
        EXPECT_TRUE(line.fit);
        EXPECT_EQ(line.iterationCount, 30);
    }
}

TEST(ParseCommandLine, MaxPixelsRaisesOrLowersTheAreaLimit) {
    EXPECT_EQ(parse({"a.bmp"}).maxPixels, std::int64_t{1} << 28);
    EXPECT_EQ(parse({"a.bmp", "--max-pixels", "1"}).maxPixels, 1);
    // This value does not fit a signed 32-bit integer, so the limit needs a wider type than the
    // count.
    EXPECT_EQ(parse({"a.bmp", "--max-pixels=4294967295", "30"}).maxPixels, 4294967295);
    EXPECT_EQ(parse({"a.bmp", "--max-pixels=4294967295", "30"}).iterationCount, 30);
}

TEST(ParseCommandLine, HelpFirstOrAfterThePath) {
    EXPECT_EQ(parse({"--help"}).action, CommandAction::Help);
    EXPECT_EQ(parse({"a.bmp", "5", "--help"}).action, CommandAction::Help);
}

// Option values are read strictly, unlike the count: "12x" fails as a seed, while " 12xyz" passes
// as a count of 12. After --seed, "-1" is its value and out of range, and 4294967296 is one too
// many.
TEST(ParseCommandLine, BadOptionsFailWithALineNamingTheProblem) {
    const struct {
        std::vector<const char*> arguments;
        const char* problem;
    } cases[] = {
        {{"a.bmp", "--seed"}, "--seed needs a whole number from 0 to 4294967295"},
        {{"a.bmp", "--seed", "-1"}, "--seed needs a whole number from 0 to 4294967295"},
        {{"a.bmp", "--seed", "4294967296"}, "--seed needs a whole number from 0 to 4294967295"},
        {{"a.bmp", "--seed", "12x"}, "--seed needs a whole number from 0 to 4294967295"},
        {{"a.bmp", "--seed="}, "--seed needs a whole number from 0 to 4294967295"},
        {{"a.bmp", "--max-pixels"}, "--max-pixels needs a whole number from 1 to 4294967295"},
        {{"a.bmp", "--max-pixels", "0"}, "--max-pixels needs a whole number from 1 to 4294967295"},
        {{"a.bmp", "--max-pixels=1e9"}, "--max-pixels needs a whole number from 1 to 4294967295"},
        {{"a.bmp", "--fast"}, "Unknown option: --fast (see --help)"},
        {{"a.bmp", "--fit=1"}, "Unknown option: --fit=1 (see --help)"},
        {{"a.bmp", "--"}, "Unknown option: -- (see --help)"},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.arguments);
        EXPECT_EQ(line.action, CommandAction::Fail);
        EXPECT_EQ(line.problem, c.problem);
    }
}

}  // namespace

}  // namespace strandel
