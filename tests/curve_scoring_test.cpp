#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "raster/canvas_distance.h"
#include "raster/curve_scoring.h"
#include "raster/draw_curve.h"
#include "raster/stencil_means.h"
#include "raster/term_changes.h"
#include "search/generator.h"
#include "tests/search_files.h"

namespace strandel {

namespace {

// Limits around a change: below a limit the change must be exact, and from it up
// any value from the limit up will do.
std::vector<std::int64_t> limitsAround(std::int64_t change) {
    return {change - 1, change, change + 1, 0, std::numeric_limits<std::int64_t>::min()};
}

bool heedsLimit(std::int64_t got, std::int64_t exact, std::int64_t limit) {
    return exact < limit ? got == exact : got >= limit;
}

TEST(CurveScoring, ChangeAndCommitAgreeWithTheWholePictureDistance) {
    // In the narrow pictures the picture, not the curve, bounds a curve's lists;
    // widths 1 to 17 end their rows at every place in a block and a vector.
    // Widths that are a multiple of 64 are scored in longer rows.
    struct Size {
        std::int32_t width;
        std::int32_t height;
    };
    std::vector<Size> sizes = {{7, 1},   {2, 2},   {3, 3},   {5, 4},  {19, 11},
                               {40, 40}, {5, 120}, {120, 3}, {64, 9}, {128, 5}};
    for (std::int32_t width = 1; width <= 17; ++width) {
        sizes.push_back({width, 9});
    }
    for (const Size size : sizes) {
        const std::int32_t w = size.width;
        const std::int32_t h = size.height;
        const std::vector<PackedColor> target = noisePicture(w, h, 11);
        std::vector<PackedColor> committed = noisePicture(w, h, 99);
        DistanceCache cache;
        CurveScratch scratch;
        ASSERT_TRUE(prepareDistanceCache(cache, target.data(), committed.data(), w, h));
        ASSERT_TRUE(prepareCurveScratch(scratch, w, h));
        Generator generator{static_cast<std::uint32_t>(w * 1000 + h)};
        for (int round = 0; round < 60; ++round) {
            const Curve curve = wanderingCurve(generator, w, h, 6);
            std::vector<PackedColor> canvas = committed;
            drawCurve(canvas.data(), w, h, curve);
            const double expected = canvasDistance(target.data(), canvas.data(), w, h, 1e32);
            const std::int64_t change = curveDistanceChange(cache, curve, scratch);
            ASSERT_EQ(static_cast<double>(cache.distance + change), expected)
                << w << "x" << h << " round " << round;
            for (const std::int64_t limit : limitsAround(change)) {
                ASSERT_TRUE(
                    heedsLimit(curveDistanceChange(cache, curve, scratch, limit), change, limit))
                    << w << "x" << h << " round " << round << ", limit " << limit;
            }
            if (round % 3 == 0) {
                commitCurve(cache, committed.data(), curve, scratch);
                ASSERT_EQ(committed, canvas);
                ASSERT_EQ(static_cast<double>(cache.distance), expected);
            }
        }
    }
}

TEST(CurveScoring, LeavesTheMarksAsPrepared) {
    // A mark left behind would count a pixel as drawn for every later curve. The
    // curves run off every edge, so that chords are cut short at the border.
    for (const std::int32_t width : {3, 6, 9, 16, 33}) {
        const std::int32_t height = 7;
        const std::vector<PackedColor> target = noisePicture(width, height, 5);
        std::vector<PackedColor> committed = noisePicture(width, height, 6);
        DistanceCache cache;
        CurveScratch scratch;
        CurveScratch prepared;
        ASSERT_TRUE(prepareDistanceCache(cache, target.data(), committed.data(), width, height));
        ASSERT_TRUE(prepareCurveScratch(scratch, width, height));
        ASSERT_TRUE(prepareCurveScratch(prepared, width, height));
        Generator generator{static_cast<std::uint32_t>(width)};
        for (int round = 0; round < 400; ++round) {
            const Curve curve = wanderingCurve(generator, width, height, 2 * width);
            curveDistanceChange(cache, curve, scratch);
            ASSERT_EQ(scratch.marks, prepared.marks) << width << " wide, round " << round;
            if (round % 5 == 0) {
                commitCurve(cache, committed.data(), curve, scratch);
                ASSERT_EQ(scratch.marks, prepared.marks) << width << " wide, round " << round;
            }
        }
    }
}

}  // namespace

namespace {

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

struct VectorForm {
    const char* name;
    bool available;
    std::int64_t (*sum)(const TermChangeInput&);
};

TEST(TermChanges, VectorFormsMatchOneByOne) {
    const VectorForm forms[] = {
        {"eight at once", vectorTermChangesAvailable(), termChangesEightAtOnce},
        {"sixteen at once", wideTermChangesAvailable(), termChangesSixteenAtOnce}};
    if (!forms[0].available && !forms[1].available) {
        GTEST_SKIP() << "no vector instructions for this on this processor";
    }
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
        // sums alone, and with the new terms written back.
        for (std::size_t count = 0; count <= blocks.size(); count += 1 + count / 8) {
            TermChangeInput input{blocks.data(), count,  committed.data(), marks.data(),
                                  cached.data(), stride, 0x00FF8040u};
            std::vector<std::int32_t> gathered(gatheredLanes(count));
            input.gathered = gathered.data();
            const std::int64_t expected = termChangesOneByOne(input);
            std::vector<CachedPixel> expectedUpdate = cached;
            input.updated = expectedUpdate.data();
            ASSERT_EQ(termChangesOneByOne(input), expected);
            for (const VectorForm& form : forms) {
                if (!form.available) {
                    continue;
                }
                input.updated = nullptr;
                ASSERT_EQ(form.sum(input), expected)
                    << form.name << ", " << width << " wide in rows of " << stride << ", " << count
                    << " blocks";
                for (const std::int64_t limit : limitsAround(expected)) {
                    input.limit = limit;
                    ASSERT_TRUE(heedsLimit(form.sum(input), expected, limit))
                        << form.name << ", " << width << " wide in rows of " << stride << ", "
                        << count << " blocks, limit " << limit;
                }
                input.limit = std::numeric_limits<std::int64_t>::max();
                std::vector<CachedPixel> update = cached;
                input.updated = update.data();
                ASSERT_EQ(form.sum(input), expected)
                    << form.name << " writing, " << width << " wide in rows of " << stride << ", "
                    << count << " blocks";
                ASSERT_EQ(update, expectedUpdate)
                    << form.name << ", " << width << " wide in rows of " << stride << ", " << count
                    << " blocks";
            }
        }
    }
}

}  // namespace

