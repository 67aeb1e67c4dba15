#include "raster/term_changes.h"

#include "raster/canvas_distance.h"
#include "raster/prefetch_blocks.h"

#if defined(__GNUC__) && defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

#define STRANDEL_AVX2 __attribute__((target("avx2,fma")))

namespace strandel {

namespace {

// Y, Cb and Cr of four differences, each operation as the one-by-one form does
// it, so every lane rounds exactly as the scalar code; then the pixel terms.
STRANDEL_AVX2 __m128i termsOfFour(__m128i dR, __m128i dG, __m128i dB) {
    const __m256d r = _mm256_cvtepi32_pd(dR);
    const __m256d g = _mm256_cvtepi32_pd(dG);
    const __m256d b = _mm256_cvtepi32_pd(dB);
    const __m256d p = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.587), g),
                                    _mm256_mul_pd(_mm256_set1_pd(0.299), r));
    const __m256d y = _mm256_fmadd_pd(_mm256_set1_pd(0.114), b, p);
    const __m256d q =
        _mm256_fmadd_pd(_mm256_set1_pd(0.1684), r, _mm256_mul_pd(_mm256_set1_pd(0.3316), g));
    const __m256d cb = _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(0.5), b), q);
    const __m256d s = _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(0.5), r),
                                    _mm256_mul_pd(_mm256_set1_pd(0.4187), g));
    const __m256d cr = _mm256_sub_pd(s, _mm256_mul_pd(_mm256_set1_pd(0.0813), b));
    const __m128i yi = _mm256_cvttpd_epi32(y);
    const __m128i cbi = _mm256_cvttpd_epi32(cb);
    const __m128i cri = _mm256_cvttpd_epi32(cr);
    const __m128i yy = _mm_slli_epi32(_mm_mullo_epi32(yi, yi), 2);
    return _mm_add_epi32(yy, _mm_add_epi32(_mm_mullo_epi32(cbi, cbi), _mm_mullo_epi32(cri, cri)));
}

// The pixels of two blocks, `offset` pixels from their first centres.
STRANDEL_AVX2 __m256i pixelsOfTwo(const PackedColor* pixels, CentreBlock low, CentreBlock high,
                                  std::int32_t offset) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(pixels + high.start + offset),
                               reinterpret_cast<const __m128i*>(pixels + low.start + offset));
}

// The target means and the terms of two blocks, the low block's in the low half.
STRANDEL_AVX2 void cachedOfTwo(const CachedPixel* cached, CentreBlock low, CentreBlock high,
                               __m256i& targetMeans, __m256i& terms) {
    // Each block's four means first, then its four terms.
    const __m256i apart = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i lowPixels = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cached + low.start)), apart);
    const __m256i highPixels = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cached + high.start)), apart);
    targetMeans = _mm256_permute2x128_si256(lowPixels, highPixels, 0x20);
    terms = _mm256_permute2x128_si256(lowPixels, highPixels, 0x31);
}

