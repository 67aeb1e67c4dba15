#include "raster/term_changes.h"

#include "raster/canvas_distance.h"
#include "raster/prefetch_blocks.h"

#if defined(__GNUC__) && defined(__x86_64__)

#include <immintrin.h>

// GCC 12's AVX-512 intrinsics start many results from an undefined vector, which
// its own flow analysis then reports as read uninitialised.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <cstddef>
#include <cstring>

#define STRANDEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx2,fma,bmi2")))

namespace strandel {

namespace {

// Y, Cb and Cr of eight differences in double precision, each operation as the
// one-by-one form does it, so every lane rounds exactly as the scalar code; then
// the pixel terms.
STRANDEL_AVX512 __m256i termsOfEightInDoubles(__m256i dR, __m256i dG, __m256i dB) {
    const __m512d r = _mm512_cvtepi32_pd(dR);
    const __m512d g = _mm512_cvtepi32_pd(dG);
    const __m512d b = _mm512_cvtepi32_pd(dB);
    const __m512d p = _mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(0.587), g),
                                    _mm512_mul_pd(_mm512_set1_pd(0.299), r));
    const __m512d y = _mm512_fmadd_pd(_mm512_set1_pd(0.114), b, p);
    const __m512d q =
        _mm512_fmadd_pd(_mm512_set1_pd(0.1684), r, _mm512_mul_pd(_mm512_set1_pd(0.3316), g));
    const __m512d cb = _mm512_sub_pd(_mm512_mul_pd(_mm512_set1_pd(0.5), b), q);
    const __m512d s = _mm512_sub_pd(_mm512_mul_pd(_mm512_set1_pd(0.5), r),
                                    _mm512_mul_pd(_mm512_set1_pd(0.4187), g));
    const __m512d cr = _mm512_sub_pd(s, _mm512_mul_pd(_mm512_set1_pd(0.0813), b));
    const __m256i yi = _mm512_cvttpd_epi32(y);
    const __m256i cbi = _mm512_cvttpd_epi32(cb);
    const __m256i cri = _mm512_cvttpd_epi32(cr);
    const __m256i yy = _mm256_slli_epi32(_mm256_mullo_epi32(yi, yi), 2);
    return _mm256_add_epi32(
        yy, _mm256_add_epi32(_mm256_mullo_epi32(cbi, cbi), _mm256_mullo_epi32(cri, cri)));
}

// The lanes where `quotient`, `numerator` / `divisor` for a whole `numerator`, is a
// whole number other than zero.
STRANDEL_AVX512 __mmask16 wholeNonZero(__m512 quotient, __m512 numerator, float divisor) {
    const __m512 nearest =
        _mm512_roundscale_ps(quotient, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return _mm512_cmp_ps_mask(_mm512_mul_ps(nearest, _mm512_set1_ps(divisor)), numerator,
                              _CMP_EQ_OQ) &
           _mm512_cmp_ps_mask(numerator, _mm512_setzero_ps(), _CMP_NEQ_OQ);
}

// The pixel terms of sixteen differences; lanes outside `counted` may be wrong.
// As the eight-wide form: single precision decides every lane but those where the
// quotient of Y or Cr is a whole number other than zero, which double precision
// decides.
STRANDEL_AVX512 __m512i termsOfSixteen(__m512i dR, __m512i dG, __m512i dB, __mmask16 counted) {
    const __m512 r = _mm512_cvtepi32_ps(dR);
    const __m512 g = _mm512_cvtepi32_ps(dG);
    const __m512 b = _mm512_cvtepi32_ps(dB);
    // 1000 Y, 10000 Cb and 10000 Cr; every product and sum is a whole number below 2^24.
    const __m512 n = _mm512_fmadd_ps(
        _mm512_set1_ps(114), b,
        _mm512_fmadd_ps(_mm512_set1_ps(587), g, _mm512_mul_ps(_mm512_set1_ps(299), r)));
    const __m512 m = _mm512_fnmadd_ps(
        _mm512_set1_ps(3316), g,
        _mm512_fnmadd_ps(_mm512_set1_ps(1684), r, _mm512_mul_ps(_mm512_set1_ps(5000), b)));
    const __m512 c = _mm512_fnmadd_ps(
        _mm512_set1_ps(813), b,
        _mm512_fnmadd_ps(_mm512_set1_ps(4187), g, _mm512_mul_ps(_mm512_set1_ps(5000), r)));
    const __m512 y = _mm512_mul_ps(n, _mm512_set1_ps(0.001F));
    const __m512 cb = _mm512_mul_ps(m, _mm512_set1_ps(0.0001F));
    const __m512 cr = _mm512_mul_ps(c, _mm512_set1_ps(0.0001F));
    const __mmask16 undecided = counted & (wholeNonZero(y, n, 1000) | wholeNonZero(cr, c, 10000));
    if (undecided == 0) {
        const __m512i yi = _mm512_cvttps_epi32(y);
        const __m512i cbi = _mm512_cvttps_epi32(cb);
        const __m512i cri = _mm512_cvttps_epi32(cr);
        return _mm512_add_epi32(
            _mm512_slli_epi32(_mm512_mullo_epi32(yi, yi), 2),
            _mm512_add_epi32(_mm512_mullo_epi32(cbi, cbi), _mm512_mullo_epi32(cri, cri)));
    }
    const __m256i low = termsOfEightInDoubles(
        _mm512_castsi512_si256(dR), _mm512_castsi512_si256(dG), _mm512_castsi512_si256(dB));
    const __m256i high =
        termsOfEightInDoubles(_mm512_extracti64x4_epi64(dR, 1), _mm512_extracti64x4_epi64(dG, 1),
                              _mm512_extracti64x4_epi64(dB, 1));
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// The pixels at four blocks' centres, a block in each quarter. `pixels` may be
// moved to a row above or below.
STRANDEL_AVX512 __m512i pixelsAtFour(const PackedColor* pixels, const std::int64_t (&starts)[4]) {
    const auto at = [&](int k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + starts[k]));
    };
    const __m512i low = _mm512_castsi256_si512(_mm256_set_m128i(at(1), at(0)));
    return _mm512_inserti64x4(low, _mm256_set_m128i(at(3), at(2)), 1);
}

