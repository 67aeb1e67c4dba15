// Prints how close each search mode gets to a target over processor time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/picture_quality.h"
#include "files/bitmap.h"
#include "search/average_color.h"
#include "search/fit_candidates.h"
#include "search/search_context.h"
#include "search/strandel.h"

namespace {

double cpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

struct Sample {
    double seconds;
    long iterations;
    double psnr;
    double ssim;
};

struct FitRun {
    std::vector<PackedColor> picture;
    FitCache cache;
    FitScratch scratch[kWorkerCount];
    Generator generators[kWorkerCount];
    std::vector<std::int64_t> runningSums;
    FitCandidate found[kWorkerCount];
};

void startFit(FitRun& run, const Image& target, std::uint32_t seed) {
    run.picture.assign(static_cast<std::size_t>(target.width) * target.height,
                       averageColor(target.pixels, target.width, target.height));
    prepareFitCache(run.cache, target.pixels, run.picture.data(), target.width, target.height);
    for (std::int32_t i = 0; i < kWorkerCount; ++i) {
        prepareFitScratch(run.scratch[i], target.width, target.height);
        run.generators[i] = seedGenerator(i, seed);
    }
}

void iterateFit(FitRun& run) {
    sumTileErrors(run.cache, run.runningSums);
    for (std::int32_t i = 0; i < kWorkerCount; ++i) {
        run.found[i] = findCandidate(run.cache, run.runningSums, run.scratch[i], run.generators[i]);
    }
    std::int32_t best = 0;
    for (std::int32_t i = 1; i < kWorkerCount; ++i) {
        if (run.found[i].change < run.found[best].change) {
            best = i;
        }
    }
    if (run.found[best].change < 0) {
        commitFittedCurve(run.cache, run.picture.data(), run.found[best].curve);
    }
}

template <typename Iterate, typename Picture>
std::vector<Sample> measure(const Image& target, long iterationLimit, double secondsLimit,
                            int checkpoints, Iterate&& iterate, Picture&& picture) {
    std::vector<Sample> samples;
    double spent = 0;
    long iterations = 0;
    for (int k = 1; k <= checkpoints; ++k) {
        const long iterationsUntil = iterationLimit * k / checkpoints;
        const double secondsUntil = secondsLimit * k / checkpoints;
        const double begin = cpuSeconds();
        while (iterations < iterationsUntil && spent + (cpuSeconds() - begin) < secondsUntil) {
            iterate();
            ++iterations;
        }
        spent += cpuSeconds() - begin;
        const PackedColor* pixels = picture();
        samples.push_back(
            {spent, iterations,
             peakSignalToNoise(target.pixels, pixels, target.width, target.height),
             structuralSimilarity(target.pixels, pixels, target.width, target.height)});
    }
    return samples;
}

void writePicture(const std::string& path, const PackedColor* pixels, const Image& target) {
    const std::vector<unsigned char> bytes = encodeBitmap32(pixels, target.width, target.height);
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    }
    if (stream != nullptr) {
        std::fclose(stream);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s <target 24-bit bmp> [seed] [default iterations] [checkpoints] "
                     "[prefix of the final pictures]\n",
                     argv[0]);
        return 2;
    }
    std::FILE* stream = std::fopen(argv[1], "rb");
    const Image target = stream != nullptr ? readBitmap24(stream, INT32_MAX) : Image{};
    if (target.pixels == nullptr) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const auto seed = static_cast<std::uint32_t>(argc > 2 ? std::atol(argv[2]) : 1);
    const long defaultIterations = argc > 3 ? std::atol(argv[3]) : 16384;
    const int checkpoints = argc > 4 ? std::atoi(argv[4]) : 8;
    FitRun* fit = new FitRun;

    SearchOptions options;
    options.target = target.pixels;
    options.width = target.width;
    options.height = target.height;
    options.seed = seed;
    options.threadCount = 1;
    Search* search = startSearch(options).search;
    if (search == nullptr) {
        std::fprintf(stderr, "the search did not start\n");
        return 1;
    }
    const std::vector<Sample> defaults = measure(
        target, defaultIterations, 1e9, checkpoints, [&] { runIteration(*search); },
        [&] { return currentPicture(*search); });
    const double budget = defaults.back().seconds;

    startFit(*fit, target, seed);
    const std::vector<Sample> fits = measure(
        target, 1L << 40, budget, checkpoints, [&] { iterateFit(*fit); },
        [&] { return static_cast<const PackedColor*>(fit->picture.data()); });

    std::printf("%-8s %9s %10s %8s %7s\n", "mode", "cpu s", "iterations", "PSNR dB", "SSIM");
    for (int k = 0; k < checkpoints; ++k) {
        for (const auto& [name, samples] : {std::pair{"default", &defaults}, {"fit", &fits}}) {
            const Sample& s = (*samples)[k];
            std::printf("%-8s %9.2f %10ld %8.2f %7.4f\n", name, s.seconds, s.iterations, s.psnr,
                        s.ssim);
        }
    }
    if (argc > 5) {
        writePicture(std::string(argv[5]) + "-default.bmp", currentPicture(*search), target);
        writePicture(std::string(argv[5]) + "-fit.bmp", fit->picture.data(), target);
    }
    return 0;
}
