#pragma once

#include <cstdint>
#include <cstdlib>

namespace strandel {

namespace curve_detail {

struct Point {
    std::int32_t x;
    std::int32_t y;
};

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
// truncation toward zero, h = n / 2 and |d| <= n. Below zero truncation rounds up,
// so the offset is sign(d) * floor(max(s * |d| + (d < 0 ? -h : h), 0) / n): one
// running remainder in either case, carried once it reaches n.
struct ChordOffset {
    std::int32_t value = 0;
    std::int32_t remainder = 0;
    std::int32_t step = 0;  // |d|
    std::int32_t sign = 1;  // of d, 1 for zero
    std::int32_t n = 0;

    ChordOffset() = default;
    ChordOffset(std::int32_t d, std::int32_t n)
        : value(0),
          remainder(d < 0 ? -(n / 2) : n / 2),
          step(std::abs(d)),
          sign(d < 0 ? -1 : 1),
          n(n) {}

    // Without branches: whether a step carries follows the chord's slope in no
    // pattern a branch predictor could learn. Returns all ones where the offset
    // moved, else zero. Every step of a walk waits for the last step's remainder,
    // so it is chosen with a conditional move, not computed through a mask:
    // three operations in a row instead of six.
    [[gnu::always_inline]] std::int32_t advance() {
        remainder += step;
        const std::int32_t over = remainder - n;
        const bool carried = over >= 0;
        remainder = carried ? over : remainder;
        const std::int32_t carry = -static_cast<std::int32_t>(carried);
        value += sign & carry;
        return carry;
    }
};

}  // namespace curve_detail

// A chord ready to walk: n + 1 steps from `base` along the longer axis, x if
// `alongX`, with `offset` on the other.
struct ChordWalk {
    curve_detail::Point base;
    std::int32_t n;
    bool alongX;
    curve_detail::ChordOffset offset;
};

namespace curve_detail {

// Steps along the longer axis from the end with the smaller coordinate on it, so
// the pixels do not depend on the chord's direction. False for a chord of no
// length, which has no steps.
[[gnu::always_inline]] inline bool prepareChord(Point p, Point q, ChordWalk& chord) {
    const std::int32_t dx = std::abs(q.x - p.x);
    const std::int32_t dy = std::abs(q.y - p.y);
    if (dx == 0 && dy == 0) {
        return false;
    }
    const bool alongX = dx > dy;
    const std::int32_t n = alongX ? dx : dy;
    const Point base = alongX ? (p.x < q.x ? p : q) : (p.y < q.y ? p : q);
    const Point other = alongX ? (p.x < q.x ? q : p) : (p.y < q.y ? q : p);
    const std::int32_t d = alongX ? other.y - base.y : other.x - base.x;
    chord = {base, n, alongX, ChordOffset(d, n)};
    return true;
}

// Each direction in its own loop: most steps then cost a few instructions
// besides the visit.
template <typename Visit>
[[gnu::always_inline]] inline void walkSteps(ChordWalk chord, Visit& visit) {
    if (chord.alongX) {
        for (std::int32_t x = chord.base.x; x <= chord.base.x + chord.n; ++x) {
            visit(x, chord.base.y + chord.offset.value);
            chord.offset.advance();
        }
    } else {
        for (std::int32_t y = chord.base.y; y <= chord.base.y + chord.n; ++y) {
            visit(chord.base.x + chord.offset.value, y);
            chord.offset.advance();
        }
    }
}

template <typename Visit>
[[gnu::always_inline]] inline void walkChord(Point p, Point q, Visit& visit) {
    ChordWalk chord;
    if (prepareChord(p, q, chord)) {
        walkSteps(chord, visit);
    }
}

}  // namespace curve_detail

template <typename VisitChord>
[[gnu::always_inline]] inline void forEachChord(const Curve& curve, VisitChord&& visitChord) {
    curve_detail::Point previous = curve_detail::samplePoint(curve, 0);
    for (std::int32_t i = 1; i <= kCurveSteps; ++i) {
        const curve_detail::Point next = curve_detail::samplePoint(curve, i);
        ChordWalk chord;
        if (curve_detail::prepareChord(previous, next, chord)) {
            visitChord(chord);
        }
        previous = next;
    }
}

namespace curve_detail {

[[gnu::always_inline]] inline bool insidePicture(std::int32_t x, std::int32_t y, std::int32_t width,
                                                 std::int32_t height) {
    return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(width) &&
           static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(height);
}

// The far end of a chord: where its last step lies, or beyond it on the shorter
// axis. An offset below zero rounds toward zero, so the walk may stop a pixel
// short of it; a chord cut by clipChordToPicture keeps its whole offset. A
// chord's pixels lie between its base and this point on both axes.
[[gnu::always_inline]] inline Point farEnd(const ChordWalk& chord) {
    const std::int32_t d = chord.offset.sign * chord.offset.step;
    return {chord.base.x + (chord.alongX ? chord.n : d),
            chord.base.y + (chord.alongX ? d : chord.n)};
}

[[gnu::always_inline]] inline bool chordInsidePicture(const ChordWalk& chord, std::int32_t width,
                                                      std::int32_t height) {
    const Point end = farEnd(chord);
    return insidePicture(chord.base.x, chord.base.y, width, height) &&
           insidePicture(end.x, end.y, width, height);
}

}  // namespace curve_detail

[[gnu::always_inline]] inline bool clipChordToPicture(ChordWalk& chord, std::int32_t width,
                                                      std::int32_t height) {
    if (curve_detail::chordInsidePicture(chord, width, height)) {
        return true;
    }
    // Few chords leave the picture: theirs are found by walking them.
    std::int32_t step = 0;
    std::int32_t first = -1;
    std::int32_t last = -1;
    auto findInside = [&](std::int32_t x, std::int32_t y) {
        if (curve_detail::insidePicture(x, y, width, height)) {
            first = first < 0 ? step : first;
            last = step;
        }
        ++step;
    };
    curve_detail::walkSteps(chord, findInside);
    if (first < 0) {
        return false;
    }
    for (std::int32_t s = 0; s < first; ++s) {
        chord.offset.advance();
    }
    const std::int32_t offset = chord.offset.value;
    chord.base = chord.alongX ? curve_detail::Point{chord.base.x + first, chord.base.y + offset}
                              : curve_detail::Point{chord.base.x + offset, chord.base.y + first};
    chord.offset.value = 0;
    chord.n = last - first;
    return true;
}

template <typename Visit>
[[gnu::always_inline]] inline void walkCurveInPicture(const Curve& curve, std::int32_t width,
                                                      std::int32_t height, Visit&& visit) {
    forEachChord(curve, [&](ChordWalk chord) {
        if (clipChordToPicture(chord, width, height)) {
            curve_detail::walkSteps(chord, visit);
        }
    });
}

template <typename Visit>
[[gnu::always_inline]] inline void walkCurve(const Curve& curve, Visit&& visit) {
    forEachChord(curve,
                 [&visit](const ChordWalk& chord) { curve_detail::walkSteps(chord, visit); });
}

}  // namespace strandel
