#pragma once

#include <cmath>
#include <cstdint>

namespace strandel {

// a * b + c rounded once, as the distance metric needs it to the last bit. Always
// inlined, so that code compiled for processors with the instruction uses it.
#if defined(__MINGW32__) || defined(__wasm__)

// mingw-w64's C library rounds its fma twice and is off in the last bit for some
// operands, and WebAssembly has no fma instruction and computes it slowly in
// integers; so the sum is emulated exactly: an error-free product and sum, then a
// final rounding that cannot round twice because the low part is rounded to odd.
// Exact for finite operands whose magnitudes lie between 2^-400 and 2^400, or are
// zero; the metric's are small whole numbers and constants below 1.
// (__builtin_bit_cast: the WebAssembly toolchain's library has no std::bit_cast.)
namespace fused_multiply_add_detail {

// high + low == a * b exactly (Dekker's product).
inline void exactProduct(double a, double b, double& high, double& low) {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double aScaled = a * kSplitter;
    const double bScaled = b * kSplitter;
    const double aHigh = aScaled - (aScaled - a);
    const double aLow = a - aHigh;
    const double bHigh = bScaled - (bScaled - b);
    const double bLow = b - bHigh;
    high = a * b;
    low = ((aHigh * bHigh - high) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
}

// sum + error == a + b exactly (Knuth's two-sum).
inline void exactSum(double a, double b, double& sum, double& error) {
    sum = a + b;
    const double bPart = sum - a;
    const double aPart = sum - bPart;
    error = (a - aPart) + (b - bPart);
}

// a + b rounded to the neighbour whose last bit is odd whenever it is inexact.
inline double sumRoundedToOdd(double a, double b) {
    double sum;
    double error;
    exactSum(a, b, sum, error);
    auto bits = __builtin_bit_cast(std::uint64_t, sum);
    if (error != 0.0 && (bits & 1) == 0) {
        const bool exactIsFurtherFromZero = (error > 0.0) == (sum > 0.0);
        bits = exactIsFurtherFromZero ? bits + 1 : bits - 1;
    }
    return __builtin_bit_cast(double, bits);
}

}  // namespace fused_multiply_add_detail

[[gnu::always_inline]] inline double fusedMultiplyAdd(double a, double b, double c) {
    using namespace fused_multiply_add_detail;
    double productHigh;
    double productLow;
    exactProduct(a, b, productHigh, productLow);
    double sumHigh;
    double sumLow;
    exactSum(c, productHigh, sumHigh, sumLow);
    return sumHigh + sumRoundedToOdd(sumLow, productLow);
}

#else

[[gnu::always_inline]] inline double fusedMultiplyAdd(double a, double b, double c) {
    return std::fma(a, b, c);
}

#endif

}  // namespace strandel