// The pixels at four blocks' centres, at their left and at their right
// neighbours. A block's row is read once, eight pixels from its first centre's
// left neighbour on, and each position picked out of it: fewer loads than
// reading each position, and fewer shuffles to join them.
struct RowOfFour {
    __m512i at[3];
};

STRANDEL_AVX512 RowOfFour rowOfFour(const PackedColor* pixels, const std::int64_t (&starts)[4]) {
    const auto at = [&](int k) { return reinterpret_cast<const __m256i*>(pixels + starts[k] - 1); };
    const __m512i firstTwo = _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_loadu_si256(at(0))),
                                                _mm256_loadu_si256(at(1)), 1);
    const __m512i lastTwo = _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_loadu_si256(at(2))),
                                               _mm256_loadu_si256(at(3)), 1);
    // Each block's eight pixels take eight lanes of the two vectors.
    const __m512i left =
        _mm512_setr_epi32(0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27);
    const __m512i centre = _mm512_add_epi32(left, _mm512_set1_epi32(1));
    const __m512i right = _mm512_add_epi32(left, _mm512_set1_epi32(2));
    return {{_mm512_permutex2var_epi32(firstTwo, centre, lastTwo),
             _mm512_permutex2var_epi32(firstTwo, left, lastTwo),
             _mm512_permutex2var_epi32(firstTwo, right, lastTwo)}};
}

// Four blocks are read as one vector of their fields.
static_assert(sizeof(CentreBlock) == 8 && offsetof(CentreBlock, lanes) == 4);

// Each block's field at `field` (0 the first centre's index, 1 its listed
// centres), all over the block's quarter; `four` holds four blocks in its low half.
STRANDEL_AVX512 __m512i perQuarter(__m512i four, int field) {
    const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6);
    return _mm512_permutexvar_epi32(_mm512_add_epi32(spread, _mm512_set1_epi32(field)), four);
}

// The cached pixels of four blocks, two blocks in each vector: per 64-bit lane a
// centre's target means, and its term in the upper half.
struct CachedOfFour {
    __m512i firstTwo;
    __m512i lastTwo;
};

STRANDEL_AVX512 CachedOfFour cachedOfFour(const CachedPixel* cached,
                                          const std::int64_t (&starts)[4]) {
    const auto at = [&](int k) { return reinterpret_cast<const __m256i*>(cached + starts[k]); };
    return {_mm512_inserti64x4(_mm512_castsi256_si512(_mm256_loadu_si256(at(0))),
                               _mm256_loadu_si256(at(1)), 1),
            _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_loadu_si256(at(2))),
                               _mm256_loadu_si256(at(3)), 1)};
}

STRANDEL_AVX512 __m512i targetMeansOfFour(const CachedOfFour& cached) {
    const __m512i even =
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    return _mm512_permutex2var_epi32(cached.firstTwo, even, cached.lastTwo);
}

