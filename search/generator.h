#pragma once

#include <cstdint>

#include "raster/pixels.h"

// The linear congruential generator that fixes the distribution of the search's
// curves: one state per worker, never shared.
struct Generator {
    std::uint32_t state;
};

// The worker's index plus the clock's low 32 bits, wrapping.
constexpr Generator seedGenerator(std::int32_t index, std::uint32_t clockSeconds) {
    return {static_cast<std::uint32_t>(index) + clockSeconds};
}

// A draw from 0 to 32767: bits 16 to 30 of the next state.
constexpr std::int32_t nextDraw(Generator& generator) {
    generator.state = generator.state * 214013u + 2531011u;
    return static_cast<std::int32_t>((generator.state >> 16) & 0x7FFF);
}

// Nine draws: blue, green, red, then start, end and control point, each
// coordinate reduced modulo the picture's size.
Curve randomCurve(Generator& generator, std::int32_t width, std::int32_t height);
