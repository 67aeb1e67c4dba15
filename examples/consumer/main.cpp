// Runs a few iterations of the engine on a small generated picture and prints
// how far each one got, then the curves it kept.
#include <strandel/strandel.h>

#include <cstdio>

int main() {
    strandel::Image target{48, 32, {}};
    // Pixels are appended row by row from the top, x running fastest, so the vector ends with 48 *
    // 32 = 1536 entries. The colours split along the diagonal: (0, 1) gets the first, while (0, 0)
    // and (1, 0) get the second.
    for (std::int32_t y = 0; y < target.height; ++y) {
        for (std::int32_t x = 0; x < target.width; ++x) {
            target.pixels.push_back(x < y ? strandel::packColor(0x40, 0x80, 0xFF)
                                          : strandel::packColor(0x80, 0x40, 0x20));
        }
    }
    strandel::StartedSearch started = strandel::startSearch(target, {.seed = 7, .threadCount = 2});
    // Has to be tested before the search is used; on failure the error code supplies the text.
    if (!started.search) {
        std::fprintf(stderr, "the search could not start: %s\n",
                     strandel::startErrorText(started.error));
        return 1;
    }
    // A reference into `started`, which must therefore stay alive as long as the search is used.
    strandel::Search& search = started.search;
    for (int k = 0; k < 20; ++k) {
        const strandel::IterationResult result = search.runIteration();
        std::printf("iteration %lld: distance %.0f\n", static_cast<long long>(result.iteration),
                    result.distance);
    }
    std::printf("%zu curves kept\n", search.acceptedCurves().size());
    for (const strandel::Curve& curve : search.acceptedCurves()) {
        std::printf("curve from %d,%d to %d,%d in red %d, green %d, blue %d\n", curve.startX,
                    curve.startY, curve.endX, curve.endY, strandel::colorRed(curve.color),
                    strandel::colorGreen(curve.color), strandel::colorBlue(curve.color));
    }
    return 0;
}
