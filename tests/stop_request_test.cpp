#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/files.h"
#include "tests/search_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// "out.svg" and "out.bmp" are whole, show the same picture, and hold a prefix of
// `complete`'s curves. Returns how many curves they hold.
std::size_t checkOutputs(const SvgDrawing& complete) {
    const auto svg = parseSvg(readFileText("out.svg"));
    const auto bitmap = decodeBitmap32(readFileBytes("out.bmp"));
    EXPECT_TRUE(svg.has_value() && bitmap.has_value());
    if (!svg.has_value() || !bitmap.has_value()) {
        return 0;
    }
    EXPECT_EQ(replayDrawing(*svg).pixels, bitmap->pixels);
    EXPECT_LE(svg->curves.size(), complete.curves.size());
    EXPECT_TRUE(svg->curves.size() <= complete.curves.size() &&
                std::equal(svg->curves.begin(), svg->curves.end(), complete.curves.begin()));
    return svg->curves.size();
}

// SIGINT and SIGTERM at moments drawn at random over a seeded run: the iteration
// under way finishes, both files are written from the same state, a line says what
// ended the run and the status tells which signal it was.
TEST(StopRequest, SignalAtAnyMomentEndsTheRunWithEveryOutputWritten) {
    ScopedTempDir reference;
    const Image target = patternedPicture(60, 45, 9);
    writeTarget("target.bmp", target);
    const std::vector<std::string> arguments = {"target.bmp", "1000", "--seed", "21"};
    const auto startBegin = std::chrono::steady_clock::now();
    ASSERT_EQ(runProgram(reference.path(), {"target.bmp", "0"}).status, 0);
    const double startSeconds = secondsSince(startBegin);
    const auto runBegin = std::chrono::steady_clock::now();
    const ProgramResult uninterrupted = runProgram(reference.path(), arguments);
    const double runSeconds = secondsSince(runBegin);
    ASSERT_EQ(uninterrupted.status, 0);
    const auto complete = parseSvg(readFileText("out.svg"));
    ASSERT_TRUE(complete.has_value());

    std::mt19937 random(2024);
    std::uniform_real_distribution<double> moment(0, runSeconds - startSeconds);
    int stoppedMidRun = 0;
    for (int round = 0; round < 6; ++round) {
        const int number = round % 2 == 0 ? SIGINT : SIGTERM;
        SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(number));
        ScopedTempDir folder;
        writeTarget("target.bmp", target);
        RunningProgram program(folder.path(), arguments);
        // Counted from the start line, which comes after the handlers are in place:
        // a signal before them ends any program, and a busy machine can take longer
        // to start this one than the reference run took.
        const auto started = std::chrono::steady_clock::now();
        while (readFileText(".stderr").find("Target ") == std::string::npos) {
            ASSERT_LT(secondsSince(started), 60) << "the program never started";
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
        program.signal(number);
        const FinishedProgram finished = program.finish(60);
        ASSERT_TRUE(finished.ended);
        const std::size_t curves = checkOutputs(*complete);
        const auto progress = parseProgress(finished.out);
        ASSERT_TRUE(progress.has_value()) << finished.out;
        EXPECT_EQ(finished.out, uninterrupted.out.substr(0, finished.out.size()));
        if (finished.status == 0) {
            EXPECT_EQ(curves, complete->curves.size()) << "the run had ended";
            continue;
        }
        EXPECT_EQ(finished.status, 128 + number);
        const char* line =
            number == SIGINT ? "\nInterrupted after " : "\nAsked to terminate after ";
        EXPECT_NE(finished.err.find(line), std::string::npos) << finished.err;
        stoppedMidRun += curves < complete->curves.size() ? 1 : 0;
    }
    EXPECT_GT(stoppedMidRun, 0) << "no signal came before the end of the run";
}

// A second request ends the program at once. The program's output is not read,
// so after the first one it finishes the iteration and writes the files, then
// waits to flush its progress lines and never gets to its end line.
TEST(StopRequest, SecondInterruptEndsAtOnceLeavingWholeFiles) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds signals back while a thread is blocked in a call and
    // then delivers them as one, so a second interrupt never arrives on its own.
    GTEST_SKIP() << "signals are held back under ThreadSanitizer";
#endif
    ScopedTempDir folder;
    writeTarget("target.bmp", patternedPicture(60, 45, 9));
    RunningProgram program(folder.path(), {"target.bmp", "1000000", "--seed", "4"}, true);
    program.writeInput("\n");
    ASSERT_TRUE(waitForFile("out.svg"));
    // The program blocks writing once the pipe holds all it can take. A write of
    // a few lines is all or nothing, so the pipe may stop short of its size: the
    // sign is output that no longer grows over several of the program's flushes.
    const auto start = std::chrono::steady_clock::now();
    int waiting = program.outputWaiting();
    auto unchangedSince = std::chrono::steady_clock::now();
    while (waiting == 0 || secondsSince(unchangedSince) < 2) {
        ASSERT_LT(secondsSince(start), 120) << "the output never stopped growing";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int now = program.outputWaiting();
        if (now != waiting) {
            waiting = now;
            unchangedSince = std::chrono::steady_clock::now();
        }
    }
    // Signals of one kind that wait to be handled count once: a few, well apart,
    // make sure a second one comes after the first was handled, however busy the machine.
    for (int sent = 0; sent < 3; ++sent) {
        program.signal(SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const FinishedProgram finished = program.finish(30);
    ASSERT_TRUE(finished.ended);
    EXPECT_EQ(finished.status, 130);
    EXPECT_EQ(finished.err.find("Interrupted after"), std::string::npos) << finished.err;
    // Each file is whole, and the two show the same picture: a second interrupt
    // that lands between the two renames of a pair finishes them first.
    const auto svg = parseSvg(readFileText("out.svg"));
    const auto bitmap = decodeBitmap32(readFileBytes("out.bmp"));
    ASSERT_TRUE(svg.has_value() && bitmap.has_value());
    EXPECT_EQ(replayDrawing(*svg).pixels, bitmap->pixels);
}

// Ctrl-C twice while the final pair is renamed: the first asks for the stop the
// run is already making, the second comes between the renames and ends the
// process, which finishes them first. Both Ctrl-Cs come from the file steps of a
// child that runs the program, so they land there every time.
int interruptAtEachRename(FileStep step, const char* /*path*/, std::size_t& /*size*/) {
    if (step == FileStep::rename) {
        raise(SIGINT);
    }
    return 0;
}

TEST(StopRequest, SecondInterruptBetweenTheFinalRenamesFinishesThemFirst) {
    ScopedTempDir folder;
    writeTarget("target.bmp", patternedPicture(30, 20, 2));
    const std::vector<std::string> arguments = {"target.bmp", "200", "--seed", "12"};
    ASSERT_EQ(runProgram(folder.path(), arguments).status, 0);
    const std::vector<unsigned char> finalBitmap = readFileBytes("out.bmp");
    const std::string finalSvg = readFileText("out.svg");
    ASSERT_EQ(runProgram(folder.path(), {"target.bmp", "0"}).status, 0);
    ASSERT_NE(readFileText("out.svg"), finalSvg);

    const ProgramResult interrupted = runInChild(arguments, interruptAtEachRename);
    EXPECT_EQ(interrupted.status, 130) << interrupted.err;
    EXPECT_EQ(readFileBytes("out.bmp"), finalBitmap);
    EXPECT_EQ(readFileText("out.svg"), finalSvg);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.find(".strandel-") == std::string::npos) << name << " is left";
    }
}

}  // namespace

}  // namespace strandel
