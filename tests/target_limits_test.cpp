// Targets whose headers declare more than the limits allow are refused before
// anything is allocated for them, with the reason and the option to use.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/target_limits.h"
#include "tests/picture_files.h"
#include "tests/search_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

const char* const kReadErrorLine =
    "Error reading image file. Make sure it exists and is a valid 24-bit bitmap.\n";

struct LimitedRun {
    int status = -1;
    std::string out;
    std::string err;
    long peakResidentKib = 0;
};

// Runs the program in the current folder with no input, under an address-space
// limit when one is given, and reads back its peak resident memory.
LimitedRun runLimited(std::vector<std::string> arguments, rlim_t addressSpace = RLIM_INFINITY) {
    std::string program = STRANDEL_BINARY;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const rlimit limit{addressSpace, addressSpace};
        if (in < 0 || out < 0 || err < 0 ||
            (addressSpace != RLIM_INFINITY && setrlimit(RLIMIT_AS, &limit) != 0)) {
            _exit(127);
        }
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    LimitedRun result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFileText(".stdout");
    result.err = readFileText(".stderr");
    result.peakResidentKib = usage.ru_maxrss;
    return result;
}

// A 24-bit header and no pixel data: the reader would repeat the empty row over
// the whole declared size.
void writeHeaderOnly(const std::string& path, std::int32_t width, std::int32_t height) {
    BitmapHeader header;
    header.width = width;
    header.height = height;
    writeFileBytes(path, bitmapHeaderBytes(header));
}

std::string overTheLimit(const char* file, const char* size, const char* pixels,
                         const char* limit) {
    return std::string("Cannot read ") + file + ": it declares " + size + " pixels (" + pixels +
           " in all), more than the limit of " + limit + "; use --max-pixels " + pixels +
           " to allow it\n";
}

std::string overTheSide(const char* file, const char* size) {
    return std::string("Cannot read ") + file + ": it declares " + size +
           " pixels, more than the 32768 a side that strokes can reach\n";
}

TEST(TargetLimits, DefaultsAreTheStrokesReachAndTwoToTheTwentyEighthPixels) {
    const PictureLimits limits = targetLimits({std::int64_t{1} << 28, std::int64_t{1} << 40});
    EXPECT_EQ(limits.maxPixelCount, std::int64_t{1} << 28);
    EXPECT_EQ(limits.maxSide, 32768);
    EXPECT_EQ(targetLimits({std::int64_t{1} << 28, 1000}).maxPixelCount, 1000);
}

TEST(TargetLimits, DeclaredSizesBeyondTheLimitsAreRefusedWithTheReason) {
    ScopedTempDir folder;
    writeTarget("hundred.bmp", patternedPicture(100, 100));
    struct Case {
        std::vector<std::string> arguments;
        std::string err;  // empty for a target that is accepted
    };
    const Case cases[] = {
        {{"hundred.bmp", "0"}, ""},
        {{"hundred.bmp", "0", "--max-pixels", "10000"}, ""},
        {{"hundred.bmp", "0", "--max-pixels", "9999"},
         overTheLimit("hundred.bmp", "100 x 100", "10000", "9999")},
        {{"just-over.bmp", "0"},
         overTheLimit("just-over.bmp", "16385 x 16384", "268451840", "268435456")},
        {{"square.bmp", "0"},
         overTheLimit("square.bmp", "20000 x 20000", "400000000", "268435456")},
        {{"wide.bmp", "0"}, overTheSide("wide.bmp", "32769 x 1")},
        {{"tall.bmp", "0"}, overTheSide("tall.bmp", "1 x 32769")},
        {{"tall.bmp", "0", "--max-pixels", "4000000000"}, overTheSide("tall.bmp", "1 x 32769")},
        {{"strip.bmp", "0"}, overTheSide("strip.bmp", "70 x 11468846")},
    };
    writeHeaderOnly("just-over.bmp", 16385, 16384);
    writeHeaderOnly("square.bmp", 20000, 20000);
    writeHeaderOnly("wide.bmp", 32769, 1);
    writeHeaderOnly("tall.bmp", 1, 32769);
    writeHeaderOnly("strip.bmp", 70, 11468846);
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // Without the start and end lines, standard error holds only a refusal.
        arguments.push_back("--quiet");
        const LimitedRun run = runLimited(arguments);
        const std::string context = c.arguments[0] + " " + c.arguments.back();
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 1) << context;
        EXPECT_EQ(run.err, c.err) << context;
        // The line every unreadable target gets stays on standard output.
        EXPECT_EQ(run.out, c.err.empty() ? std::string() : kReadErrorLine) << context;
        EXPECT_EQ(fileExists("out.bmp"), c.err.empty()) << context;
        // The smallest of these declares 1 GiB of pixels; refusing takes next to nothing.
        EXPECT_LT(run.peakResidentKib, 100 * 1024) << context;
        std::filesystem::remove("out.bmp");
        std::filesystem::remove("out.svg");
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers reserve terabytes of address space, so no limit can be set under them.
TEST(TargetLimits, RaisedPixelLimitStillMeetsTheAddressSpaceLimit) {
    ScopedTempDir folder;
    writeHeaderOnly("just-over.bmp", 16385, 16384);
    const LimitedRun run =
        runLimited({"just-over.bmp", "0", "--max-pixels", "300000000"}, rlim_t{1} << 30);
    EXPECT_EQ(run.status, 1);
    const std::string start =
        "Cannot read just-over.bmp: it declares 16385 x 16384 pixels (268451840 in all), more "
        "than the ";
    EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(" that the memory available now can search\n"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fileExists("out.bmp"));
}
#endif

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A picture far larger than its search is judged at the size --max-side gives it:
// 108 megapixels, whose search would take 3 GB, are searched within an address
// space of 1 GiB. A JPEG is read at a reduced scale, in a small part of the 432 MB
// its pixels take; a BMP (here one whose rows repeat the last) is read whole.
TEST(TargetLimits, LargePictureToBeShrunkIsJudgedAtItsShrunkSizeAJpegReadReduced) {
    ScopedTempDir folder;
    writeGradientJpeg("photo.jpg", 12000, 9000);
    writeHeaderOnly("photo.bmp", 12000, 9000);
    for (const char* name : {"photo.jpg", "photo.bmp"}) {
        const LimitedRun run =
            runLimited({name, "1", "--max-side", "512", "--threads", "1"}, rlim_t{1} << 30);
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_NE(run.err.find(std::string("Target ") + name + ": 512 x 384 pixels"),
                  std::string::npos)
            << run.err;
        if (std::string(name) == "photo.jpg") {
            EXPECT_LT(run.peakResidentKib, 200 * 1024);
        }
    }
}
#endif

}  // namespace

}  // namespace strandel