// Each stencil position's drawn centres of four blocks, a block's four in each
// nibble: the centre, its left and right neighbours, the pixels above and below.
// And the centres any of them reaches.
struct DrawnCentres {
    std::uint32_t at[5];
    std::uint32_t any;
};

// Taken from the marks' top bits in general registers: built in vectors, they took
// shuffles, which compete with the sums for the one port that runs them.
[[gnu::always_inline]] inline STRANDEL_AVX512 DrawnCentres
drawnCentresOfFour(const std::uint8_t* marks, const CentreBlock* four, std::int32_t stride) {
    constexpr std::uint64_t kTopBits = 0x8080808080808080u;
    std::uint64_t rows = 0;     // per block 16 bits: from the pixel left of its first centre on
    std::uint32_t columns = 0;  // per block 8 bits: the row above's four, then the row below's
    for (int k = 0; k < 4; ++k) {
        const std::uint8_t* first = marks + four[k].start;
        std::uint64_t row;
        std::uint32_t above;
        std::uint32_t below;
        std::memcpy(&row, first - 1, sizeof row);
        std::memcpy(&above, first - stride, sizeof above);
        std::memcpy(&below, first + stride, sizeof below);
        rows |= _pext_u64(row, kTopBits) << (16 * k);
        columns |= static_cast<std::uint32_t>(
                       _pext_u64(above | (static_cast<std::uint64_t>(below) << 32), kTopBits))
                   << (8 * k);
    }
    DrawnCentres drawn;
    drawn.at[0] = static_cast<std::uint32_t>(_pext_u64(rows, 0x001E001E001E001Eu));
    drawn.at[1] = static_cast<std::uint32_t>(_pext_u64(rows, 0x000F000F000F000Fu));
    drawn.at[2] = static_cast<std::uint32_t>(_pext_u64(rows, 0x003C003C003C003Cu));
    drawn.at[3] = _pext_u32(columns, 0x0F0F0F0Fu);
    drawn.at[4] = _pext_u32(columns, 0xF0F0F0F0u);
    drawn.any = drawn.at[0] | drawn.at[1] | drawn.at[2] | drawn.at[3] | drawn.at[4];
    return drawn;
}

// Differences of -255 to 255 packed in ten-bit fields: red, green, blue.
STRANDEL_AVX512 __m512i packDifferences(__m512i dR, __m512i dG, __m512i dB) {
    const __m512i field = _mm512_set1_epi32(0x3FF);
    return _mm512_or_si512(_mm512_and_si512(dR, field),
                           _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(dG, field), 10),
                                           _mm512_slli_epi32(_mm512_and_si512(dB, field), 20)));
}

STRANDEL_AVX512 __m512i unpackField(__m512i packed, int shift) {
    return _mm512_srai_epi32(_mm512_slli_epi32(packed, 22 - shift), 22);
}

// Blocks k to k + 3, or the last fewer than four and copies of the first of them,
// whose lanes `present` leaves out.
struct GroupOfFour {
    const CentreBlock* blocks;
    std::uint32_t present;
};

GroupOfFour groupAt(const TermChangeInput& input, std::size_t k, CentreBlock (&copies)[4]) {
    if (k + 4 <= input.blockCount) {
        return {input.blocks + k, 0xFFFF};
    }
    const std::size_t left = input.blockCount - k;
    for (std::size_t j = 0; j < 4; ++j) {
        copies[j] = input.blocks[k + (j < left ? j : 0)];
    }
    return {copies, (1u << (4 * left)) - 1};
}

STRANDEL_AVX512 __m512i fieldsOfFour(const GroupOfFour& group) {
    return _mm512_zextsi256_si512(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.blocks)));
}

STRANDEL_AVX512 __mmask16 listedCentres(__m512i fourBlocks) {
    // Each lane's bit in its block's listed centres.
    const __m512i laneBits = _mm512_broadcast_i32x4(_mm_setr_epi32(1, 1 << 8, 1 << 16, 1 << 24));
    return _mm512_test_epi32_mask(perQuarter(fourBlocks, 1), laneBits);
}

// The committed terms of the centres in `lanes`, summed pairwise in 64-bit lanes.
STRANDEL_AVX512 __m512i committedTerms(const CachedOfFour& cached, std::uint32_t lanes) {
    return _mm512_add_epi64(
        _mm512_maskz_srli_epi64(static_cast<__mmask8>(lanes), cached.firstTwo, 32),
        _mm512_maskz_srli_epi64(static_cast<__mmask8>(lanes >> 8), cached.lastTwo, 32));
}