// The lanes where `quotient`, `numerator` / `divisor` for a whole `numerator`, is a
// whole number other than zero.
STRANDEL_AVX2 __m256 wholeNonZero(__m256 quotient, __m256 numerator, float divisor) {
    const __m256 nearest = _mm256_round_ps(quotient, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return _mm256_and_ps(
        _mm256_cmp_ps(_mm256_mul_ps(nearest, _mm256_set1_ps(divisor)), numerator, _CMP_EQ_OQ),
        _mm256_cmp_ps(numerator, _mm256_setzero_ps(), _CMP_NEQ_OQ));
}

// The pixel terms of eight differences in single precision, or false when the
// double-precision form must decide a lane in `counted`. Y, Cb and Cr are 1/1000, 1/10000 and
// 1/10000 of whole numbers N, M and C, which single precision holds exactly. The double form misses
// each by less than 1e-12 and the single one by less than 4e-5, while a quotient that is not whole
// lies at least 1e-4 from every whole number: then both truncate alike. A zero numerator gives zero
// in both. Only a whole, nonzero quotient of Y or Cr, where the double form may land just below or
// above, is left to it; as pixelTermInWholeNumbers says, Cb's never needs it.
STRANDEL_AVX2 bool exactTermsOfEight(__m256i dR, __m256i dG, __m256i dB, __m256i counted,
                                     __m256i& terms) {
    const __m256 r = _mm256_cvtepi32_ps(dR);
    const __m256 g = _mm256_cvtepi32_ps(dG);
    const __m256 b = _mm256_cvtepi32_ps(dB);
    // 1000 Y, 10000 Cb and 10000 Cr; every product and sum is a whole number below 2^24.
    const __m256 n = _mm256_fmadd_ps(
        _mm256_set1_ps(114), b,
        _mm256_fmadd_ps(_mm256_set1_ps(587), g, _mm256_mul_ps(_mm256_set1_ps(299), r)));
    const __m256 m = _mm256_fnmadd_ps(
        _mm256_set1_ps(3316), g,
        _mm256_fnmadd_ps(_mm256_set1_ps(1684), r, _mm256_mul_ps(_mm256_set1_ps(5000), b)));
    const __m256 c = _mm256_fnmadd_ps(
        _mm256_set1_ps(813), b,
        _mm256_fnmadd_ps(_mm256_set1_ps(4187), g, _mm256_mul_ps(_mm256_set1_ps(5000), r)));
    const __m256 y = _mm256_mul_ps(n, _mm256_set1_ps(0.001F));
    const __m256 cb = _mm256_mul_ps(m, _mm256_set1_ps(0.0001F));
    const __m256 cr = _mm256_mul_ps(c, _mm256_set1_ps(0.0001F));
    const __m256 undecided =
        _mm256_and_ps(_mm256_castsi256_ps(counted),
                      _mm256_or_ps(wholeNonZero(y, n, 1000), wholeNonZero(cr, c, 10000)));
    if (_mm256_movemask_ps(undecided) != 0) {
        return false;
    }
    const __m256i yi = _mm256_cvttps_epi32(y);
    const __m256i cbi = _mm256_cvttps_epi32(cb);
    const __m256i cri = _mm256_cvttps_epi32(cr);
    terms = _mm256_add_epi32(
        _mm256_slli_epi32(_mm256_mullo_epi32(yi, yi), 2),
        _mm256_add_epi32(_mm256_mullo_epi32(cbi, cbi), _mm256_mullo_epi32(cri, cri)));
    return true;
}

// The pixel terms of eight differences; lanes outside `counted` may be wrong.
STRANDEL_AVX2 __m256i termsOfEight(__m256i dR, __m256i dG, __m256i dB, __m256i counted) {
    __m256i terms;
    if (exactTermsOfEight(dR, dG, dB, counted, terms)) {
        return terms;
    }
    return _mm256_set_m128i(
        termsOfFour(_mm256_extracti128_si256(dR, 1), _mm256_extracti128_si256(dG, 1),
                    _mm256_extracti128_si256(dB, 1)),
        termsOfFour(_mm256_castsi256_si128(dR), _mm256_castsi256_si128(dG),
                    _mm256_castsi256_si128(dB)));
}

// A byte shuffle that puts four consecutive bytes, from `lowFirst` in the low
// half and from `highFirst` in the high half, each at the top of its lane.
STRANDEL_AVX2 __m256i toTopBytes(int lowFirst, int highFirst) {
    const auto lane = [](int source) {
        return static_cast<int>(0x00808080u | (static_cast<unsigned>(source) << 24));
    };
    return _mm256_setr_epi32(lane(lowFirst), lane(lowFirst + 1), lane(lowFirst + 2),
                             lane(lowFirst + 3), lane(highFirst), lane(highFirst + 1),
                             lane(highFirst + 2), lane(highFirst + 3));
}

// The marks of two blocks' rows, from the pixel left of each first centre on:
// bytes 0-7 the low block's, 8-15 the high block's, in both halves.
STRANDEL_AVX2 __m256i rowMarksOfTwo(const std::uint8_t* marks, CentreBlock low, CentreBlock high) {
    std::int64_t lowRow;
    std::int64_t highRow;
    std::memcpy(&lowRow, marks + low.start - 1, sizeof lowRow);
    std::memcpy(&highRow, marks + high.start - 1, sizeof highRow);
    return _mm256_broadcastsi128_si256(_mm_set_epi64x(highRow, lowRow));
}

// The marks above and below two blocks: bytes 0-3 above the low block, 4-7 above
// the high one, 8-11 below the low one and 12-15 below the high one, in both halves.
STRANDEL_AVX2 __m256i columnMarksOfTwo(const std::uint8_t* marks, CentreBlock low, CentreBlock high,
                                       std::int32_t stride) {
    std::int32_t four[4];
    std::memcpy(&four[0], marks + low.start - stride, sizeof four[0]);
    std::memcpy(&four[1], marks + high.start - stride, sizeof four[1]);
    std::memcpy(&four[2], marks + low.start + stride, sizeof four[2]);
    std::memcpy(&four[3], marks + high.start + stride, sizeof four[3]);
    return _mm256_broadcastsi128_si256(_mm_setr_epi32(four[0], four[1], four[2], four[3]));
}

// Differences of -255 to 255 packed in ten-bit fields: red, green, blue.
STRANDEL_AVX2 __m256i packDifferences(__m256i dR, __m256i dG, __m256i dB) {
    const __m256i field = _mm256_set1_epi32(0x3FF);
    return _mm256_or_si256(_mm256_and_si256(dR, field),
                           _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(dG, field), 10),
                                           _mm256_slli_epi32(_mm256_and_si256(dB, field), 20)));
}

