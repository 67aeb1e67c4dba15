#pragma once

// The search engine: redraws a target picture out of one-pixel quadratic Bezier
// strokes. Start a search, run it one iteration at a time, read the picture and
// the curves between iterations, stop it. The engine prints nothing, reads no
// console and writes no file; front ends decide what to do with what it hands back.
// One search is driven from one thread at a time.

#include <cstddef>
#include <cstdint>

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

struct SearchOptions {
    // width x height pixels, row-major, top row first; the search keeps its own copy.
    const PackedColor* target = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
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

struct Search;

// On failure `search` is null and nothing is left running or allocated.
struct StartedSearch {
    Search* search = nullptr;
    SearchStartError error = SearchStartError::none;
};

StartedSearch startSearch(const SearchOptions& options);

struct IterationResult {
    std::int64_t iteration = 0;  // 1 for the first
    double distance = 0;         // of the picture this iteration commits
    // 0 when no curve brought the picture strictly closer and none was accepted;
    // otherwise the winning candidate, 1 to 127.
    std::int32_t winningCanvas = 0;
};

// Every worker tries its candidates; the one that brings the picture strictly
// closer to the target, the lowest-numbered among equals, is drawn and accepted.
IterationResult runIteration(Search& search);

// The committed picture: width x height pixels, valid until the next iteration.
const PackedColor* currentPicture(const Search& search);
// The target's average colour, which the picture started from.
PackedColor backgroundColor(const Search& search);
// The curves accepted so far, the first one first; valid until the next iteration.
const Curve* acceptedCurves(const Search& search);
std::size_t acceptedCurveCount(const Search& search);

// Ends and joins every thread the search started and frees all it allocated.
void stopSearch(Search* search);

// One thread per processor this process may run on, at most 8.
std::int32_t automaticThreadCount();

// The most pixels a target may have for `method` to fit in the memory this
// process can have now; a larger one fails to start with tooLarge.
std::int64_t largestSearchablePixelCount(SearchMethod method);

}  // namespace strandel
