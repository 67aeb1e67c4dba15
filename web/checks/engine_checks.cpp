// The engine's WebAssembly forms against its reference forms, compiled exactly as
// the page's engine is and run by Node.js (the unit tests run on the build
// machine's processor, where these forms are not compiled). Prints each mismatch
// and exits with status 1 if there was one.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "raster/canvas_distance.h"
#include "raster/stencil_means.h"
#include "raster/term_changes.h"

namespace strandel {

namespace {

int failures = 0;

void fail(const char* what, std::int32_t a, std::int32_t b, std::int32_t c) {
    if (failures++ < 10) {
        std::printf("%s differs at %d, %d, %d\n", what, a, b, c);
    }
}

// Every difference of channel means, so that every whole quotient that the fast
// forms leave to pixelTerm is met.
void checkPixelTerms() {
    std::int32_t dR[8];
    std::int32_t dG[8];
    std::int32_t dB[8];
    std::int32_t terms[8];
    int lane = 0;
    for (std::int32_t r = -255; r <= 255; ++r) {
        for (std::int32_t g = -255; g <= 255; ++g) {
            for (std::int32_t b = -255; b <= 255; ++b) {
                const std::int32_t expected = pixelTerm(r, g, b);
                if (pixelTermInWholeNumbers(r, g, b) != expected) {
                    fail("pixelTermInWholeNumbers", r, g, b);
                }
                dR[lane] = r;
                dG[lane] = g;
                dB[lane] = b;
                if (++lane < 8) {
                    continue;
                }
                pixelTermsEightAtOnce(dR, dG, dB, terms);
                for (int k = 0; k < 8; ++k) {
                    if (terms[k] != pixelTerm(dR[k], dG[k], dB[k])) {
                        fail("pixelTermsEightAtOnce", dR[k], dG[k], dB[k]);
                    }
                }
                lane = 0;
            }
        }
    }
}

// Noise pictures with random marks and their committed terms, blocks starting at
// every column of the interior rows, every count of blocks; widths that are and
// are not a multiple of the block width.
void checkTermChanges() {
    std::mt19937 random(7);
    for (const std::int32_t width : {37, 16, 3}) {
        const std::int32_t height = 23;
        const std::size_t pixelCount = static_cast<std::size_t>(width) * height;
        std::vector<PackedColor> committed(pixelCount + kScoringSlack, 0x00FFFFFFu);
        std::vector<CachedPixel> cached(pixelCount + kScoringSlack, CachedPixel{0, 0});
        std::vector<std::uint8_t> marks(pixelCount + kScoringSlack, 0);
        for (std::size_t i = 0; i < pixelCount; ++i) {
            committed[i] = random() & 0x00FFFFFFu;
            cached[i].targetMeans = random() & 0x00FFFFFFu;
            // One pixel in eight drawn, so that some centres no drawn pixel reaches;
            // other mark bits must not count as drawn.
            const auto bits = static_cast<std::uint8_t>(random() & 0x7F);
            marks[i] = random() % 8 == 0 ? (bits | kDrawnMark) : bits;
        }
        // The committed terms, which centres that no drawn pixel reaches keep.
        for (std::int32_t y = 1; y < height - 1; ++y) {
            for (std::int32_t x = 1; x < width - 1; ++x) {
                const std::int32_t i = y * width + x;
                const ChannelMeans means =
                    stencilMeans(i, width, [&](std::int32_t j) { return committed[j]; });
                cached[i].term = termOfMeans(means, unpackMeans(cached[i].targetMeans));
            }
        }
        // A block at every column of the interior rows, each listing a random
        // choice of its interior centres, none and all among them.
        std::vector<CentreBlock> blocks;
        for (std::int32_t y = 1; y < height - 1; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                std::uint32_t lanes = 0;
                for (std::int32_t lane = 0; lane < kBlockWidth; ++lane) {
                    const bool interior = x + lane >= 1 && x + lane <= width - 2;
                    if (interior && random() % 4 != 0) {
                        lanes |= 1u << (8 * lane);
                    }
                }
                blocks.push_back({y * width + x, lanes});
            }
        }
        // Every count of blocks; the sums alone, with limits around them, and with
        // the new terms written back.
        for (std::size_t count = 0; count <= blocks.size(); ++count) {
            std::vector<std::int32_t> gathered(gatheredLanes(count));
            TermChangeInput input{blocks.data(), count, committed.data(), marks.data(),
                                  cached.data(), width, 0x00FF8040u};
            input.gathered = gathered.data();
            const std::int64_t expected = termChangesOneByOne(input);
            if (termChangesEightAtOnce(input) != expected) {
                fail("termChangesEightAtOnce (width, blocks, -)", width,
                     static_cast<std::int32_t>(count), 0);
            }
            for (const std::int64_t limit :
                 {expected - 1, expected, expected + 1, std::int64_t{0}}) {
                input.limit = limit;
                const std::int64_t got = termChangesEightAtOnce(input);
                if (expected < limit ? got != expected : got < limit) {
                    fail("termChangesEightAtOnce (width, blocks, limit)", width,
                         static_cast<std::int32_t>(count), static_cast<std::int32_t>(limit));
                }
            }
            input.limit = std::numeric_limits<std::int64_t>::max();
            std::vector<CachedPixel> expectedUpdate = cached;
            std::vector<CachedPixel> update = cached;
            input.updated = expectedUpdate.data();
            termChangesOneByOne(input);
            input.updated = update.data();
            if (termChangesEightAtOnce(input) != expected || update != expectedUpdate) {
                fail("termChangesEightAtOnce writing (width, blocks, -)", width,
                     static_cast<std::int32_t>(count), 0);
            }
        }
    }
}

// Every sum of a channel over a stencil, 0 to 5 * 255, which the vector forms
// divide by five with a multiply: one centre of a three by three picture, its
// right neighbour drawn.
void checkEveryStencilSum() {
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
        if (termChangesEightAtOnce(input) != termChangesOneByOne(input)) {
            fail("termChangesEightAtOnce (stencil sum)", sum, 0, 0);
        }
    }
}

}  // namespace

}  // namespace strandel

int main() {
    using namespace strandel;
    if (!vectorTermChangesAvailable()) {
        std::puts("no vector form in this build");
        return 1;
    }
    checkPixelTerms();
    checkTermChanges();
    checkEveryStencilSum();
    std::printf("%d mismatches\n", failures);
    return failures == 0 ? 0 : 1;
}
