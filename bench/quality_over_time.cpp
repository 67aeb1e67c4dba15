// Prints how close the default search and the fitting search come to a target
// over processor time, on the same picture and seed: the default search runs a
// given number of iterations in steps, and after each step the fitting search
// runs until it has used as much processor time. Both run their workers on the
// calling thread, so the processor time is the search's own work. Optionally
// writes both final pictures as 32-bit BMP files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/picture_quality.h"
#include "files/bitmap.h"
#include "strandel/strandel.h"

namespace strandel {

namespace {

double processorSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

struct Run {
    Search search;
    double seconds = 0;
    long iterations = 0;
};

Run startRun(ImageView target, std::uint32_t seed, SearchMethod method) {
    StartedSearch started = startSearch(target, {.seed = seed, .threadCount = 1, .method = method});
    if (!started.search) {
        std::fprintf(stderr, "the search did not start\n");
        std::exit(1);
    }
    return {std::move(started.search)};
}

// Iterates until `iterations` are done or `seconds` of processor time are used.
void runUntil(Run& run, long iterations, double seconds) {
    const double begin = processorSeconds();
    const double before = run.seconds;
    while (run.iterations < iterations && run.seconds < seconds) {
        run.search.runIteration();
        ++run.iterations;
        run.seconds = before + (processorSeconds() - begin);
    }
}

void printSample(const char* mode, const Run& run, ImageView target) {
    const PackedColor* picture = run.search.picture().pixels;
    std::printf("%-8s %8.2f %10ld %8zu %8.2f %7.4f\n", mode, run.seconds, run.iterations,
                run.search.acceptedCurves().size(),
                peakSignalToNoise(target.pixels, picture, target.width, target.height),
                structuralSimilarity(target.pixels, picture, target.width, target.height));
    std::fflush(stdout);
}

void writePicture(const std::string& path, const Run& run, ImageView target) {
    const std::vector<unsigned char> bytes =
        encodeBitmap32(run.search.picture().pixels, target.width, target.height);
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    }
    if (stream != nullptr) {
        std::fclose(stream);
    }
}

}  // namespace

}  // namespace strandel

int main(int argc, char** argv) {
    using namespace strandel;
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s <target 24-bit bmp> [seed, 1] [default iterations, 16384] "
                     "[steps, 8] [path prefix for the final pictures]\n",
                     argv[0]);
        return 2;
    }
    std::FILE* stream = std::fopen(argv[1], "rb");
    const Image target = stream != nullptr ? readBitmap24(stream, {INT32_MAX, INT32_MAX}) : Image{};
    if (target.pixels.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const auto seed = static_cast<std::uint32_t>(argc > 2 ? std::atoll(argv[2]) : 1);
    const long iterations = argc > 3 ? std::atol(argv[3]) : 16384;
    const int steps = argc > 4 ? std::max(std::atoi(argv[4]), 1) : 8;

    Run standard = startRun(target, seed, SearchMethod::incremental);
    Run fit = startRun(target, seed, SearchMethod::fit);
    std::printf("%-8s %8s %10s %8s %8s %7s\n", "mode", "cpu s", "iterations", "curves", "PSNR dB",
                "SSIM");
    for (int k = 1; k <= steps; ++k) {
        runUntil(standard, iterations * k / steps, 1e300);
        printSample("default", standard, target);
        runUntil(fit, 1L << 62, standard.seconds);
        printSample("fit", fit, target);
    }
    if (argc > 5) {
        writePicture(std::string(argv[5]) + "-default.bmp", standard, target);
        writePicture(std::string(argv[5]) + "-fit.bmp", fit, target);
    }
    return 0;
}
