// The engine's WebAssembly forms against its reference forms, compiled exactly as
// the page's engine is and run by Node.js (the unit tests run on the build
// machine's processor, where these forms are not compiled). Prints each mismatch
// and exits with status 1 if there was one.

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "raster/canvas_distance.h"
#include "raster/term_changes.h"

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

// Noise pictures with random marks, every block of the interior rows, every
// count of blocks; widths that are and are not a multiple of the block width.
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
            // Other mark bits must not count as drawn.
            marks[i] = static_cast<std::uint8_t>(random());
            cached[i].term = static_cast<std::int32_t>(random() % 300000);
        }
        std::vector<CentreBlock> blocks;
        for (std::int32_t y = 1; y < height - 1; ++y) {
            for (std::int32_t x = 0; x < width; x += kBlockWidth) {
                blocks.push_back({y * width + x, x});
            }
        }
        for (std::size_t count = 0; count <= blocks.size(); ++count) {
            const TermChangeInput input{blocks.data(), count,         committed.data(),
                                        marks.data(),  cached.data(), width,
                                        width,         0x00FF8040u};
            if (termChangesEightAtOnce(input) != termChangesOneByOne(input)) {
                fail("termChangesEightAtOnce (width, blocks, -)", width,
                     static_cast<std::int32_t>(count), 0);
            }
        }
    }
}

}  // namespace

int main() {
    if (!vectorTermChangesAvailable()) {
        std::puts("no vector form in this build");
        return 1;
    }
    checkPixelTerms();
    checkTermChanges();
    std::printf("%d mismatches\n", failures);
    return failures == 0 ? 0 : 1;
}
