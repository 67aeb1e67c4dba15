#include "raster/term_changes.h"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

#include <algorithm>
#include <array>

#include "raster/canvas_distance.h"

namespace strandel {

namespace {

// pixelTerm lane by lane, for the rare lanes the vector form cannot decide.
[[gnu::noinline]] v128_t pixelTermsOfFour(v128_t dR, v128_t dG, v128_t dB) {
    alignas(16) std::int32_t r[4];
    alignas(16) std::int32_t g[4];
    alignas(16) std::int32_t b[4];
    wasm_v128_store(r, dR);
    wasm_v128_store(g, dG);
    wasm_v128_store(b, dB);
    return wasm_i32x4_make(pixelTerm(r[0], g[0], b[0]), pixelTerm(r[1], g[1], b[1]),
                           pixelTerm(r[2], g[2], b[2]), pixelTerm(r[3], g[3], b[3]));
}

// The lanes where `quotient`, `numerator` / `divisor` for a whole `numerator`, is a
// whole number other than zero.
[[gnu::always_inline]] inline v128_t wholeNonZero(v128_t quotient, v128_t numerator,
                                                  float divisor) {
    const v128_t nearest = wasm_f32x4_nearest(quotient);
    return wasm_v128_and(
        wasm_f32x4_eq(wasm_f32x4_mul(nearest, wasm_f32x4_splat(divisor)), numerator),
        wasm_f32x4_ne(numerator, wasm_f32x4_splat(0)));
}

// The pixel terms of four differences, exact in every lane of `counted`. 1000 Y,
// 10000 Cb and 10000 Cr are whole numbers below 2^24, which single precision holds.
// pixelTerm misses Y, Cb and Cr by less than 1e-12 and single precision by less
// than 4e-5, while a quotient that is not whole lies at least 1e-4 from every
// whole number: then both truncate alike. A whole, nonzero quotient of Y or Cr,
// where pixelTerm may land just below or above, is left to it; as
// pixelTermInWholeNumbers says, Cb's never needs it.
[[gnu::always_inline]] inline v128_t termsOfFour(v128_t dR, v128_t dG, v128_t dB, v128_t counted) {
    const v128_t r = wasm_f32x4_convert_i32x4(dR);
    const v128_t g = wasm_f32x4_convert_i32x4(dG);
    const v128_t b = wasm_f32x4_convert_i32x4(dB);
    const auto times = [](float factor, v128_t value) {
        return wasm_f32x4_mul(wasm_f32x4_splat(factor), value);
    };
    // Every product and sum is a whole number below 2^24, so exact.
    const v128_t n = wasm_f32x4_add(wasm_f32x4_add(times(299, r), times(587, g)), times(114, b));
    const v128_t m = wasm_f32x4_sub(wasm_f32x4_sub(times(5000, b), times(1684, r)), times(3316, g));
    const v128_t c = wasm_f32x4_sub(wasm_f32x4_sub(times(5000, r), times(4187, g)), times(813, b));
    const v128_t y = times(0.001F, n);
    const v128_t cb = times(0.0001F, m);
    const v128_t cr = times(0.0001F, c);
    const v128_t undecided =
        wasm_v128_and(counted, wasm_v128_or(wholeNonZero(y, n, 1000), wholeNonZero(cr, c, 10000)));
    if (wasm_v128_any_true(undecided)) {
        return pixelTermsOfFour(dR, dG, dB);
    }
    // Truncated, squared and summed in single precision too, as every value on the
    // way is a whole number below 2^24: only the sum is converted, which costs
    // more than a multiply.
    const v128_t yi = wasm_f32x4_trunc(y);
    const v128_t twiceY = wasm_f32x4_add(yi, yi);
    const v128_t cbi = wasm_f32x4_trunc(cb);
    const v128_t cri = wasm_f32x4_trunc(cr);
    return wasm_i32x4_trunc_sat_f32x4(
        wasm_f32x4_add(wasm_f32x4_mul(twiceY, twiceY),
                       wasm_f32x4_add(wasm_f32x4_mul(cbi, cbi), wasm_f32x4_mul(cri, cri))));
}

// A block's marks: bytes 0-7 its row's from the pixel left of its first centre
// on, 8-11 the row above's over its centres, 12-15 the row below's.
v128_t marksOfBlock(const std::uint8_t* marks, std::int32_t start, std::int32_t stride) {
    const v128_t row = wasm_v128_load64_zero(marks + start - 1);
    const v128_t withAbove = wasm_v128_load32_lane(marks + start - stride, row, 2);
    return wasm_v128_load32_lane(marks + start + stride, withAbove, 3);
}

// The four marks from byte `first` of `marks`, one in each lane's top byte, which
// holds the drawn bit as the lane's sign bit.
template <int first>
v128_t marksAtTop(v128_t marks) {
    return wasm_i8x16_shuffle(marks, marks, 0, 0, 0, first, 0, 0, 0, first + 1, 0, 0, 0, first + 2,
                              0, 0, 0, first + 3);
}

// x / 5 for 0 <= x <= 5 * 255 in each 16-bit half, as (x - 2) / 5 rounded to the
// nearest: a multiply by 6554 / 2^15, which errs by less than 0.02 there.
v128_t fifthOfHalves(v128_t sums) {
    return wasm_i16x8_q15mulr_sat(wasm_i16x8_sub(sums, wasm_i16x8_splat(2)),
                                  wasm_i16x8_splat(6554));
}

// Differences of -255 to 255 packed in ten-bit fields: red, green, blue.
v128_t packDifferences(v128_t dR, v128_t dG, v128_t dB) {
    const v128_t field = wasm_i32x4_splat(0x3FF);
    return wasm_v128_or(wasm_v128_and(dR, field),
                        wasm_v128_or(wasm_i32x4_shl(wasm_v128_and(dG, field), 10),
                                     wasm_i32x4_shl(wasm_v128_and(dB, field), 20)));
}

v128_t unpackField(v128_t packed, int shift) {
    return wasm_i32x4_shr(wasm_i32x4_shl(packed, 22 - shift), 22);
}

// For each mask of four lanes, the bytes that bring the lanes it chooses, in
// order, to the lowest lanes.
constexpr std::array<std::array<std::uint8_t, 16>, 16> kChosenLanes = [] {
    std::array<std::array<std::uint8_t, 16>, 16> chosen{};
    for (int mask = 0; mask < 16; ++mask) {
        int next = 0;
        for (int lane = 0; lane < 4; ++lane) {
            if ((mask >> lane & 1) != 0) {
                for (int byte = 0; byte < 4; ++byte) {
                    chosen[mask][4 * next + byte] = static_cast<std::uint8_t>(4 * lane + byte);
                }
                ++next;
            }
        }
    }
    return chosen;
}();

// The lanes of `values` that `mask` chooses, side by side from the lowest lane;
// the lanes above them are left undefined.
v128_t compressLanes(v128_t values, int mask) {
    return wasm_i8x16_swizzle(values, wasm_v128_load(kChosenLanes[mask].data()));
}

// Each lane's bit in the block's listed centres, as all ones where it is set.
v128_t listedCentres(CentreBlock block) {
    const v128_t laneBits = wasm_i32x4_make(1, 1 << 8, 1 << 16, 1 << 24);
    return wasm_i32x4_eq(
        wasm_v128_and(wasm_i32x4_splat(static_cast<std::int32_t>(block.lanes)), laneBits),
        laneBits);
}

// The cached values of a block's four centres: `means` the targets', `terms` the
// committed picture's.
struct CachedOfFour {
    v128_t means;
    v128_t terms;
};

CachedOfFour cachedOfFour(const TermChangeInput& input, CentreBlock block) {
    const v128_t firstTwo = wasm_v128_load(input.cached + block.start);
    const v128_t lastTwo = wasm_v128_load(input.cached + block.start + 2);
    return {wasm_i32x4_shuffle(firstTwo, lastTwo, 0, 2, 4, 6),
            wasm_i32x4_shuffle(firstTwo, lastTwo, 1, 3, 5, 7)};
}

// What the first pass keeps of one block: its centres' differences, packed, their
// committed terms, its listed centres and those of them that a drawn pixel reaches.
struct BlockDifferences {
    v128_t packed;
    v128_t before;
    v128_t listed;
    v128_t counted;
};

BlockDifferences blockDifferences(const TermChangeInput& input, CentreBlock block) {
    const v128_t curveColor = wasm_i32x4_splat(static_cast<std::int32_t>(input.color));
    const std::int32_t stride = input.stride;
    const v128_t marks = marksOfBlock(input.marks, block.start, stride);
    // In `offsets` order: the centres, their left and right neighbours, the pixels
    // above and below them.
    const std::int32_t offsets[5] = {0, -1, 1, -stride, stride};
    const v128_t drawnAtTop[5] = {marksAtTop<1>(marks), marksAtTop<0>(marks), marksAtTop<2>(marks),
                                  marksAtTop<8>(marks), marksAtTop<12>(marks)};
    // Colours are summed whole. Less their green fields' sum, that holds red's sum
    // and blue's in the two halves of each lane, five of 255 being far below 2^16.
    v128_t colors = wasm_i32x4_splat(0);
    v128_t greenFields = colors;
    v128_t drawnAny = colors;
    for (int position = 0; position < 5; ++position) {
        const v128_t drawn = wasm_i32x4_shr(drawnAtTop[position], 31);
        const v128_t color = wasm_v128_bitselect(
            curveColor, wasm_v128_load(input.committed + block.start + offsets[position]), drawn);
        drawnAny = wasm_v128_or(drawnAny, drawn);
        colors = wasm_i32x4_add(colors, color);
        greenFields = wasm_i32x4_add(greenFields, wasm_v128_and(color, wasm_i32x4_splat(0xFF00)));
    }
    const v128_t redBlue = wasm_i32x4_sub(colors, greenFields);
    const v128_t green = wasm_u32x4_shr(greenFields, 8);
    const CachedOfFour cached = cachedOfFour(input, block);
    const v128_t dRedBlue = wasm_i16x8_sub(
        fifthOfHalves(redBlue), wasm_v128_and(cached.means, wasm_i32x4_splat(0x00FF00FF)));
    const v128_t dR = wasm_i32x4_shr(wasm_i32x4_shl(dRedBlue, 16), 16);
    const v128_t dB = wasm_i32x4_shr(dRedBlue, 16);
    const v128_t dG =
        wasm_i32x4_sub(fifthOfHalves(green),
                       wasm_v128_and(wasm_u32x4_shr(cached.means, 8), wasm_i32x4_splat(0xFF)));
    const v128_t listed = listedCentres(block);
    return {packDifferences(dR, dG, dB), cached.terms, listed, wasm_v128_and(listed, drawnAny)};
}

// A sum of 32-bit lanes. Added in those lanes, which hold sixteen terms with
// room to spare, and carried into two 64-bit lanes after every sixteen: widening
// each addition cost more.
struct LaneSum {
    v128_t narrow = wasm_i32x4_splat(0);
    v128_t wide = wasm_i64x2_splat(0);
    int added = 0;