// Minus the committed terms of every listed centre.
STRANDEL_AVX512 __m512i lessAllCommitted(const TermChangeInput& input) {
    __m512i change = _mm512_setzero_si512();
    for (std::size_t k = 0; k < input.blockCount; k += 4) {
        CentreBlock copies[4];
        const GroupOfFour group = groupAt(input, k, copies);
        const std::int64_t starts[4] = {group.blocks[0].start, group.blocks[1].start,
                                        group.blocks[2].start, group.blocks[3].start};
        change = _mm512_sub_epi64(
            change, committedTerms(cachedOfFour(input.cached, starts),
                                   listedCentres(fieldsOfFour(group)) & group.present));
    }
    return change;
}

// `change` plus the terms of the gathered differences from `first` to `end`,
// sixteen at a time, written back where asked.
STRANDEL_AVX512 __m512i plusNewTerms(const TermChangeInput& input, std::size_t first,
                                     std::size_t end, __m512i change) {
    const std::int32_t* const centres = gatheredCentres(input);
    for (std::size_t lane = first; lane < end; lane += 16) {
        const __mmask16 counted =
            end - lane >= 16 ? 0xFFFF : static_cast<__mmask16>((1u << (end - lane)) - 1);
        const __m512i packed = _mm512_loadu_si512(input.gathered + lane);
        const __m512i after = termsOfSixteen(unpackField(packed, 0), unpackField(packed, 10),
                                             unpackField(packed, 20), counted);
        const __m512i counts = _mm512_maskz_mov_epi32(counted, after);
        if (input.updated != nullptr) {
            alignas(64) std::int32_t terms[16];
            _mm512_store_si512(terms, after);
            for (std::size_t k = 0; k < 16 && lane + k < end; ++k) {
                input.updated[centres[lane + k]].term = terms[k];
            }
        }
        change = _mm512_add_epi64(
            change, _mm512_add_epi64(_mm512_cvtepu32_epi64(_mm512_castsi512_si256(counts)),
                                     _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(counts, 1))));
    }
    return change;
}

