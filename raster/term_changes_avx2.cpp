#include "raster/term_changes.h"

#if defined(__GNUC__) && defined(__x86_64__)

#include <immintrin.h>

#define STRANDEL_AVX2 __attribute__((target("avx2,fma")))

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

STRANDEL_AVX2 std::int64_t sumOfLanes(__m256i values) {
    const __m256i wide =
        _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(values)),
                         _mm256_cvtepi32_epi64(_mm256_extracti128_si256(values, 1)));
    const __m128i pair =
        _mm_add_epi64(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
    return _mm_cvtsi128_si64(pair) + _mm_extract_epi64(pair, 1);
}

}  // namespace

STRANDEL_AVX2 std::int64_t termChangesEightAtOnce(const TermChangeInput& input) {
    const std::size_t whole = input.centreCount / 8 * 8;
    const __m256i channel = _mm256_set1_epi32(0xFF);
    const __m256i curveColor = _mm256_set1_epi32(static_cast<int>(input.color));
    const __m256i one = _mm256_set1_epi32(1);
    // x / 5 for 0 <= x < 2^16, as a multiply and a shift.
    const __m256i fifth = _mm256_set1_epi32(52429);
    const auto* committed = reinterpret_cast<const int*>(input.committed);
    const auto* marks = reinterpret_cast<const int*>(input.marks);
    const auto* targetMeans = reinterpret_cast<const int*>(&input.states[0].targetMeans);
    const auto* terms = reinterpret_cast<const int*>(&input.states[0].term);
    const int offsets[5] = {0, -1, 1, -input.width, input.width};
    std::int64_t change = 0;
    for (std::size_t k = 0; k < whole; k += 8) {
        const __m256i centres =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(input.centres + k));
        // Four mark bytes from each centre on; the low one is its own.
        const __m256i onCurve =
            _mm256_srli_epi32(_mm256_i32gather_epi32(marks, centres, 1), kStencilShift);
        __m256i red = _mm256_setzero_si256();
        __m256i green = _mm256_setzero_si256();
        __m256i blue = _mm256_setzero_si256();
        for (int position = 0; position < 5; ++position) {
            const __m256i at = _mm256_add_epi32(centres, _mm256_set1_epi32(offsets[position]));
            const __m256i old = _mm256_i32gather_epi32(committed, at, 4);
            const __m256i drawn =
                _mm256_and_si256(_mm256_srlv_epi32(onCurve, _mm256_set1_epi32(position)), one);
            const __m256i color =
                _mm256_blendv_epi8(old, curveColor, _mm256_cmpeq_epi32(drawn, one));
            red = _mm256_add_epi32(red, _mm256_and_si256(color, channel));
            green = _mm256_add_epi32(green, _mm256_and_si256(_mm256_srli_epi32(color, 8), channel));
            blue = _mm256_add_epi32(blue, _mm256_and_si256(_mm256_srli_epi32(color, 16), channel));
        }
        const __m256i target = _mm256_i32gather_epi32(targetMeans, centres, 8);
        const __m256i dR = _mm256_sub_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(red, fifth), 18),
                                            _mm256_and_si256(target, channel));
        const __m256i dG =
            _mm256_sub_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(green, fifth), 18),
                             _mm256_and_si256(_mm256_srli_epi32(target, 8), channel));
        const __m256i dB =
            _mm256_sub_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(blue, fifth), 18),
                             _mm256_and_si256(_mm256_srli_epi32(target, 16), channel));
        const __m128i low = termsOfFour(_mm256_castsi256_si128(dR), _mm256_castsi256_si128(dG),
                                        _mm256_castsi256_si128(dB));
        const __m128i high =
            termsOfFour(_mm256_extracti128_si256(dR, 1), _mm256_extracti128_si256(dG, 1),
                        _mm256_extracti128_si256(dB, 1));
        const __m256i after = _mm256_set_m128i(high, low);
        const __m256i before = _mm256_i32gather_epi32(terms, centres, 8);
        change += sumOfLanes(_mm256_sub_epi32(after, before));
    }
    TermChangeInput rest = input;
    rest.centres += whole;
    rest.centreCount -= whole;
    return change + termChangesOneByOne(rest);
}

bool vectorTermChangesAvailable() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

#else

std::int64_t termChangesEightAtOnce(const TermChangeInput& input) {
    return termChangesOneByOne(input);
}

bool vectorTermChangesAvailable() {
    return false;
}

#endif
