/*
 * Measures how close a picture is to its target in two ways. One turns the summed squared channel
 * differences into decibels; the other compares local brightness, contrast and structure through
 * Gaussian-weighted windows. For the second, both pictures become luma arrays, and the window
 * means of the values, their squares and their products give each window's variances and
 * covariance. Both expect two row-major arrays of the same width and height.
 */
#include "bench/picture_quality.h"

#include <cmath>
#include <limits>
#include <vector>

namespace strandel {

namespace {

// Odd, so that a window has a middle pixel, with offsets running from -5 to 5.
constexpr int kWindow = 11;
constexpr double kSigma = 1.5;

std::vector<double> lumaOf(const PackedColor* pixels, std::size_t count) {
    std::vector<double> luma(count);
    for (std::size_t i = 0; i < count; ++i) {
        luma[i] = 0.299 * colorRed(pixels[i]) + 0.587 * colorGreen(pixels[i]) +
                  0.114 * colorBlue(pixels[i]);
    }
    return luma;
}

// The window's weights along one axis, adding up to 1; the window is their product.
std::vector<double> gaussianWeights() {
    std::vector<double> weights(kWindow);
    double sum = 0;
    for (int k = 0; k < kWindow; ++k) {
        const double offset = k - kWindow / 2;
        weights[k] = std::exp(-offset * offset / (2 * kSigma * kSigma));
        sum += weights[k];
    }
    for (double& weight : weights) {
        // With weights adding up to 1, an area of one brightness has exactly that brightness as
        // its mean, up to rounding.
        weight /= sum;
    }
    return weights;
}

// The weighted means of `values` over every window that fits, row-major.
std::vector<double> windowMeans(const std::vector<double>& values, std::int32_t width,
                                std::int32_t height, const std::vector<double>& weights) {
    // A width of 20 leaves 10 window positions. Both sides must be at least `kWindow`, which
    // structuralSimilarity checks before calling.
    const std::int32_t across = width - kWindow + 1;
    const std::int32_t down = height - kWindow + 1;
    // The first pass averages along rows only and keeps all `height` rows, since the second pass
    // reads `kWindow` of them for each output row. Splitting the window this way costs 22
    // multiplications per mean instead of 121.
    std::vector<double> rows(static_cast<std::size_t>(across) * height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < across; ++x) {
            double sum = 0;
            for (int k = 0; k < kWindow; ++k) {
                sum += weights[k] * values[static_cast<std::size_t>(y) * width + x + k];
            }
            rows[static_cast<std::size_t>(y) * across + x] = sum;
        }
    }
    std::vector<double> means(static_cast<std::size_t>(across) * down);
    for (std::int32_t y = 0; y < down; ++y) {
        for (std::int32_t x = 0; x < across; ++x) {
            double sum = 0;
            for (int k = 0; k < kWindow; ++k) {
                sum += weights[k] * rows[static_cast<std::size_t>(y + k) * across + x];
            }
            means[static_cast<std::size_t>(y) * across + x] = sum;
        }
    }
    return means;
}

}  // namespace

double peakSignalToNoise(const PackedColor* target, const PackedColor* picture, std::int32_t width,
                         std::int32_t height) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    double squares = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int red = colorRed(target[i]) - colorRed(picture[i]);
        const int green = colorGreen(target[i]) - colorGreen(picture[i]);
        const int blue = colorBlue(target[i]) - colorBlue(picture[i]);
        // One pixel adds at most 3 * 255 * 255 = 195075, which fits an int; the running total is a
        // double.
        squares += red * red + green * green + blue * blue;
    }
    // Identical pictures would otherwise divide by zero below.
    if (squares == 0) {
        return std::numeric_limits<double>::infinity();
    }
    // This is 255 squared over the mean squared error of the 3 * `count` levels. If every level is
    // off by 1, the result is 10 * log10(65025), about 48.1 dB.
    return 10 * std::log10(255.0 * 255.0 * 3 * static_cast<double>(count) / squares);
}

double structuralSimilarity(const PackedColor* target, const PackedColor* picture,
                            std::int32_t width, std::int32_t height) {
    if (width < kWindow || height < kWindow) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const std::size_t count = static_cast<std::size_t>(width) * height;
    const std::vector<double> a = lumaOf(target, count);
    const std::vector<double> b = lumaOf(picture, count);
    std::vector<double> aa(count);
    std::vector<double> bb(count);
    std::vector<double> ab(count);
    for (std::size_t i = 0; i < count; ++i) {
        aa[i] = a[i] * a[i];
        bb[i] = b[i] * b[i];
        ab[i] = a[i] * b[i];
    }
    const std::vector<double> weights = gaussianWeights();
    const std::vector<double> meanA = windowMeans(a, width, height, weights);
    const std::vector<double> meanB = windowMeans(b, width, height, weights);
    const std::vector<double> meanAA = windowMeans(aa, width, height, weights);
    const std::vector<double> meanBB = windowMeans(bb, width, height, weights);
    const std::vector<double> meanAB = windowMeans(ab, width, height, weights);
    // These two constants keep the division defined where both windows are black or flat, when the
    // means or variances are zero.
    const double c1 = (0.01 * 255) * (0.01 * 255);
    const double c2 = (0.03 * 255) * (0.03 * 255);
    double sum = 0;
    for (std::size_t i = 0; i < meanA.size(); ++i) {
        // A variance is the mean of the squares less the square of the mean, so the five mean
        // arrays are enough and no window is visited again.
        const double varianceA = meanAA[i] - meanA[i] * meanA[i];
        const double varianceB = meanBB[i] - meanB[i] * meanB[i];
        const double covariance = meanAB[i] - meanA[i] * meanB[i];
        // For equal windows numerator and denominator match, giving 1. For flat windows of 100 and
        // 110 the variance factor cancels, leaving 22006.5 / 22106.5, about 0.995.
        sum += (2 * meanA[i] * meanB[i] + c1) * (2 * covariance + c2) /
               ((meanA[i] * meanA[i] + meanB[i] * meanB[i] + c1) * (varianceA + varianceB + c2));
    }
    return sum / static_cast<double>(meanA.size());
}

}  // namespace strandel
