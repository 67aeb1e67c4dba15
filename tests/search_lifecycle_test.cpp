/*
 * Starts, steps, moves and destroys searches and checks that they hold the right state and leave
 * no threads behind. Most checks go through startSearch, whose result carries either a running
 * search or an error, and expectNoSearch states what an empty search must look like. On Linux the
 * number of threads in the process is compared before and after, which works only once the
 * searches in between have been destroyed. The tests for exhausted memory and threads run the
 * start in a forked child, so that the lowered limit does not touch the test process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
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
    // Linux keeps one entry in this directory for each thread of the process, so counting entries
    // counts threads.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}
#endif

// The seed is fixed, so tests differ only in picture, thread count and method.
SearchOptions optionsFor(std::int32_t threadCount,
                         SearchMethod method = SearchMethod::incremental) {
    return {.seed = 11, .threadCount = threadCount, .method = method};
}

// Copies the pixels, so the result stays valid after the search that owns the view moves on or is
// destroyed.
std::vector<PackedColor> pixelsOf(ImageView picture) {
    return {picture.pixels,
            picture.pixels + static_cast<std::size_t>(picture.width) * picture.height};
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
    startSearch(patternedPicture(4, 4), optionsFor(2));
    // The search started above is a temporary and is destroyed at the end of its statement, so its
    // threads should be gone before this count.
    const std::size_t threadsBefore = threadsRunning();
#endif
    for (int round = 0; round < 200; ++round) {
        // Sizes repeat every 5 rounds and thread counts every 9. As these share no factor, 45
        // rounds meet each pairing once, and 200 rounds cover them all more than four times.
        const Size size = sizes[round % 5];
        const Image target = patternedPicture(size.width, size.height, round);
        const std::int32_t threads = round % 9;  // 0: one per processor
        const SearchMethod method =
            round % 25 == 0 ? SearchMethod::wholeCanvas : SearchMethod::incremental;
        // `started` belongs to the loop body, so the search ends with the round and its threads
        // must be gone before the next one starts.
        StartedSearch started = startSearch(target, optionsFor(threads, method));
        ASSERT_TRUE(started.search) << "round " << round;
        // Some are stopped before their first iteration, some after a few.
        for (int k = 0; k < round % 4; ++k) {
            // Iterations are numbered from 1, while `k` starts at 0.
            EXPECT_EQ(started.search.runIteration().iteration, k + 1);
        }
    }
#if defined(__linux__)
    // The count is compared once, after the loop, so a single thread left over from any of the 200
    // rounds shows up here.
    EXPECT_EQ(threadsRunning(), threadsBefore);
#endif
}

TEST(SearchLifecycle, ReadsThePictureAndCurvesBetweenIterations) {
    const Image target = patternedPicture(40, 30);
    StartedSearch started = startSearch(target, optionsFor(3));
    ASSERT_TRUE(started.search);
    Search& search = started.search;
    const PackedColor background = search.backgroundColor();
    EXPECT_TRUE(search.acceptedCurves().empty());
    EXPECT_EQ(search.picture().width, 40);
    EXPECT_EQ(search.picture().height, 30);
    // Before the first iteration the picture is plain background, matching the empty list of
    // curves.
    EXPECT_EQ(pixelsOf(search.picture()), std::vector<PackedColor>(40 * 30, background));
    std::size_t accepted = 0;
    for (int k = 1; k <= 50; ++k) {
        const IterationResult result = search.runIteration();
        EXPECT_EQ(result.iteration, k);
        // Canvas 0 winning means that the iteration accepted no curve; any other winner must
        // lengthen the list by exactly one.
        accepted += result.winningCanvas != 0 ? 1 : 0;
        EXPECT_EQ(search.acceptedCurves().size(), accepted);
    }
    // Without this, a search that accepted nothing in 50 iterations would pass the loop above.
    EXPECT_GT(accepted, 0u);
}

// What a failed start and a search moved from hold: nothing that runs.
void expectNoSearch(Search& search) {
    EXPECT_FALSE(search);
    // An empty search may still be asked to iterate. It answers 0, which cannot be mistaken for a
    // real iteration, since those count from 1.
    EXPECT_EQ(search.runIteration().iteration, 0);
    EXPECT_EQ(search.picture().pixels, nullptr);
    EXPECT_EQ(search.picture().width, 0);
    EXPECT_TRUE(search.acceptedCurves().empty());
}

TEST(SearchLifecycle, AMovedSearchGoesOnWhereItWasAndLeavesNoneBehind) {
    const Image target = patternedPicture(24, 16);
    StartedSearch started = startSearch(target, optionsFor(4));
    ASSERT_TRUE(started.search);
    for (int k = 0; k < 10; ++k) {
        started.search.runIteration();
    }
    // The curves and pixels are copied before the move, because the source gives up its state and
    // could not be compared with afterwards.
    const std::vector<Curve> curves(started.search.acceptedCurves().begin(),
                                    started.search.acceptedCurves().end());
    const std::vector<PackedColor> picture = pixelsOf(started.search.picture());

    Search moved(std::move(started.search));
    // Reading the moved-from object is intended here: a search must be left in the defined empty
    // state, not merely in one that can be destroyed.
    expectNoSearch(started.search);
    ASSERT_TRUE(moved);
    EXPECT_EQ(std::vector<Curve>(moved.acceptedCurves().begin(), moved.acceptedCurves().end()),
              curves);
    EXPECT_EQ(pixelsOf(moved.picture()), picture);
    // Ten iterations ran before the move, so the next is the eleventh; a restarted search would
    // answer 1.
    EXPECT_EQ(moved.runIteration().iteration, 11);

    Search assigned;
    expectNoSearch(assigned);
    // The move assignment is tested onto an empty search here; the next test covers assigning over
    // one that is running.
    assigned = std::move(moved);
    expectNoSearch(moved);
    EXPECT_EQ(assigned.runIteration().iteration, 12);
}

// Each search's threads end when it goes away: at the end of its scope, replaced
// by another, or between iterations of a run cut short; under the sanitizers a
// thread still at work on what was freed would be caught.
TEST(SearchLifecycle, ASearchGoneAtAnyPointHasJoinedItsThreads) {
    const Image target = patternedPicture(64, 48);
#if defined(__linux__)
    startSearch(target, optionsFor(2));
    const std::size_t threadsBefore = threadsRunning();
#endif
    for (const SearchMethod method :
         {SearchMethod::incremental, SearchMethod::wholeCanvas, SearchMethod::fit}) {
        for (const int iterations : {0, 1, 7}) {
            // `replaced` is a live search with its own threads, so the assignment below has to end
            // those before it takes over the other search.
            Search replaced = startSearch(target, optionsFor(8, method)).search;
            ASSERT_TRUE(replaced);
            {
                // The inner scope destroys `running` right after it has been moved from. That must
                // not stop the threads which now belong to `replaced`.
                Search running = startSearch(target, optionsFor(8, method)).search;
                ASSERT_TRUE(running);
                for (int k = 0; k < iterations; ++k) {
                    running.runIteration();
                    replaced.runIteration();
                }
                replaced = std::move(running);
            }
            // Shows that the search taken over still works after the object it came from is gone.
            replaced.runIteration();
        }
    }
#if defined(__linux__)
    EXPECT_EQ(threadsRunning(), threadsBefore);
#endif
}

TEST(SearchLifecycle, EveryStartErrorHasItsOwnWords) {
    const SearchStartError errors[] = {
        SearchStartError::invalidOptions,
        SearchStartError::tooLarge,
        SearchStartError::outOfMemory,
        SearchStartError::threadsUnavailable,
    };
    std::vector<std::string> texts;
    for (const SearchStartError error : errors) {
        const std::string text = startErrorText(error);
        EXPECT_FALSE(text.empty()) << static_cast<int>(error);
        // `texts` holds only the messages of earlier errors at this point, so a count above 0
        // means two errors share their words.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << text;
        texts.push_back(text);
    }
    EXPECT_EQ(std::string(startErrorText(SearchStartError::none)), "");
}

TEST(SearchLifecycle, RefusesWhatItCannotSearchAndStartsNothing) {
    const Image target = patternedPicture(4, 4);
    const PackedColor* pixels = target.pixels.data();
    struct RefusedCase {
        const char* name;
        ImageView target;
        SearchOptions options;
        SearchStartError expected;
    };
    // The size alone decides; the pixels are never read.
    const RefusedCase cases[] = {
        {"no target", {4, 4, nullptr}, optionsFor(8), SearchStartError::invalidOptions},
        {"no width", {0, 4, pixels}, optionsFor(8), SearchStartError::invalidOptions},
        {"negative height", {4, -4, pixels}, optionsFor(8), SearchStartError::invalidOptions},
        {"negative threads", target, optionsFor(-1), SearchStartError::invalidOptions},
        {"nine threads", target, optionsFor(9), SearchStartError::invalidOptions},
        {"more pixels than 32 bits count",
         {65536, 65536, pixels},
         optionsFor(8),
         SearchStartError::tooLarge},
        {"more than the memory holds",
         {46000, 46000, pixels},
         optionsFor(8, SearchMethod::wholeCanvas),
         SearchStartError::tooLarge},
    };
    // 65536 x 65536 is 2^32 pixels, one more than 32 bits can hold. 46000 x 46000 is 2116000000,
    // which still fits a signed 32-bit count, so that case is refused for memory instead; one
    // picture at four bytes per pixel would take about 8.5 GB. `pixels` has room for 16 pixels, so
    // these cases rely on the refusal coming before any read.
    for (const RefusedCase& c : cases) {
        StartedSearch started = startSearch(c.target, c.options);
        EXPECT_EQ(started.error, c.expected) << c.name;
        expectNoSearch(started.search);
    }
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Runs `start` in a child whose address space ends `headroom` bytes above what it
// uses now, and returns the error it got and whether it left threads running.
struct ChildOutcome {
    SearchStartError error;
    // Counted while the start's result still exists, so it is also true for a start that succeeded
    // and has its threads running.
    bool threadsLeft;
};

std::size_t defaultThreadStackBytes() {
    pthread_attr_t attributes;
    // Kept as the answer when the default attributes cannot be read.
    std::size_t bytes = 8u << 20;
    if (pthread_getattr_default_np(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &bytes);
        pthread_attr_destroy(&attributes);
    }
    return bytes;
}

// The child sends its outcome back through a pipe, as its memory is separate from the parent's.
// The address space limit ends with the child, and fork copies only the calling thread, so the
// child starts without the threads of earlier searches.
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
        // The first number in statm is the whole virtual size in pages, the quantity that
        // RLIMIT_AS bounds. The target picture was made before the fork and is therefore already
        // counted in it.
        const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
        const rlimit addressSpace{limit, limit};
        setrlimit(RLIMIT_AS, &addressSpace);
        StartedSearch started = start();
        const ChildOutcome outcome{started.error, threadsRunning() != threadsBefore};
        if (write(channel[1], &outcome, sizeof outcome) != sizeof outcome) {
            // _exit leaves without running exit handlers or flushing stdio buffers copied from the
            // parent, which could otherwise print test output twice.
            _exit(2);
        }
        _exit(0);
    }
    // Both starting values are ones the callers reject, so a failed read cannot pass for a good
    // outcome.
    ChildOutcome outcome{SearchStartError::none, true};
    EXPECT_EQ(read(channel[0], &outcome, sizeof outcome), static_cast<ssize_t>(sizeof outcome));
    int status = 0;
    // Collects the ended child so that it does not remain as a zombie.
    waitpid(child, &status, 0);
    close(channel[0]);
    close(channel[1]);
    return outcome;
}

TEST(SearchLifecycle, MemoryOrThreadsThatCannotBeHadFailTheStartCleanly) {
    // 2048 x 2048 pixels need about 100 MB, far beyond 16 MB of address space;
    // the memory the search counts on includes what that limit leaves.
    const Image large = patternedPicture(2048, 2048);
    // One picture of this size at four bytes per pixel is 16 MiB, which alone equals the whole
    // headroom.
    const ChildOutcome noMemory =
        startWithLittleAddressSpace(16u << 20, [&] { return startSearch(large, optionsFor(1)); });
    EXPECT_EQ(noMemory.error, SearchStartError::tooLarge);
    EXPECT_FALSE(noMemory.threadsLeft);

    // A small picture fits, and two thread stacks, but not eight.
    const Image small = patternedPicture(8, 8);
    // The headroom is two and a half default stacks: with 8 MB stacks, 20 MB. Some threads can
    // therefore start before one fails, and `threadsLeft` tells whether those were ended again.
    const ChildOutcome noThreads = startWithLittleAddressSpace(
        defaultThreadStackBytes() * 5 / 2, [&] { return startSearch(small, optionsFor(8)); });
    EXPECT_EQ(noThreads.error, SearchStartError::threadsUnavailable);
    EXPECT_FALSE(noThreads.threadsLeft);
}
#endif

}  // namespace

}  // namespace strandel
