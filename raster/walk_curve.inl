#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace curve_detail {

struct Point {
    std::int32_t x;
    std::int32_t y;
};

}  // namespace curve_detail

// Where a pixel lies on its chord: whether the chord steps along x (one pixel per
// column) or along y (one per row, its neighbours in the next rows at most one
// column apart), and whether the pixel is the chord's first or last step.
struct ChordStep {
    bool alongX;
    bool first;
    bool last;
};

namespace curve_detail {

// Weighted sums divide with truncation toward zero, as C++ integer division does.
[[gnu::always_inline]] inline Point samplePoint(const Curve& curve, std::int32_t i) {
    const std::int32_t a = kCurveSteps - i;
    const std::int32_t w0 = a * a;
    const std::int32_t w1 = 2 * a * i;
    const std::int32_t w2 = i * i;
    return {(w0 * curve.startX + w1 * curve.ctrlX + w2 * curve.endX) / 256,
            (w0 * curve.startY + w1 * curve.ctrlY + w2 * curve.endY) / 256};
}

// The offset (s * d + h) / n on the shorter axis for s = 0, 1, ..., n, divided with
// truncation toward zero, kept as a floored quotient and remainder that each step
// advances by d (|d| <= n, so by at most one whole unit).
struct ChordOffset {
    std::int32_t quotient;
    std::int32_t remainder;  // from 0 to n - 1
    std::int32_t d;
    std::int32_t n;

    // Truncation differs from flooring only below zero, where a remainder rounds up.
    [[gnu::always_inline]] std::int32_t value() const {
        return quotient + (quotient < 0 && remainder != 0 ? 1 : 0);
    }

    [[gnu::always_inline]] void advance() {
        remainder += d;
        if (remainder >= n) {
            remainder -= n;
            ++quotient;
        } else if (remainder < 0) {
            remainder += n;
            --quotient;
        }
    }
};

// Chords up to this long keep the numerators of their offsets, s * d + n / 2 for
// s up to n + 1 and |d| <= n, between -2^31 and 2^31.
constexpr std::int32_t kLongestQuickChord = 46340;

// Division by n, for numerators from 0 to 2^31 - 1, as a multiplication and a
// shift: with 2^(l-1) < n <= 2^l and m = floor(2^(31+l) / n) + 1, floor(a / n) is
// (a * m) >> (31 + l), and a * m fits in 64 bits.
struct Reciprocal {
    std::uint64_t multiplier;
    int shift;
};

inline Reciprocal reciprocalOf(std::int32_t n) {
    const int l = std::bit_width(static_cast<std::uint32_t>(n - 1));
    return {(std::uint64_t{1} << (31 + l)) / static_cast<std::uint64_t>(n) + 1, 31 + l};
}

// numerator / n, truncated toward zero as C++ division does.
[[gnu::always_inline]] inline std::int32_t truncatedQuotient(std::int32_t numerator,
                                                             Reciprocal reciprocal) {
    const std::int32_t sign = numerator >> 31;  // all ones below zero
    const std::uint64_t magnitude = static_cast<std::uint32_t>((numerator ^ sign) - sign);
    const auto quotient =
        static_cast<std::int32_t>((magnitude * reciprocal.multiplier) >> reciprocal.shift);
    return (quotient ^ sign) - sign;
}

// Steps along the longer axis from the end with the smaller coordinate on it, so
// the pixels do not depend on the chord's direction. A visitor that takes a
// ChordStep too learns how the pixel lies on its chord.
template <typename Visit>
[[gnu::always_inline]] inline void walkChord(Point p, Point q, Visit& visit) {
    const std::int32_t dx = std::abs(q.x - p.x);
    const std::int32_t dy = std::abs(q.y - p.y);
    if (dx == 0 && dy == 0) {
        return;
    }
    const bool alongX = dx > dy;
    const std::int32_t n = alongX ? dx : dy;
    const Point base = alongX ? (p.x < q.x ? p : q) : (p.y < q.y ? p : q);
    const Point other = alongX ? (p.x < q.x ? q : p) : (p.y < q.y ? q : p);
    const std::int32_t d = alongX ? other.y - base.y : other.x - base.x;
    const auto step = [&](std::int32_t s, std::int32_t offset) {
        const std::int32_t x = alongX ? base.x + s : base.x + offset;
        const std::int32_t y = alongX ? base.y + offset : base.y + s;
        if constexpr (std::is_invocable_v<Visit&, std::int32_t, std::int32_t, ChordStep>) {
            visit(x, y, ChordStep{alongX, s == 0, s == n});
        } else {
            visit(x, y);
        }
    };
    if (n <= kLongestQuickChord) {
        // Each step's offset on its own: a running remainder would chain every
        // step to the one before, and its carries follow no pattern a branch
        // predictor could learn.
        const Reciprocal reciprocal = reciprocalOf(n);
        std::int32_t numerator = n / 2;
        for (std::int32_t s = 0; s <= n; ++s) {
            step(s, truncatedQuotient(numerator, reciprocal));
            numerator += d;
        }
        return;
    }
    // h = n / 2 lies in [0, n), so it is the remainder of the first step.
    ChordOffset offset{0, n / 2, d, n};
    for (std::int32_t s = 0; s <= n; ++s) {
        step(s, offset.value());
        offset.advance();
    }
}

}  // namespace curve_detail

template <typename Visit>
[[gnu::always_inline]] inline void walkCurve(const Curve& curve, Visit&& visit) {
    curve_detail::Point previous = curve_detail::samplePoint(curve, 0);
    for (std::int32_t i = 1; i <= kCurveSteps; ++i) {
        const curve_detail::Point next = curve_detail::samplePoint(curve, i);
        curve_detail::walkChord(previous, next, visit);
        previous = next;
    }
}