// Two passes. The first computes every lane's means and keeps only the centres a
// drawn pixel reaches, side by side: the others' terms cannot change. The second
// computes the new terms of those, sixteen at a time.
//
// Under a limit, every listed centre's committed term leaves the sum before
// either pass, and the passes take turns along the curve. As no term is
// negative, the sum can then only grow, and a candidate that cannot beat the
// limit is known as soon as it reaches it, most often a good way before the
// curve's end. Most candidates are such. (Some listed centres lie in a block
// beside the curve that no drawn pixel reaches; the first pass gives their
// committed terms back.)
template <bool kUnderLimit>
STRANDEL_AVX512 std::int64_t sumSixteenAtOnce(const TermChangeInput& input) {
    const std::int32_t stride = input.stride;
    // Colours are summed whole. Less their green fields' sum, that holds red's sum
    // and blue's in the two halves of each lane, five of 255 being far below 2^16.
    const __m512i greenField = _mm512_set1_epi32(0xFF00);
    const __m512i redAndBlue = _mm512_set1_epi32(0x00FF00FF);
    const __m512i channel = _mm512_set1_epi32(0xFF);
    const __m512i curveColor = _mm512_set1_epi32(static_cast<int>(input.color));
    // x / 5 for 0 <= x < 2^16 as (x * 52429) >> 18, in 16-bit halves.
    const __m512i fifth = _mm512_set1_epi16(static_cast<short>(52429));
    const __m512i lanes = _mm512_broadcast_i32x4(_mm_setr_epi32(0, 1, 2, 3));
    std::int32_t* const differences = input.gathered;
    std::int32_t* const centres = gatheredCentres(input);  // only when the terms are written
    __m512i change = kUnderLimit ? lessAllCommitted(input) : _mm512_setzero_si512();
    std::size_t kept = 0;
    std::size_t summed = 0;
    for (std::size_t k = 0; k < input.blockCount; k += 4) {
        CentreBlock copies[4];
        const GroupOfFour group = groupAt(input, k, copies);
        const CentreBlock* four = group.blocks;
        if (k + kBlocksAhead + 3 < input.blockCount) {
            for (std::size_t ahead = 0; ahead < 4; ++ahead) {
                prefetchBlock(input, input.blocks[k + kBlocksAhead + ahead]);
            }
        }
        const __m512i fourBlocks = fieldsOfFour(group);
        const DrawnCentres drawn = drawnCentresOfFour(input.marks, four, stride);
        const std::int64_t starts[4] = {four[0].start, four[1].start, four[2].start, four[3].start};
        __m512i colors = _mm512_setzero_si512();
        __m512i greenFields = _mm512_setzero_si512();
        const RowOfFour row = rowOfFour(input.committed, starts);
        const __m512i stencil[5] = {row.at[0], row.at[1], row.at[2],
                                    pixelsAtFour(input.committed - stride, starts),
                                    pixelsAtFour(input.committed + stride, starts)};
        for (int position = 0; position < 5; ++position) {
            const __m512i old = stencil[position];
            const __m512i color = _mm512_mask_blend_epi32(
                static_cast<__mmask16>(drawn.at[position]), old, curveColor);
            colors = _mm512_add_epi32(colors, color);
            greenFields = _mm512_add_epi32(greenFields, _mm512_and_si512(color, greenField));
        }
        const __m512i redBlue = _mm512_sub_epi32(colors, greenFields);
        const __m512i green = _mm512_srli_epi32(greenFields, 8);
        const CachedOfFour cached = cachedOfFour(input.cached, starts);
        const __m512i target = targetMeansOfFour(cached);
        const __m512i meanRedBlue = _mm512_srli_epi16(_mm512_mulhi_epu16(redBlue, fifth), 2);
        const __m512i meanGreen = _mm512_srli_epi16(_mm512_mulhi_epu16(green, fifth), 2);
        const __m512i dRedBlue =
            _mm512_sub_epi16(meanRedBlue, _mm512_and_si512(target, redAndBlue));
        const __m512i dR = _mm512_srai_epi32(_mm512_slli_epi32(dRedBlue, 16), 16);
        const __m512i dB = _mm512_srai_epi32(dRedBlue, 16);
        const __m512i dG =
            _mm512_sub_epi32(meanGreen, _mm512_and_si512(_mm512_srli_epi32(target, 8), channel));
        const std::uint32_t listed = listedCentres(fourBlocks) & group.present;
        const std::uint32_t counted = drawn.any & listed;
        change = kUnderLimit ? _mm512_add_epi64(change, committedTerms(cached, listed & ~counted))
                             : _mm512_sub_epi64(change, committedTerms(cached, counted));
        _mm512_storeu_si512(differences + kept,
                            _mm512_maskz_compress_epi32(counted, packDifferences(dR, dG, dB)));
        if (input.updated != nullptr) {
            const __m512i centre = _mm512_add_epi32(perQuarter(fourBlocks, 0), lanes);
            _mm512_storeu_si512(centres + kept, _mm512_maskz_compress_epi32(counted, centre));
        }
        kept += static_cast<std::size_t>(__builtin_popcount(counted));
        if (kUnderLimit && (k + 4) % kBlocksPerLimitCheck == 0) {
            const std::size_t whole = kept / 16 * 16;
            change = plusNewTerms(input, summed, whole, change);
            summed = whole;
            const std::int64_t sum = _mm512_reduce_add_epi64(change);
            if (sum >= input.limit) {
                return sum;
            }
        }
    }
    return _mm512_reduce_add_epi64(plusNewTerms(input, summed, kept, change));
}

}  // namespace

STRANDEL_AVX512 std::int64_t termChangesSixteenAtOnce(const TermChangeInput& input) {
    return input.limit == kNoLimit ? sumSixteenAtOnce<false>(input) : sumSixteenAtOnce<true>(input);
}

STRANDEL_AVX512 void pixelTermsSixteenAtOnce(const std::int32_t* dR, const std::int32_t* dG,
                                             const std::int32_t* dB, std::int32_t* terms) {
    _mm512_storeu_si512(terms, termsOfSixteen(_mm512_loadu_si512(dR), _mm512_loadu_si512(dG),
                                              _mm512_loadu_si512(dB), 0xFFFF));
}

bool wideTermChangesAvailable() {
    return vectorTermChangesAvailable() && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("bmi2");
}

}  // namespace strandel

#else

namespace strandel {

std::int64_t termChangesSixteenAtOnce(const TermChangeInput& input) {
    return termChangesEightAtOnce(input);
}

void pixelTermsSixteenAtOnce(const std::int32_t* dR, const std::int32_t* dG, const std::int32_t* dB,
                             std::int32_t* terms) {
    pixelTermsEightAtOnce(dR, dG, dB, terms);
    pixelTermsEightAtOnce(dR + 8, dG + 8, dB + 8, terms + 8);
}

bool wideTermChangesAvailable() {
    return false;
}

}  // namespace strandel

#endif
