#pragma once

#include <cstdint>

#include "strandel/pixels.h"

namespace strandel {

// The linear congruential generator that fixes the distribution of the search's
// curves: one state per worker, never shared.
struct Generator {
    std::uint32_t state;
};

// The worker's index plus the clock's low 32 bits, wrapping.
constexpr Generator seedGenerator(std::int32_t index, std::uint32_t clockSeconds) {
    return {static_cast<std::uint32_t>(index) + clockSeconds};
}

constexpr std::uint32_t kDrawMultiplier = 214013u;
constexpr std::uint32_t kDrawIncrement = 2531011u;

// A draw from 0 to 32767: bits 16 to 30 of the next state.
constexpr std::int32_t nextDraw(Generator& generator) {
    generator.state = generator.state * kDrawMultiplier + kDrawIncrement;
    return static_cast<std::int32_t>((generator.state >> 16) & 0x7FFF);
}

// Nine draws: blue, green, red, then start, end and control point, each
// coordinate reduced modulo the picture's size.
Curve randomCurve(Generator& generator, std::int32_t width, std::int32_t height);
constexpr std::uint32_t kDrawsPerCurve = 9;

// The generator `curves` curves later. A draw maps the state x to a x + c, and
// the map applied twice is a^2 x + (a + 1) c, so the draws of many curves take a
// few multiplications.
constexpr Generator skipCurves(Generator generator, std::int32_t curves) {
    std::uint32_t multiplier = 1;
    std::uint32_t increment = 0;
    std::uint32_t stepMultiplier = kDrawMultiplier;  // the map applied 2^k times
    std::uint32_t stepIncrement = kDrawIncrement;
    for (std::uint32_t draws = kDrawsPerCurve * static_cast<std::uint32_t>(curves); draws != 0;
         draws >>= 1) {
        if ((draws & 1) != 0) {
            multiplier *= stepMultiplier;
            increment = increment * stepMultiplier + stepIncrement;
        }
        stepIncrement *= stepMultiplier + 1;
        stepMultiplier *= stepMultiplier;
    }
    return {generator.state * multiplier + increment};
}

}  // namespace strandel