namespace {

struct PixelTermsForm {
    const char* name;
    bool available;
    int lanes;
    void (*terms)(const std::int32_t*, const std::int32_t*, const std::int32_t*, std::int32_t*);
};

TEST(TermChanges, VectorPixelTermsMatchPixelTermForEveryDifference) {
    const PixelTermsForm forms[] = {
        {"eight at once", vectorTermChangesAvailable(), 8, pixelTermsEightAtOnce},
        {"sixteen at once", wideTermChangesAvailable(), 16, pixelTermsSixteenAtOnce}};
    for (const PixelTermsForm& form : forms) {
        if (!form.available) {
            continue;
        }
        // Every difference of channel means, so that every case in which the vector
        // form must defer to double precision is met.
        std::int32_t dR[16];
        std::int32_t dG[16];
        std::int32_t dB[16];
        std::int32_t terms[16];
        int lane = 0;
        const auto check = [&] {
            form.terms(dR, dG, dB, terms);
            for (int k = 0; k < lane; ++k) {
                ASSERT_EQ(terms[k], pixelTerm(dR[k], dG[k], dB[k]))
                    << form.name << ": " << dR[k] << ", " << dG[k] << ", " << dB[k];
            }
            lane = 0;
        };
        for (std::int32_t r = -255; r <= 255; ++r) {
            for (std::int32_t g = -255; g <= 255; ++g) {
                for (std::int32_t b = -255; b <= 255; ++b) {
                    dR[lane] = r;
                    dG[lane] = g;
                    dB[lane] = b;
                    if (++lane == form.lanes) {
                        check();
                    }
                }
            }
        }
        check();
    }
}

}  // namespace

}  // namespace strandel
