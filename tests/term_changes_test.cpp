// The scoring kernel against its one-by-one reference, on every instruction set
// it is compiled for that this processor has: each test runs once per target,
// the kernel's choice forced to that target.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hwy/tests/hwy_gtest.h"
#include "raster/canvas_distance.h"
#include "raster/stencil_means.h"
#include "raster/term_changes.h"
#include "search/generator.h"
#include "tests/noise_picture.h"
#include "tests/score_limits.h"

namespace strandel {

namespace {

class TermChangesOnEveryTarget : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(TermChangesOnEveryTarget);

// The target means with the committed picture's term of every interior pixel, as
// the cache keeps them in rows of `stride` pixels.
std::vector<CachedPixel> cachedPixels(const std::vector<PackedColor>& committed,
                                      const std::vector<PackedColor>& targetMeans,
                                      std::int32_t width, std::int32_t height,
                                      std::int32_t stride) {
    std::vector<CachedPixel> cached(targetMeans.size(), CachedPixel{0, 0});
    for (std::size_t i = 0; i < targetMeans.size(); ++i) {
        cached[i].targetMeans = targetMeans[i];
    }
    for (std::int32_t y = 1; y < height - 1; ++y) {
        for (std::int32_t x = 1; x < width - 1; ++x) {
            const std::int32_t i = y * stride + x;
            const ChannelMeans means =
                stencilMeans(i, stride, [&](std::int32_t j) { return committed[j]; });
            cached[i].term = termOfMeans(means, unpackMeans(targetMeans[i]));
        }
    }
    return cached;
}

TEST_P(TermChangesOnEveryTarget, MatchOneByOne) {
    // Widths that are and are not a multiple of the block width, in rows as long
    // as the picture is wide and in longer ones, whose extra pixels must not count.
    struct Rows {
        std::int32_t width;
        std::int32_t stride;
    };
    for (const Rows rows :
         {Rows{37, 37}, Rows{16, 16}, Rows{3, 3}, Rows{70, 70}, Rows{64, 80}, Rows{3, 9}}) {
        const std::int32_t width = rows.width;
        const std::int32_t stride = rows.stride;
        const std::int32_t height = 23;
        const std::size_t pixelCount = static_cast<std::size_t>(stride) * height;
        std::vector<PackedColor> committed = noisePicture(stride, height, 5);
        committed.resize(pixelCount + kScoringSlack, 0x00FFFFFFu);
        std::vector<PackedColor> targetMeans = noisePicture(stride, height, 6);
        targetMeans.resize(pixelCount + kScoringSlack, 0);
        const std::vector<CachedPixel> cached =
            cachedPixels(committed, targetMeans, width, height, stride);
        // One pixel in eight drawn, so that some centres no drawn pixel reaches;
        // other mark bits must not count as drawn.
        Generator generator{77};
        std::vector<std::uint8_t> marks(pixelCount + kScoringSlack, 0);
        for (std::size_t i = 0; i < pixelCount; ++i) {
            const auto bits = static_cast<std::uint8_t>(nextDraw(generator) & 0x7F);
            marks[i] = nextDraw(generator) % 8 == 0 ? (bits | kDrawnMark) : bits;
        }
        // A block at every column of the interior rows, each listing a random
        // choice of its interior centres, none and all among them.
        std::vector<CentreBlock> blocks;
        for (std::int32_t y = 1; y < height - 1; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                std::uint32_t lanes = 0;
                for (std::int32_t lane = 0; lane < kBlockWidth; ++lane) {
                    const bool interior = x + lane >= 1 && x + lane <= width - 2;
                    if (interior && nextDraw(generator) % 4 != 0) {
                        lanes |= 1u << (8 * lane);
                    }
                }
                blocks.push_back({y * stride + x, lanes});
            }
        }
        // Every count from none to all, so that every tail length is met; the
        // sums alone, under limits around them, and with the new terms written back.
        for (std::size_t count = 0; count <= blocks.size(); count += 1 + count / 8) {
            TermChangeInput input{blocks.data(), count,  committed.data(), marks.data(),
                                  cached.data(), stride, 0x00FF8040u};
            std::vector<std::int32_t> gathered(gatheredLanes(count));
            input.gathered = gathered.data();
            const std::int64_t expected = termChangesOneByOne(input);
            std::vector<CachedPixel> expectedUpdate = cached;
            input.updated = expectedUpdate.data();
            ASSERT_EQ(termChangesOneByOne(input), expected);
            const auto where = [&] {
                return testing::Message()
                       << width << " wide in rows of " << stride << ", " << count << " blocks";
            };
            input.updated = nullptr;
            ASSERT_EQ(termChanges(input), expected) << where();
            for (const std::int64_t limit : limitsAround(expected)) {
                input.limit = limit;
                ASSERT_TRUE(heedsLimit(termChanges(input), expected, limit))
                    << where() << ", limit " << limit;
            }
            input.limit = kNoLimit;
            std::vector<CachedPixel> update = cached;
            input.updated = update.data();
            ASSERT_EQ(termChanges(input), expected) << where() << ", writing";
            ASSERT_EQ(update, expectedUpdate) << where();
        }
    }
}

TEST_P(TermChangesOnEveryTarget, DivideEveryStencilSumByFive) {
    // Every sum of a channel over a stencil, 0 to 5 * 255, which the vector forms
    // divide by five with a multiply: one centre of a three by three picture, its
    // right neighbour drawn.
    constexpr std::int32_t kSide = 3;
    constexpr std::int32_t kCentre = kSide + 1;
    constexpr std::int32_t kMostSum = 5 * 255;
    std::vector<PackedColor> committed(kSide * kSide + kScoringSlack, 0);
    std::vector<CachedPixel> cached(committed.size(), CachedPixel{0x00808080u, 0});
    std::vector<std::uint8_t> marks(committed.size(), 0);
    marks[kCentre + 1] = kDrawnMark;
    const std::int32_t stencil[4] = {kCentre, kCentre - 1, kCentre - kSide, kCentre + kSide};
    // A channel's share of `sum`: the curve's colour first, then the four others.
    const auto share = [](std::int32_t sum, int pixel) {
        return std::clamp(sum - 255 * pixel, 0, 255);
    };
    for (std::int32_t sum = 0; sum <= kMostSum; ++sum) {
        const auto colorAt = [&](int pixel) {
            return packColor(share(sum, pixel), share(kMostSum - sum, pixel),
                             share((sum * 7) % (kMostSum + 1), pixel));
        };
        for (int pixel = 0; pixel < 4; ++pixel) {
            committed[stencil[pixel]] = colorAt(pixel + 1);
        }
        const CentreBlock block{kCentre, 1};
        std::vector<std::int32_t> gathered(gatheredLanes(1));
        TermChangeInput input{&block,        1,     committed.data(), marks.data(),
                              cached.data(), kSide, colorAt(0)};
        input.gathered = gathered.data();
        ASSERT_EQ(termChanges(input), termChangesOneByOne(input)) << "stencil sum " << sum;
    }
}

TEST_P(TermChangesOnEveryTarget, PixelTermsMatchPixelTermForEveryDifference) {
    // Every difference of channel means, so that every case in which the vector
    // form must defer to double precision is met, a red difference at a time.
    constexpr std::size_t kRow = 511 * 511;
    const std::size_t room = (kRow + kMostVectorLanes - 1) / kMostVectorLanes * kMostVectorLanes;
    std::vector<std::int32_t> dR(room);
    std::vector<std::int32_t> dG(room);
    std::vector<std::int32_t> dB(room);
    std::vector<std::int32_t> terms(room);
    for (std::int32_t r = -255; r <= 255; ++r) {
        std::size_t lane = 0;
        for (std::int32_t g = -255; g <= 255; ++g) {
            for (std::int32_t b = -255; b <= 255; ++b) {
                dR[lane] = r;
                dG[lane] = g;
                dB[lane] = b;
                ++lane;
            }
        }
        vectorPixelTerms(dR.data(), dG.data(), dB.data(), terms.data(), kRow);
        for (std::size_t k = 0; k < kRow; ++k) {
            ASSERT_EQ(terms[k], pixelTerm(dR[k], dG[k], dB[k]))
                << dR[k] << ", " << dG[k] << ", " << dB[k];
        }
    }
}

}  // namespace

}  // namespace strandel
