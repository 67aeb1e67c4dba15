/*
 * Finds strokes by random search: running sums of the tile errors steer where a proposal starts,
 * fitCurve gives each proposal its colour and change, and the best one is then nudged point by
 * point until a run of moves fails. sumTileErrors must have filled the sums from the same cache
 * before a curve is proposed. The cache is only read, while the caller's generator and scratch
 * carry the changing state.
 */
#include "search/fit_candidates.h"

#include <algorithm>

namespace strandel {

namespace {

// Measured on the bundled examples: more, shorter strokes refined briefly beat
// fewer, longer ones refined at length in the same processor time.
constexpr std::int32_t kProposals = 8;
constexpr std::int32_t kReachDivisor = 16;
constexpr std::int32_t kMoveRadius = 4;
// Moves that fail in a row before a candidate counts as refined.
constexpr std::int32_t kPatience = 15;

// 30 random bits from two draws.
std::uint64_t drawBits(Generator& generator) {
    const auto high = static_cast<std::uint64_t>(nextDraw(generator));
    return (high << 15) | static_cast<std::uint64_t>(nextDraw(generator));
}

// A number from 0 to limit - 1, for limit from 1 to 2^62: 60 random bits scaled.
std::int64_t drawBelow(Generator& generator, std::int64_t limit) {
    const std::uint64_t bits = (drawBits(generator) << 30) | drawBits(generator);
    // Needs 128 bits, as 60 random bits times the limit can pass 2^64. Since bits is below 2^60,
    // the shift leaves a result below limit.
    return static_cast<std::int64_t>(
        (static_cast<unsigned __int128>(bits) * static_cast<std::uint64_t>(limit)) >> 60);
}

// Both ends can come up: -4 to 4 asks drawBelow for 0 to 8.
std::int32_t drawBetween(Generator& generator, std::int32_t low, std::int32_t high) {
    return low + static_cast<std::int32_t>(drawBelow(generator, high - low + 1));
}

std::int32_t clampTo(std::int32_t value, std::int32_t size) {
    return std::clamp(value, 0, size - 1);
}

}  // namespace

void sumTileErrors(const FitCache& cache, std::vector<std::int64_t>& runningSums) {
    runningSums.resize(cache.tileErrors.size());
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < cache.tileErrors.size(); ++i) {
        sum += cache.tileErrors[i];
        runningSums[i] = sum;
    }
}

Curve proposeCurve(const FitCache& cache, const std::vector<std::int64_t>& runningSums,
                   Generator& generator) {
    const std::int32_t width = cache.width;
    const std::int32_t height = cache.height;
    std::int32_t x;
    std::int32_t y;
    const std::int64_t total = runningSums.back();
    if (total > 0) {
        const std::int64_t pick = drawBelow(generator, total);
        // The first sum above pick marks the tile: with sums 5, 5, 12, picks 0 to 4 give tile 0
        // and 5 to 11 give tile 2, so a tile without error is not drawn. As pick is below the last
        // sum, one is always found.
        const auto tile = static_cast<std::int32_t>(
            std::upper_bound(runningSums.begin(), runningSums.end(), pick) - runningSums.begin());
        // A tile at the right or bottom edge may reach past the picture, hence the caps.
        x = std::min(
            tile % cache.tilesAcross * kFitTileSize + drawBetween(generator, 0, kFitTileSize - 1),
            width - 1);
        y = std::min(
            tile / cache.tilesAcross * kFitTileSize + drawBetween(generator, 0, kFitTileSize - 1),
            height - 1);
    } else {
        x = drawBetween(generator, 0, width - 1);
        y = drawBetween(generator, 0, height - 1);
    }
    // A longer side of 800 gives a reach of 50; under 32 it stays at 2, so small pictures still
    // get curves with some spread.
    const std::int32_t reach = std::max(2, std::max(width, height) / kReachDivisor);
    Curve curve{};
    curve.startX = x;
    curve.startY = y;
    curve.endX = clampTo(x + drawBetween(generator, -reach, reach), width);
    curve.endY = clampTo(y + drawBetween(generator, -reach, reach), height);
    curve.ctrlX = clampTo(x + drawBetween(generator, -reach, reach), width);
    curve.ctrlY = clampTo(y + drawBetween(generator, -reach, reach), height);
    return curve;
}

bool tryMovingAPoint(const FitCache& cache, FitCandidate& candidate, FitScratch& scratch,
                     Generator& generator) {
    Curve moved = candidate.curve;
    // These point into the copy, so a refused move leaves candidate as it was.
    std::int32_t* const points[3][2] = {
        {&moved.startX, &moved.startY}, {&moved.endX, &moved.endY}, {&moved.ctrlX, &moved.ctrlY}};
    std::int32_t* const* point = points[drawBetween(generator, 0, 2)];
    *point[0] = clampTo(*point[0] + drawBetween(generator, -kMoveRadius, kMoveRadius), cache.width);
    *point[1] =
        clampTo(*point[1] + drawBetween(generator, -kMoveRadius, kMoveRadius), cache.height);
    const CurveFit fit = fitCurve(cache, moved, scratch);
    // An equal change is refused too, so refinement cannot circle among equally good curves.
    if (fit.change >= candidate.change) {
        return false;
    }
    moved.color = fit.color;
    candidate = {moved, fit.change};
    return true;
}

FitCandidate findCandidate(const FitCache& cache, const std::vector<std::int64_t>& runningSums,
                           FitScratch& scratch, Generator& generator) {
    FitCandidate best;
    for (std::int32_t k = 0; k < kProposals; ++k) {
        Curve curve = proposeCurve(cache, runningSums, generator);
        const CurveFit fit = fitCurve(cache, curve, scratch);
        curve.color = fit.color;
        // The first proposal is taken even when it raises the distance, since best starts with a
        // change of 0 that belongs to no fitted curve.
        if (k == 0 || fit.change < best.change) {
            best = {curve, fit.change};
        }
    }
    for (std::int32_t failures = 0; failures < kPatience;) {
        failures = tryMovingAPoint(cache, best, scratch, generator) ? 0 : failures + 1;
    }
    return best;
}

}  // namespace strandel
