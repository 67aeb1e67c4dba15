#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "strandel/strandel.h"
#include "tests/search_files.h"

#if defined(__linux__)
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace strandel {

namespace {

#if defined(__linux__)
// Threads of this process, the calling one included.
std::size_t threadsRunning() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}
#endif

SearchOptions optionsFor(const Picture& target, std::int32_t threadCount,
                         SearchMethod method = SearchMethod::incremental) {
    SearchOptions options;
    options.target = target.pixels.data();
    options.width = target.width;
    options.height = target.height;
    options.seed = 11;
    options.threadCount = threadCount;
    options.method = method;
    return options;
}

TEST(SearchLifecycle, StartsAndStopsAgainAndAgainLeavingNothingBehind) {
    struct Size {
        std::int32_t width;
        std::int32_t height;
    };
    const Size sizes[] = {{1, 1}, {2, 9}, {33, 20}, {64, 48}, {7, 130}};
#if defined(__linux__)
    // A sanitizer's own helper thread starts with the first thread a process
    // makes, so the count is taken after a first search has come and gone.
    const Picture first = patternedPicture(4, 4);
    stopSearch(startSearch(optionsFor(first, 2)).search);
    const std::size_t threadsBefore = threadsRunning();
#endif
    for (int round = 0; round < 200; ++round) {
        const Size size = sizes[round % 5];
        const Picture target = patternedPicture(size.width, size.height, round);
        const std::int32_t threads = round % 9;  // 0: one per processor
        const SearchMethod method =
            round % 25 == 0 ? SearchMethod::wholeCanvas : SearchMethod::incremental;
        const StartedSearch started = startSearch(optionsFor(target, threads, method));
        ASSERT_NE(started.search, nullptr) << "round " << round;
        // Some are stopped before their first iteration, some after a few.
        for (int k = 0; k < round % 4; ++k) {
            EXPECT_EQ(runIteration(*started.search).iteration, k + 1);
        }
        stopSearch(started.search);
    }
#if defined(__linux__)
    EXPECT_EQ(threadsRunning(), threadsBefore);
#endif
}

TEST(SearchLifecycle, ReadsThePictureAndCurvesBetweenIterations) {
    const Picture target = patternedPicture(40, 30);
    const StartedSearch started = startSearch(optionsFor(target, 3));
    ASSERT_NE(started.search, nullptr);
    Search& search = *started.search;
    const PackedColor background = backgroundColor(search);
    EXPECT_EQ(acceptedCurveCount(search), 0u);
    EXPECT_EQ(std::vector<PackedColor>(currentPicture(search), currentPicture(search) + 40 * 30),
              std::vector<PackedColor>(40 * 30, background));
    std::size_t accepted = 0;
    for (int k = 1; k <= 50; ++k) {
        const IterationResult result = runIteration(search);
        EXPECT_EQ(result.iteration, k);
        accepted += result.winningCanvas != 0 ? 1 : 0;
        EXPECT_EQ(acceptedCurveCount(search), accepted);
    }
    EXPECT_GT(accepted, 0u);
    stopSearch(&search);
}

TEST(SearchLifecycle, RefusesWhatItCannotSearchAndStartsNothing) {
    const Picture target = patternedPicture(4, 4);
    struct RefusedCase {
        const char* name;
        SearchOptions options;
        SearchStartError expected;
    };
    SearchOptions noTarget = optionsFor(target, 8);
    noTarget.target = nullptr;
    SearchOptions noWidth = optionsFor(target, 8);
    noWidth.width = 0;
    SearchOptions negativeHeight = optionsFor(target, 8);
    negativeHeight.height = -4;
    // The size alone decides; the pixels are never read.
    SearchOptions beyond32Bits = optionsFor(target, 8);
    beyond32Bits.width = 65536;
    beyond32Bits.height = 65536;
    SearchOptions beyondMemory = optionsFor(target, 8, SearchMethod::wholeCanvas);
    beyondMemory.width = 46000;
    beyondMemory.height = 46000;
    const RefusedCase cases[] = {
        {"no target", noTarget, SearchStartError::invalidOptions},
        {"no width", noWidth, SearchStartError::invalidOptions},
        {"negative height", negativeHeight, SearchStartError::invalidOptions},
        {"negative threads", optionsFor(target, -1), SearchStartError::invalidOptions},
        {"nine threads", optionsFor(target, 9), SearchStartError::invalidOptions},
        {"more pixels than 32 bits count", beyond32Bits, SearchStartError::tooLarge},
        {"more than the memory holds", beyondMemory, SearchStartError::tooLarge},
    };
    for (const RefusedCase& c : cases) {
        const StartedSearch started = startSearch(c.options);
        EXPECT_EQ(started.search, nullptr) << c.name;
        EXPECT_EQ(started.error, c.expected) << c.name;
    }
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Runs `start` in a child whose address space ends `headroom` bytes above what it
// uses now, and returns the error it got and whether it left threads running.
struct ChildOutcome {
    SearchStartError error;
    bool threadsLeft;
};

std::size_t defaultThreadStackBytes() {
    pthread_attr_t attributes;
    std::size_t bytes = 8u << 20;
    if (pthread_getattr_default_np(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &bytes);
        pthread_attr_destroy(&attributes);
    }
    return bytes;
}

template <typename Start>
ChildOutcome startWithLittleAddressSpace(std::size_t headroom, Start start) {
    int channel[2];
    EXPECT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
        const std::size_t threadsBefore = threadsRunning();
        std::size_t pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%zu", &pages) != 1) {
                pages = 0;
            }
            std::fclose(statm);
        }
        const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
        const rlimit addressSpace{limit, limit};
        setrlimit(RLIMIT_AS, &addressSpace);
        const StartedSearch started = start();
        const ChildOutcome outcome{started.error, threadsRunning() != threadsBefore};
        if (write(channel[1], &outcome, sizeof outcome) != sizeof outcome) {
            _exit(2);
        }
        _exit(0);
    }
    ChildOutcome outcome{SearchStartError::none, true};
    EXPECT_EQ(read(channel[0], &outcome, sizeof outcome), static_cast<ssize_t>(sizeof outcome));
    int status = 0;
    waitpid(child, &status, 0);
    close(channel[0]);
    close(channel[1]);
    return outcome;
}

TEST(SearchLifecycle, MemoryOrThreadsThatCannotBeHadFailTheStartCleanly) {
    // 2048 x 2048 pixels need about 100 MB, far beyond 16 MB of address space;
    // the memory the search counts on includes what that limit leaves.
    const Picture large = patternedPicture(2048, 2048);
    const ChildOutcome noMemory =
        startWithLittleAddressSpace(16u << 20, [&] { return startSearch(optionsFor(large, 1)); });
    EXPECT_EQ(noMemory.error, SearchStartError::tooLarge);
    EXPECT_FALSE(noMemory.threadsLeft);

    // A small picture fits, and two thread stacks, but not eight.
    const Picture small = patternedPicture(8, 8);
    const ChildOutcome noThreads = startWithLittleAddressSpace(
        defaultThreadStackBytes() * 5 / 2, [&] { return startSearch(optionsFor(small, 8)); });
    EXPECT_EQ(noThreads.error, SearchStartError::threadsUnavailable);
    EXPECT_FALSE(noThreads.threadsLeft);
}
#endif

}  // namespace

}  // namespace strandel
