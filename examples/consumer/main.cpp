// Runs a few iterations of the engine on a small generated picture and prints
// how far each one got, then the curves it kept.
#include <strandel/strandel.h>

#include <cstdio>
#include <vector>

int main() {
    constexpr std::int32_t kWidth = 48;
    constexpr std::int32_t kHeight = 32;
    std::vector<strandel::PackedColor> target(kWidth * kHeight);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            target[y * kWidth + x] = x < y ? 0x00FF8040u : 0x00204080u;
        }
    }
    strandel::SearchOptions options;
    options.target = target.data();
    options.width = kWidth;
    options.height = kHeight;
    options.seed = 7;
    options.threadCount = 2;
    const strandel::StartedSearch started = strandel::startSearch(options);
    if (started.search == nullptr) {
        std::fprintf(stderr, "the search could not start\n");
        return 1;
    }
    for (int k = 0; k < 20; ++k) {
        const strandel::IterationResult result = strandel::runIteration(*started.search);
        std::printf("iteration %lld: distance %.0f\n", static_cast<long long>(result.iteration),
                    result.distance);
    }
    std::printf("%zu curves kept\n", strandel::acceptedCurveCount(*started.search));
    strandel::stopSearch(started.search);
    return 0;
}
