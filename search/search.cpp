/*
 * Starts a search over a target picture, drives it one iteration at a time and hands out its
 * results. startSearch checks the input, fills a heap-allocated state through prepare and starts
 * the thread pool last, as the pool keeps a pointer to that state. Each runIteration call has the
 * pool score the jobs into the reports, picks one winner from them, then moves the generators and
 * commits the winner on the calling thread. The search method sits in a variant, and std::visit
 * picks the overloads for the one in use.
 */
#include <algorithm>
#include <memory>
#include <new>
#include <variant>
#include <vector>

#include "platform/memory.h"
#include "platform/threads.h"
#include "search/average_color.h"
#include "search/fit_search.h"
#include "search/incremental_search.h"
#include "search/search_context.h"
#include "search/whole_canvas_search.h"
#include "search/winner.h"
#include "search/worker_pool.h"
#include "strandel/strandel.h"

namespace strandel {

// The pool and the context keep raw pointers into this object, so it stays at one heap address;
// moving a Search moves only the pointer to it.
struct Search::State {
    std::vector<PackedColor> target;
    PackedColor background = 0;
    std::vector<Curve> candidates;
    SearchContext context;
    WorkerSlot slots[kWorkerCount];
    // One per job, in the order of their canvases: a worker's parts, worker by worker.
    CanvasReport reports[kWorkerCount * kPartsPerWorker];
    std::int32_t partsPerWorker = 1;
    // A new state holds IncrementalSearch, the first alternative, so prepare only replaces it for
    // the other two methods.
    std::variant<IncrementalSearch, WholeCanvasSearch, FitSearch> method;
    std::vector<Curve> acceptedCurves;
    std::int64_t iteration = 0;
    WorkerPool* pool = nullptr;

