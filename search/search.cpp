#include <algorithm>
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

struct Search {
    std::vector<PackedColor> target;
    PackedColor background = 0;
    std::vector<Curve> candidates;
    SearchContext context;
    WorkerSlot slots[kWorkerCount];
    // One per job, in the order of their canvases: a worker's parts, worker by worker.
    CanvasReport reports[kWorkerCount * kPartsPerWorker];
    std::int32_t partsPerWorker = 1;
    std::variant<IncrementalSearch, WholeCanvasSearch, FitSearch> method;
    std::vector<Curve> acceptedCurves;
    std::int64_t iteration = 0;
    WorkerPool* pool = nullptr;
};

namespace {

// Room for the accepted curves made up front; they grow as they come, so a large
// iteration count asks for nothing before it is used.
constexpr std::size_t kInitialCurveRoom = 1 << 12;

void runJob(void* parameter, std::int32_t job, std::int32_t thread) {
    Search& search = *static_cast<Search*>(parameter);
    std::visit(
        [&](auto& method) {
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
    return static_cast<std::int64_t>(sizeof(PackedColor)) + methodBytes;
}

// Everything but the threads. False when the memory cannot be had.
bool prepare(Search& search, const SearchOptions& options, std::int32_t threadCount) {
    const std::size_t pixelCount = static_cast<std::size_t>(options.width) * options.height;
    try {
        search.target.assign(options.target, options.target + pixelCount);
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
    search.background = averageColor(search.target.data(), options.width, options.height);
    search.context.candidates = search.candidates.data();
    search.context.target = search.target.data();
    search.context.width = options.width;
    search.context.height = options.height;
    search.context.threadCount = threadCount;
    for (std::int32_t i = 0; i < kWorkerCount; ++i) {
        search.slots[i].index = i;
        search.slots[i].generator = seedGenerator(i, options.seed);
    }
    return std::visit(
        [&](auto& method) {
            search.partsPerWorker = partsPerWorker(method);
            return prepareSearchMethod(method, search.context, search.background);
        },
        search.method);
}

}  // namespace

std::int64_t largestSearchablePixelCount(SearchMethod method) {
    return static_cast<std::int64_t>(availableMemoryBytes() /
                                     static_cast<std::uint64_t>(bytesPerPixel(method)));
}

std::int32_t automaticThreadCount() {
    return std::min(usableProcessorCount(), kWorkerCount);
}

StartedSearch startSearch(const SearchOptions& options) {
    if (options.target == nullptr || options.width < 1 || options.height < 1 ||
        options.threadCount < 0 || options.threadCount > kWorkerCount) {
        return {nullptr, SearchStartError::invalidOptions};
    }
    const std::int64_t pixelCount = static_cast<std::int64_t>(options.width) * options.height;
    if (pixelCount > INT32_MAX || pixelCount > largestSearchablePixelCount(options.method)) {
        return {nullptr, SearchStartError::tooLarge};
    }
    const std::int32_t threadCount =
        options.threadCount != 0 ? options.threadCount : automaticThreadCount();
    auto* search = new (std::nothrow) Search;
    if (search == nullptr || !prepare(*search, options, threadCount)) {
        delete search;
        return {nullptr, SearchStartError::outOfMemory};
    }
    search->pool =
        startWorkerPool(threadCount, kWorkerCount * search->partsPerWorker, runJob, search);
    if (search->pool == nullptr) {
        delete search;
        return {nullptr, SearchStartError::threadsUnavailable};
    }
    return {search, SearchStartError::none};
}

IterationResult runIteration(Search& search) {
    runRound(*search.pool);
    const Winner winner = selectWinner(search.reports, kWorkerCount * search.partsPerWorker);
    std::visit(
        [&](auto& method) {
            finishIteration(method, search.context, search.slots);
            commitWinner(method, search.context, winner.canvas);
        },
        search.method);
    if (winner.canvas != 0) {
        search.acceptedCurves.push_back(search.candidates[winner.canvas]);
    }
    return {++search.iteration, winner.distance, winner.canvas};
}

const PackedColor* currentPicture(const Search& search) {
    return std::visit([](const auto& method) { return committedPicture(method); }, search.method);
}

PackedColor backgroundColor(const Search& search) {
    return search.background;
}

const Curve* acceptedCurves(const Search& search) {
    return search.acceptedCurves.data();
}

std::size_t acceptedCurveCount(const Search& search) {
    return search.acceptedCurves.size();
}

void stopSearch(Search* search) {
    if (search != nullptr) {
        stopWorkerPool(search->pool);
        delete search;
    }
}

}  // namespace strandel