STRANDEL_AVX2 __m256i unpackField(__m256i packed, int shift) {
    return _mm256_srai_epi32(_mm256_slli_epi32(packed, 22 - shift), 22);
}

// For each mask of eight lanes, the lanes it chooses in order, four bits each.
constexpr std::array<std::uint32_t, 256> kChosenLanes = [] {
    std::array<std::uint32_t, 256> chosen{};
    for (std::uint32_t mask = 0; mask < 256; ++mask) {
        int next = 0;
        for (std::uint32_t lane = 0; lane < 8; ++lane) {
            if ((mask >> lane & 1) != 0) {
                chosen[mask] |= lane << (4 * next++);
            }
        }
    }
    return chosen;
}();

// The lanes of `values` that `mask` chooses, side by side from the lowest lane;
// the lanes above them are left undefined.
STRANDEL_AVX2 __m256i compressLanes(__m256i values, int mask) {
    const __m256i shifts = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
    const __m256i sources = _mm256_and_si256(
        _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(kChosenLanes[mask])), shifts),
        _mm256_set1_epi32(7));
    return _mm256_permutevar8x32_epi32(values, sources);
}

STRANDEL_AVX2 __m256i sumOfLanesWide(__m256i values) {
    return _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(values)),
                            _mm256_cvtepi32_epi64(_mm256_extracti128_si256(values, 1)));
}

STRANDEL_AVX2 std::int64_t sumOfLanes(__m256i wide) {
    const __m128i pair =
        _mm_add_epi64(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
    return _mm_cvtsi128_si64(pair) + _mm_extract_epi64(pair, 1);
}

// Each lane's bit in its block's listed centres, as all ones where it is set.
STRANDEL_AVX2 __m256i listedCentres(CentreBlock low, CentreBlock high) {
    const __m256i laneBits =
        _mm256_setr_epi32(1, 1 << 8, 1 << 16, 1 << 24, 1, 1 << 8, 1 << 16, 1 << 24);
    return _mm256_cmpeq_epi32(
        _mm256_and_si256(_mm256_set_m128i(_mm_set1_epi32(static_cast<int>(high.lanes)),
                                          _mm_set1_epi32(static_cast<int>(low.lanes))),
                         laneBits),
        laneBits);
}

// Minus the committed terms of every listed centre of the first `whole` blocks.
STRANDEL_AVX2 __m256i lessAllCommitted(const TermChangeInput& input, std::size_t whole) {
    __m256i change = _mm256_setzero_si256();
    for (std::size_t k = 0; k < whole; k += 2) {
        const CentreBlock low = input.blocks[k];
        const CentreBlock high = input.blocks[k + 1];
        __m256i target;
        __m256i before;
        cachedOfTwo(input.cached, low, high, target, before);
        change = _mm256_sub_epi64(
            change, sumOfLanesWide(_mm256_and_si256(before, listedCentres(low, high))));
    }
    return change;
}

// `change` plus the terms of the gathered differences from `first` to `end`,
// eight at a time, written back where asked.
STRANDEL_AVX2 __m256i plusNewTerms(const TermChangeInput& input, std::size_t first, std::size_t end,
                                   __m256i change) {
    const std::int32_t* const centres = gatheredCentres(input);
    const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (std::size_t lane = first; lane < end; lane += 8) {
        const __m256i counted = _mm256_cmpgt_epi32(
            _mm256_set1_epi32(static_cast<int>(std::min<std::size_t>(end - lane, 8))), laneIndex);
        const __m256i packed =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(input.gathered + lane));
        const __m256i after =
            _mm256_and_si256(termsOfEight(unpackField(packed, 0), unpackField(packed, 10),
                                          unpackField(packed, 20), counted),
                             counted);
        if (input.updated != nullptr) {
            alignas(32) std::int32_t terms[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(terms), after);
            for (std::size_t k = 0; k < 8 && lane + k < end; ++k) {
                input.updated[centres[lane + k]].term = terms[k];
            }
        }
        change = _mm256_add_epi64(change, sumOfLanesWide(after));
    }
    return change;
}