    // Joins the helper threads before the members their jobs read are destroyed. The pool is still
    // null when preparing failed, which stopWorkerPool accepts.
    ~State() { stopWorkerPool(pool); }
};

namespace {

// Room for the accepted curves made up front; they grow as they come, so a large
// iteration count asks for nothing before it is used.
constexpr std::size_t kInitialCurveRoom = 1 << 12;

void runJob(void* parameter, std::int32_t job, std::int32_t thread) {
    Search::State& search = *static_cast<Search::State*>(parameter);
    std::visit(
        [&](auto& method) {
            // Jobs are numbered worker by worker: with 4 parts per worker, job 13 is part 1 of
            // worker 3.
            scoreCandidates(method, search.context, search.slots[job / search.partsPerWorker],
                            job % search.partsPerWorker, search.reports[job], thread);
        },
        search.method);
}

std::int64_t bytesPerPixel(SearchMethod method) {
    // The search's own copy of the target comes on top of each method's state.
    const std::int64_t methodBytes = method == SearchMethod::incremental ? kIncrementalBytesPerPixel
                                     : method == SearchMethod::wholeCanvas
                                         ? kWholeCanvasBytesPerPixel
                                         : kFitBytesPerPixel;
    // For the whole-canvas method this comes to 129 packed colors per pixel: 128 canvases and the
    // target's copy.
    return static_cast<std::int64_t>(sizeof(PackedColor)) + methodBytes;
}

// Everything but the threads. False when the memory cannot be had.
bool prepare(Search::State& search, ImageView target, const SearchOptions& options,
             std::int32_t threadCount) {
    const std::size_t pixelCount = static_cast<std::size_t>(target.width) * target.height;
    try {
        // The search reads this copy from here on, so the caller's pixels need not outlive
        // startSearch.
        search.target.assign(target.pixels, target.pixels + pixelCount);
        // Sized once: the context keeps a raw pointer to these elements, which a later
        // reallocation would leave dangling.
        search.candidates.assign(kCanvasCount, Curve{});
        search.acceptedCurves.reserve(kInitialCurveRoom);
        if (options.method == SearchMethod::wholeCanvas) {
            search.method.emplace<WholeCanvasSearch>();
        } else if (options.method == SearchMethod::fit) {
            search.method.emplace<FitSearch>();
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    search.background = averageColor(search.target.data(), target.width, target.height);
    search.context.candidates = search.candidates.data();
    search.context.target = search.target.data();
    search.context.width = target.width;
    search.context.height = target.height;
    search.context.threadCount = threadCount;
    for (std::int32_t i = 0; i < kWorkerCount; ++i) {
        search.slots[i].index = i;
        // Seeded by worker index, not by thread, so the thread count has no part in the seeds.
        search.slots[i].generator = seedGenerator(i, options.seed);
    }
    return std::visit(
        [&](auto& method) {
            // Must be set before the pool starts: the job count and runJob's division both rest on
            // it.
            search.partsPerWorker = partsPerWorker(method);
            return prepareSearchMethod(method, search.context, search.background);
        },
        search.method);
}

}  // namespace

std::int64_t largestSearchablePixelCount(SearchMethod method) {
    // The division is done unsigned, so even a memory figure of UINT64_MAX gives a quotient that
    // fits the signed result.
    return static_cast<std::int64_t>(availableMemoryBytes() /
                                     static_cast<std::uint64_t>(bytesPerPixel(method)));
}

std::int32_t automaticThreadCount() {
    // Capped at kWorkerCount, 128 / 16 = 8, because per-thread scratch has only that many entries;
    // 16 processors still give 8 threads.
    return std::min(usableProcessorCount(), kWorkerCount);
}

const char* startErrorText(SearchStartError error) {
    switch (error) {
        case SearchStartError::none:
            break;
        case SearchStartError::invalidOptions:
            return "the picture has no pixels or the thread count is not 0 to 8";
        case SearchStartError::tooLarge:
            return "the picture is too large for this machine";
        case SearchStartError::outOfMemory:
            return "the memory the search needs could not be had";
        case SearchStartError::threadsUnavailable:
            return "the search's threads could not be started";
    }
    return "";
}

StartedSearch startSearch(ImageView target, const SearchOptions& options) {
    if (target.pixels == nullptr || target.width < 1 || target.height < 1 ||
        options.threadCount < 0 || options.threadCount > kWorkerCount) {
        return {Search(), SearchStartError::invalidOptions};
    }
    // Widened before multiplying: 65536 by 65536 would overflow 32 bits. The limit below then
    // keeps each pixel index within std::int32_t.
    const std::int64_t pixelCount = static_cast<std::int64_t>(target.width) * target.height;
    if (pixelCount > INT32_MAX || pixelCount > largestSearchablePixelCount(options.method)) {
        return {Search(), SearchStartError::tooLarge};
    }
    const std::int32_t threadCount =
        options.threadCount != 0 ? options.threadCount : automaticThreadCount();
    std::unique_ptr<Search::State> search(new (std::nothrow) Search::State);
    // The null test comes first, so prepare runs only on a state that was really allocated.
    if (search == nullptr || !prepare(*search, target, options, threadCount)) {
        return {Search(), SearchStartError::outOfMemory};
    }
    search->pool =
        startWorkerPool(threadCount, kWorkerCount * search->partsPerWorker, runJob, search.get());
    // Returning here frees the prepared state, whose destructor then finds a null pool.
    if (search->pool == nullptr) {
        return {Search(), SearchStartError::threadsUnavailable};
    }
    return {Search(std::move(search)), SearchStartError::none};
}

// These members are defined after State because destroying a unique_ptr to it needs the complete
// type.
Search::Search() noexcept = default;
Search::Search(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
// Leaves the other Search with a null state, which the members below answer with empty results.
Search::Search(Search&& other) noexcept = default;
Search& Search::operator=(Search&& other) noexcept = default;
Search::~Search() = default;

IterationResult Search::runIteration() {
    if (state_ == nullptr) {
        return {};
    }
    State& search = *state_;
    // Returns only when the round's jobs have finished, so the steps below can read the reports
    // and change shared state without locking.
    runRound(*search.pool);
    const Winner winner = selectWinner(search.reports, kWorkerCount * search.partsPerWorker);
    std::visit(
        [&](auto& method) {
            finishIteration(method, search.context, search.slots);
            commitWinner(method, search.context, winner.canvas);
        },
        search.method);
    // Canvas 0 stands for the committed picture itself, so its winning means no candidate was
    // better and no curve is added.
    if (winner.canvas != 0) {
        search.acceptedCurves.push_back(search.candidates[winner.canvas]);
    }
    return {++search.iteration, winner.distance, winner.canvas};
}

ImageView Search::picture() const {
    if (state_ == nullptr) {
        return {};
    }
    const PackedColor* pixels =
        std::visit([](const auto& method) { return committedPicture(method); }, state_->method);
    // The view borrows the method's pixels, so it must not outlive the search.
    return {state_->context.width, state_->context.height, pixels};
}

PackedColor Search::backgroundColor() const {
    return state_ != nullptr ? state_->background : 0;
}

std::span<const Curve> Search::acceptedCurves() const {
    if (state_ == nullptr) {
        return {};
    }
    // The span points into the vector, so a later iteration that adds a curve can invalidate it.
    return state_->acceptedCurves;
}

}  // namespace strandel
