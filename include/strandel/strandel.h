#pragma once

// The search engine: redraws a target picture out of one-pixel quadratic Bezier
// strokes. Start a search, run it one iteration at a time, read the picture and
// the curves between iterations; it stops when it goes away. The engine prints
// nothing, reads no console and writes no file; front ends decide what to do with
// what it hands back. One search is driven from one thread at a time.
//
//     #include <strandel/strandel.h>
//
//     strandel::Image target = ...;  // or an ImageView of pixels kept elsewhere
//     strandel::StartedSearch started = strandel::startSearch(target, {.seed = 7});
//     if (!started.search) {
//         std::fprintf(stderr, "cannot search: %s\n", strandel::startErrorText(started.error));
//         return 1;
//     }
//     strandel::Search& search = started.search;
//     for (int i = 0; i < 1000; ++i) {
//         search.runIteration();
//     }
//     const strandel::ImageView picture = search.picture();
//     for (const strandel::Curve& curve : search.acceptedCurves()) {
//         ...
//     }
//     // Leaving the scope stops the search and joins its threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "strandel/pixels.h"

namespace strandel {

// How candidates are chosen and scored. The first two give the same curves,
// distances and pictures for the same seed; the whole-canvas one draws every
// candidate on a canvas of its own and scores it over the whole picture, and is
// kept as the straightforward reference that the incremental one is checked and
// measured against. The fitting one draws the same kind of curve but chooses it
// better: where the picture is still far from the target, in the colour that fits
// the pixels it covers, with its points moved while that improves it; its
// distance is the sum of the squared red, green and blue differences of all pixels.
enum class SearchMethod { incremental, wholeCanvas, fit };

// How to search; every field has its default, so a caller names only what it
// changes: startSearch(target, {.seed = 7, .threadCount = 1}).
struct SearchOptions {
    // Worker i's generator starts from seed + i, as if the clock read `seed`.
    std::uint32_t seed = 0;
    // Threads that run the 8 workers, the caller's own included, 1 to 8; 0 for
    // automaticThreadCount(). With 1 the workers run in turn on the caller's thread
    // and no thread is started. Results do not depend on it.
    std::int32_t threadCount = 0;
    SearchMethod method = SearchMethod::incremental;
};

enum class SearchStartError {
    none,
    invalidOptions,      // no pixels, a thread count outside 0 to 8
    tooLarge,            // more pixels than this machine's memory can search
    outOfMemory,         // the memory could not be had
    threadsUnavailable,  // a thread could not be started
};

// Why a search did not start, in words for the user: "the picture is too large
// for this machine". Empty for none.
const char* startErrorText(SearchStartError error);

struct IterationResult {
    std::int64_t iteration = 0;  // 1 for the first
    double distance = 0;         // of the picture this iteration commits
    // 0 when no curve brought the picture strictly closer and none was accepted;
    // otherwise the winning candidate, 1 to 127.
    std::int32_t winningCanvas = 0;
};

struct StartedSearch;

// A running search, or none. It owns everything the search started and
// allocated: destroying it, or moving another search into it, stops the search
// and joins its threads. A search moved from, like a failed start, holds none;
// with none, runIteration does nothing and returns iteration 0, and the picture
// and the curves are empty.
class Search {
  public:
    Search() noexcept;
    Search(Search&& other) noexcept;
    Search& operator=(Search&& other) noexcept;
    ~Search();

    // False when this holds no search.
    explicit operator bool() const noexcept { return state_ != nullptr; }

    // Every worker tries its candidates; the one that brings the picture strictly
    // closer to the target, the lowest-numbered among equals, is drawn and accepted.
    IterationResult runIteration();

    // The committed picture, the target's size; valid until the next iteration.
    ImageView picture() const;
    // The target's average colour, which the picture started from.
    PackedColor backgroundColor() const;
    // The curves accepted so far, the first one first; valid until the next iteration.
    std::span<const Curve> acceptedCurves() const;

    struct State;

  private:
    explicit Search(std::unique_ptr<State> state) noexcept;
    friend StartedSearch startSearch(ImageView target, const SearchOptions& options);

    std::unique_ptr<State> state_;
};

// On failure `search` holds none and nothing is left running or allocated.
struct StartedSearch {
    Search search;
    SearchStartError error = SearchStartError::none;
};

// Starts searching `target`, of which the search keeps its own copy.
StartedSearch startSearch(ImageView target, const SearchOptions& options = {});

// One thread per processor this process may run on, at most 8.
std::int32_t automaticThreadCount();

// The most pixels a target may have for `method` to fit in the memory this
// process can have now; a larger one fails to start with tooLarge.
std::int64_t largestSearchablePixelCount(SearchMethod method);

}  // namespace strandel