// Two passes, as in the wide form: the first keeps the differences of the
// centres a drawn pixel reaches side by side; the second adds their new terms,
// eight at a time. Under a limit, the committed terms of all listed centres
// leave the sum first and the passes take turns along the curve, so that, as
// new terms are never negative, a candidate stops once the sum reaches the
// limit; otherwise the first pass takes off the committed terms of the centres
// it keeps. The last block of an odd count is summed one by one, exactly.
template <bool kUnderLimit>
STRANDEL_AVX2 std::int64_t sumEightAtOnce(const TermChangeInput& input) {
    const std::size_t whole = input.blockCount / 2 * 2;
    // Colours are summed whole. Less their green fields' sum, that holds red's sum
    // and blue's in the two halves of each lane, five of 255 being far below 2^16.
    const __m256i greenField = _mm256_set1_epi32(0xFF00);
    const __m256i redAndBlue = _mm256_set1_epi32(0x00FF00FF);
    const __m256i channel = _mm256_set1_epi32(0xFF);
    const __m256i curveColor = _mm256_set1_epi32(static_cast<int>(input.color));
    // x / 5 for 0 <= x < 2^16 as (x * 52429) >> 18, in 16-bit halves.
    const __m256i fifth = _mm256_set1_epi16(static_cast<short>(52429));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3);
    const std::int32_t stride = input.stride;
    const std::int32_t offsets[5] = {0, -1, 1, -stride, stride};
    // For each stencil pixel in `offsets` order: where its marks lie in the row or
    // the column marks.
    const __m256i toStencilMarks[5] = {toTopBytes(1, 9), toTopBytes(0, 8), toTopBytes(2, 10),
                                       toTopBytes(0, 4), toTopBytes(8, 12)};
    std::int32_t* const differences = input.gathered;
    std::int32_t* const centres = gatheredCentres(input);  // only when the terms are written
    TermChangeInput rest = input;
    rest.blocks += whole;
    rest.blockCount -= whole;
    __m256i change = _mm256_set_epi64x(0, 0, 0, termChangesOneByOne(rest));
    if (kUnderLimit) {
        change = _mm256_add_epi64(change, lessAllCommitted(input, whole));
    }
    std::size_t kept = 0;
    std::size_t summed = 0;
    for (std::size_t k = 0; k < whole; k += 2) {
        const CentreBlock low = input.blocks[k];
        const CentreBlock high = input.blocks[k + 1];
        if (k + kBlocksAhead + 1 < input.blockCount) {
            prefetchBlock(input, input.blocks[k + kBlocksAhead]);
            prefetchBlock(input, input.blocks[k + kBlocksAhead + 1]);
        }
        const __m256i listed = listedCentres(low, high);
        const __m256i rowMarks = rowMarksOfTwo(input.marks, low, high);
        const __m256i columnMarks = columnMarksOfTwo(input.marks, low, high, stride);
        __m256i colors = _mm256_setzero_si256();
        __m256i greenFields = _mm256_setzero_si256();
        __m256i drawnAny = _mm256_setzero_si256();
        for (int position = 0; position < 5; ++position) {
            const __m256i old = pixelsOfTwo(input.committed, low, high, offsets[position]);
            // The drawn bit, the top bit of the mark, is the lane's sign bit here and
            // chooses the curve's colour.
            const __m256i drawn = _mm256_shuffle_epi8(position < 3 ? rowMarks : columnMarks,
                                                      toStencilMarks[position]);
            const __m256i color = _mm256_castps_si256(
                _mm256_blendv_ps(_mm256_castsi256_ps(old), _mm256_castsi256_ps(curveColor),
                                 _mm256_castsi256_ps(drawn)));
            drawnAny = _mm256_or_si256(drawnAny, drawn);
            colors = _mm256_add_epi32(colors, color);
            greenFields = _mm256_add_epi32(greenFields, _mm256_and_si256(color, greenField));
        }
        const __m256i redBlue = _mm256_sub_epi32(colors, greenFields);
        const __m256i green = _mm256_srli_epi32(greenFields, 8);
        __m256i target;
        __m256i before;
        cachedOfTwo(input.cached, low, high, target, before);
        const __m256i meanRedBlue = _mm256_srli_epi16(_mm256_mulhi_epu16(redBlue, fifth), 2);
        const __m256i meanGreen = _mm256_srli_epi16(_mm256_mulhi_epu16(green, fifth), 2);
        const __m256i dRedBlue =
            _mm256_sub_epi16(meanRedBlue, _mm256_and_si256(target, redAndBlue));
        const __m256i dR = _mm256_srai_epi32(_mm256_slli_epi32(dRedBlue, 16), 16);
        const __m256i dB = _mm256_srai_epi32(dRedBlue, 16);
        const __m256i dG =
            _mm256_sub_epi32(meanGreen, _mm256_and_si256(_mm256_srli_epi32(target, 8), channel));
        const __m256i reached = _mm256_srai_epi32(drawnAny, 31);
        const __m256i counted = _mm256_and_si256(listed, reached);
        if (kUnderLimit) {
            // Listed centres that no drawn pixel reaches keep their committed term.
            change = _mm256_add_epi64(change, sumOfLanesWide(_mm256_and_si256(
                                                  before, _mm256_andnot_si256(reached, listed))));
        } else {
            change = _mm256_sub_epi64(change, sumOfLanesWide(_mm256_and_si256(before, counted)));
        }
        const int countedLanes = _mm256_movemask_ps(_mm256_castsi256_ps(counted));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(differences + kept),
                            compressLanes(packDifferences(dR, dG, dB), countedLanes));
        if (input.updated != nullptr) {
            const __m256i centre = _mm256_add_epi32(
                _mm256_set_m128i(_mm_set1_epi32(high.start), _mm_set1_epi32(low.start)), lanes);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(centres + kept),
                                compressLanes(centre, countedLanes));
        }
        kept += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(countedLanes)));
        if (kUnderLimit && (k + 2) % kBlocksPerLimitCheck == 0) {
            const std::size_t eights = kept / 8 * 8;
            change = plusNewTerms(input, summed, eights, change);
            summed = eights;
            const std::int64_t sum = sumOfLanes(change);
            if (sum >= input.limit) {
                return sum;
            }
        }
    }
    return sumOfLanes(plusNewTerms(input, summed, kept, change));
}

}  // namespace

STRANDEL_AVX2 std::int64_t termChangesEightAtOnce(const TermChangeInput& input) {
    return input.limit == kNoLimit ? sumEightAtOnce<false>(input) : sumEightAtOnce<true>(input);
}

STRANDEL_AVX2 void pixelTermsEightAtOnce(const std::int32_t* dR, const std::int32_t* dG,
                                         const std::int32_t* dB, std::int32_t* terms) {
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dR));
    const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dG));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dB));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(terms),
                        termsOfEight(r, g, b, _mm256_set1_epi32(-1)));
}

bool vectorTermChangesAvailable() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

}  // namespace strandel

#elif !defined(__wasm_simd128__)

namespace strandel {

std::int64_t termChangesEightAtOnce(const TermChangeInput& input) {
    return termChangesOneByOne(input);
}

void pixelTermsEightAtOnce(const std::int32_t* dR, const std::int32_t* dG, const std::int32_t* dB,
                           std::int32_t* terms) {
    for (int lane = 0; lane < 8; ++lane) {
        terms[lane] = pixelTerm(dR[lane], dG[lane], dB[lane]);
    }
}

bool vectorTermChangesAvailable() {
    return false;
}

}  // namespace strandel

#endif