    void add(v128_t values) {
        narrow = wasm_i32x4_add(narrow, values);
        if (++added == 16) {
            carry();
        }
    }
    void carry() {
        wide = wasm_i64x2_add(wide, wasm_i64x2_add(wasm_i64x2_extend_low_i32x4(narrow),
                                                   wasm_i64x2_extend_high_i32x4(narrow)));
        narrow = wasm_i32x4_splat(0);
        added = 0;
    }
    std::int64_t total() {
        carry();
        return wasm_i64x2_extract_lane(wide, 0) + wasm_i64x2_extract_lane(wide, 1);
    }
};

// Adds the terms of the gathered differences from `first` to `end`, four at a
// time, written back where asked.
void addNewTerms(const TermChangeInput& input, std::size_t first, std::size_t end,
                 LaneSum& change) {
    const std::int32_t* const centres = gatheredCentres(input);
    for (std::size_t lane = first; lane < end; lane += 4) {
        const v128_t counted = wasm_i32x4_gt(
            wasm_i32x4_splat(static_cast<std::int32_t>(std::min<std::size_t>(end - lane, 4))),
            wasm_i32x4_make(0, 1, 2, 3));
        const v128_t packed = wasm_v128_load(input.gathered + lane);
        const v128_t after =
            wasm_v128_and(termsOfFour(unpackField(packed, 0), unpackField(packed, 10),
                                      unpackField(packed, 20), counted),
                          counted);
        if (input.updated != nullptr) {
            alignas(16) std::int32_t terms[4];
            wasm_v128_store(terms, after);
            for (std::size_t k = 0; k < 4 && lane + k < end; ++k) {
                input.updated[centres[lane + k]].term = terms[k];
            }
        }
        change.add(after);
    }
}

// Two passes, as on other processors: the first keeps the differences of the
// centres a drawn pixel reaches side by side; the second adds their new terms,
// four at a time. Under a limit, the committed terms of all listed centres leave
// the sum first and the passes take turns along the curve, so that, as new terms
// are never negative, a candidate stops once the sum reaches the limit; otherwise
// the first pass takes off the committed terms of the centres it keeps.
template <bool kUnderLimit>
std::int64_t sumFourAtOnce(const TermChangeInput& input) {
    std::int32_t* const differences = input.gathered;
    std::int32_t* const centres = gatheredCentres(input);  // only when the terms are written
    LaneSum change;
    if (kUnderLimit) {
        for (std::size_t k = 0; k < input.blockCount; ++k) {
            const CentreBlock block = input.blocks[k];
            change.add(wasm_i32x4_neg(
                wasm_v128_and(cachedOfFour(input, block).terms, listedCentres(block))));
        }
    }
    std::size_t kept = 0;
    std::size_t summed = 0;
    for (std::size_t k = 0; k < input.blockCount; ++k) {
        const CentreBlock block = input.blocks[k];
        const BlockDifferences found = blockDifferences(input, block);
        if (kUnderLimit) {
            // Listed centres that no drawn pixel reaches keep their committed term.
            change.add(wasm_v128_andnot(wasm_v128_and(found.before, found.listed), found.counted));
        } else {
            change.add(wasm_i32x4_neg(wasm_v128_and(found.before, found.counted)));
        }
        const int countedLanes = wasm_i32x4_bitmask(found.counted);
        wasm_v128_store(differences + kept, compressLanes(found.packed, countedLanes));
        if (input.updated != nullptr) {
            const v128_t centre =
                wasm_i32x4_add(wasm_i32x4_splat(block.start), wasm_i32x4_make(0, 1, 2, 3));
            wasm_v128_store(centres + kept, compressLanes(centre, countedLanes));
        }
        kept += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(countedLanes)));
        if (kUnderLimit && (k + 1) % kBlocksPerLimitCheck == 0) {
            const std::size_t fours = kept / 4 * 4;
            addNewTerms(input, summed, fours, change);
            summed = fours;
            const std::int64_t sum = change.total();
            if (sum >= input.limit) {
                return sum;
            }
        }
    }
    addNewTerms(input, summed, kept, change);
    return change.total();
}

}  // namespace

std::int64_t termChangesEightAtOnce(const TermChangeInput& input) {
    return input.limit == kNoLimit ? sumFourAtOnce<false>(input) : sumFourAtOnce<true>(input);
}

void pixelTermsEightAtOnce(const std::int32_t* dR, const std::int32_t* dG, const std::int32_t* dB,
                           std::int32_t* terms) {
    const v128_t all = wasm_i32x4_splat(-1);
    for (int half = 0; half < 8; half += 4) {
        wasm_v128_store(terms + half,
                        termsOfFour(wasm_v128_load(dR + half), wasm_v128_load(dG + half),
                                    wasm_v128_load(dB + half), all));
    }
}

bool vectorTermChangesAvailable() {
    return true;
}

}  // namespace strandel

#endif
