// The term sums in vectors, written once for every processor: Highway compiles
// this file again for each target (SSSE3 to AVX-512 on x86-64, NEON and SVE on
// ARM, SIMD128 in WebAssembly) and termChanges calls the best one the processor
// has. Every target's sum is exactly the one-by-one form's.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "raster/term_changes_simd.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "hwy/highway.h"
#include "raster/canvas_distance.h"
#include "raster/prefetch_blocks.h"
#include "raster/term_changes.h"

HWY_BEFORE_NAMESPACE();
namespace strandel {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR

// A lane at a time, the vector form has nothing to gain over the reference.
std::int64_t termChangesInVectors(const TermChangeInput& input) {
    return termChangesOneByOne(input);
}

void pixelTermsInVectors(const std::int32_t* dR, const std::int32_t* dG, const std::int32_t* dB,
                         std::int32_t* terms, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        terms[k] = pixelTerm(dR[k], dG[k], dB[k]);
    }
}

#else

// A block's four centres take a 128-bit part of a vector. SVE's vectors have a
// length known only at run time, which parts cannot be joined into: there a
// vector holds one block.
#if HWY_HAVE_SCALABLE
using Lanes = hn::CappedTag<std::int32_t, kBlockWidth>;
#else
using Lanes = hn::ScalableTag<std::int32_t>;
#endif
using Vector = hn::VFromD<Lanes>;
using Mask = decltype(hn::MaskFromVec(hn::Zero(Lanes())));
constexpr Lanes kLanes;
constexpr std::size_t kBlocksAtOnce = hn::MaxLanes(kLanes) / kBlockWidth;
static_assert(kBlocksPerLimitCheck % kBlocksAtOnce == 0);
static_assert(hn::MaxLanes(kLanes) <= kMostVectorLanes);

// A vector of `d`'s lanes made of parts of kPartBytes each, `part(partTag, k)`
// giving the k-th from the lowest, counted from `first`.
template <std::size_t kPartBytes, class D, class Part>
HWY_INLINE hn::VFromD<D> joinParts(D d, const Part& part, std::size_t first = 0) {
    constexpr std::size_t kBytes = hn::MaxLanes(D()) * sizeof(hn::TFromD<D>);
    if constexpr (kBytes <= kPartBytes) {
        return part(d, first);
    } else {
        const hn::Half<D> half;
        constexpr std::size_t kHalfParts = kBytes / 2 / kPartBytes;
        return hn::Combine(d, joinParts<kPartBytes>(half, part, first + kHalfParts),
                           joinParts<kPartBytes>(half, part, first));
    }
}

// The blocks summed together: up to kBlocksAtOnce from `first`, the missing ones
// copies of the first that list no centre.
struct BlockGroup {
    std::int32_t starts[kBlocksAtOnce];
    std::uint32_t lanes[kBlocksAtOnce];
};

HWY_INLINE BlockGroup groupAt(const TermChangeInput& input, std::size_t first) {
    BlockGroup group;
    for (std::size_t k = 0; k < kBlocksAtOnce; ++k) {
        const bool present = first + k < input.blockCount;
        const CentreBlock block = input.blocks[present ? first + k : first];
        group.starts[k] = block.start;
        group.lanes[k] = present ? block.lanes : 0;
    }
    return group;
}

// The pixels of the group's blocks, `offset` pixels from their first centres.
HWY_INLINE Vector pixelsAt(const PackedColor* pixels, const BlockGroup& group,
                           std::int32_t offset) {
    const auto* values = reinterpret_cast<const std::int32_t*>(pixels);
    return joinParts<16>(kLanes, [&](auto d, std::size_t k) {
        return hn::LoadU(d, values + group.starts[k] + offset);
    });
}

// The centres that each block lists (a bit per centre in its `lanes`).
HWY_INLINE Mask listedCentres(const BlockGroup& group) {
    const Vector blockLanes = joinParts<16>(kLanes, [&](auto d, std::size_t k) {
        return hn::Set(d, static_cast<std::int32_t>(group.lanes[k]));
    });
    alignas(16) static constexpr std::int32_t kLaneBits[4] = {1, 1 << 8, 1 << 16, 1 << 24};
    return hn::TestBit(blockLanes, hn::LoadDup128(kLanes, kLaneBits));
}

// Each lane's centre: its index in the scoring rows.
HWY_INLINE Vector centresOf(const BlockGroup& group) {
    const Vector starts =
        joinParts<16>(kLanes, [&](auto d, std::size_t k) { return hn::Set(d, group.starts[k]); });
    alignas(16) static constexpr std::int32_t kLaneOffsets[4] = {0, 1, 2, 3};
    return hn::Add(starts, hn::LoadDup128(kLanes, kLaneOffsets));
}

// The target means and the committed terms of the group's centres. A block's
// cached pixels are eight words, its means and terms in turn; the group's,
// read as two vectors, hold the means in their even lanes and the terms in
// their odd ones, in order.
HWY_INLINE void cachedOf(const CachedPixel* cached, const BlockGroup& group, Vector& targetMeans,
                         Vector& terms) {
    static_assert(sizeof(CachedPixel) == 2 * sizeof(std::int32_t));
    const auto* words = reinterpret_cast<const std::int32_t*>(cached);
    Vector low;
    Vector high;
    if constexpr (kBlocksAtOnce == 1) {
        low = hn::LoadU(kLanes, words + 2 * group.starts[0]);
        high = hn::LoadU(kLanes, words + 2 * group.starts[0] + 4);
    } else {
        // A block's eight words fill a 256-bit part.
        const auto blockWords = [&](std::size_t first) {
            return joinParts<32>(kLanes, [&](auto d, std::size_t k) {
                return hn::LoadU(d, words + 2 * group.starts[first + k]);
            });
        };
        low = blockWords(0);
        high = blockWords(kBlocksAtOnce / 2);
    }
    targetMeans = hn::ConcatEven(kLanes, high, low);
    terms = hn::ConcatOdd(kLanes, high, low);
}

using Bytes = hn::Repartition<std::uint8_t, Lanes>;
using ByteVector = hn::VFromD<Bytes>;

// The marks of the group's blocks, sixteen bytes each: 0-7 its row's from the
// pixel left of its first centre on, 8-11 the row above's over its centres,
// 12-15 the row below's.
HWY_INLINE ByteVector marksOf(const std::uint8_t* marks, const BlockGroup& group,
                              std::int32_t stride) {
    const hn::Repartition<std::uint64_t, Lanes> words;
    return hn::BitCast(Bytes(), joinParts<16>(words, [&](auto d, std::size_t k) {
                           const std::uint8_t* first = marks + group.starts[k];
                           std::uint64_t row;
                           std::uint32_t above;
                           std::uint32_t below;
                           std::memcpy(&row, first - 1, sizeof row);
                           std::memcpy(&above, first - stride, sizeof above);
                           std::memcpy(&below, first + stride, sizeof below);
                           const std::uint64_t column = above | std::uint64_t{below} << 32;
                           return hn::InterleaveLower(d, hn::Set(d, row), hn::Set(d, column));
                       }));
}

// The bytes of `bytes` that `indices` name, within each 128-bit part.
HWY_INLINE ByteVector lookUpBytes(ByteVector bytes, ByteVector indices) {
#if HWY_TARGET == HWY_WASM
    // Highway 1.0.3 looks them up one at a time here, for a browser's bug fixed
    // since; the instruction takes them all at once.
    return ByteVector{wasm_i8x16_swizzle(bytes.raw, indices.raw)};
#else
    return hn::TableLookupBytes(bytes, indices);
#endif
}

// For a stencil position, the bytes of marksOf that bring each centre's mark to
// all four bytes of its lane, where the drawn bit is the lane's sign bit.
struct MarkBytes {
    alignas(16) std::uint8_t bytes[16];
};

constexpr MarkBytes marksFrom(int first) {
    MarkBytes indices{};
    for (int lane = 0; lane < kBlockWidth; ++lane) {
        for (int byte = 0; byte < 4; ++byte) {
            indices.bytes[4 * lane + byte] = static_cast<std::uint8_t>(first + lane);
        }
    }
    return indices;
}

// `curveColor` where `drawn`'s sign bit is set, `old` elsewhere.
HWY_INLINE Vector ifDrawn(Vector drawn, Vector curveColor, Vector old) {
#if HWY_TARGET == HWY_SSSE3
    // Highway 1.0.3's SSSE3 form, which has no blend, takes any bit for the sign.
    drawn = hn::BroadcastSignBit(drawn);
#endif
    return hn::IfNegativeThenElse(drawn, curveColor, old);
}

#if HWY_TARGET != HWY_AVX3 && HWY_TARGET != HWY_AVX3_DL && !HWY_HAVE_SCALABLE

// For each choice of four lanes, the bytes that bring the chosen lanes, in order,
// to the lowest lanes.
struct ChosenBytes {
    alignas(16) std::uint8_t bytes[16];
};

constexpr ChosenBytes chosenBytes(unsigned chosen) {
    ChosenBytes indices{};
    int next = 0;
    for (int lane = 0; lane < 4; ++lane) {
        if ((chosen >> lane & 1) != 0) {
            for (int byte = 0; byte < 4; ++byte) {
                indices.bytes[4 * next + byte] = static_cast<std::uint8_t>(4 * lane + byte);
            }
            ++next;
        }
    }
    return indices;
}

template <std::size_t... kChoices>
constexpr auto chosenBytesTable(std::index_sequence<kChoices...>) {
    return std::array<ChosenBytes, sizeof...(kChoices)>{chosenBytes(kChoices)...};
}

alignas(16) constexpr auto kChosenBytes = chosenBytesTable(std::make_index_sequence<16>());

// For each choice of eight lanes, the chosen lanes in order, four bits each.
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

#endif

// The lanes of `values` that `chosen` chooses, side by side from the lowest lane;
// the lanes above them are left undefined. AVX-512 and SVE have an instruction
// for it; elsewhere Highway 1.0.3 copies its table of choices onto the stack in
// every call, so the choices are looked up here.
HWY_INLINE Vector compressLanes(Vector values, Mask chosen) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL || HWY_HAVE_SCALABLE
    return hn::Compress(values, chosen);
#else
    static_assert(hn::MaxLanes(kLanes) == 4 || hn::MaxLanes(kLanes) == 8);
    std::uint8_t bits[8];
    hn::StoreMaskBits(kLanes, chosen, bits);
    if constexpr (hn::MaxLanes(kLanes) == 4) {
        return hn::BitCast(kLanes, lookUpBytes(hn::BitCast(Bytes(), values),
                                               hn::Load(Bytes(), kChosenBytes[bits[0]].bytes)));
    } else {
        const hn::RebindToUnsigned<Lanes> unsignedLanes;
        alignas(32) static constexpr std::uint32_t kShifts[8] = {0, 4, 8, 12, 16, 20, 24, 28};
        const auto sources = hn::And(hn::Shr(hn::Set(unsignedLanes, kChosenLanes[bits[0]]),
                                             hn::Load(unsignedLanes, kShifts)),
                                     hn::Set(unsignedLanes, 7));
        return hn::TableLookupLanes(values,
                                    hn::IndicesFromVec(kLanes, hn::BitCast(kLanes, sources)));
    }
#endif
}

// A sum of 32-bit lanes. Added in those lanes, which hold sixteen terms with room
// to spare, and carried into a whole number after every sixteen: widening each
// addition costs more. (Vectors cannot be members where their size is not known
// when compiling, as on SVE.)
struct LaneSum {
    std::int64_t carried = 0;
    int added = 0;
};

HWY_INLINE void carry(Vector& lanes, LaneSum& sum) {
    sum.carried += hn::GetLane(hn::SumOfLanes(kLanes, lanes));
    lanes = hn::Zero(kLanes);
    sum.added = 0;
}

HWY_INLINE void add(Vector& lanes, LaneSum& sum, Vector values) {
    lanes = hn::Add(lanes, values);
    if (++sum.added == 16) {
        carry(lanes, sum);
    }
}

HWY_INLINE std::int64_t total(Vector& lanes, LaneSum& sum) {
    carry(lanes, sum);
    return sum.carried;
}

// The differences of the group's centres' means from the target's, packed in
// ten-bit fields (red, green, blue), their committed terms, the centres the
// blocks list and those of them that a drawn pixel reaches.
HWY_INLINE void groupDifferences(const TermChangeInput& input, const BlockGroup& group,
                                 Vector& packed, Vector& before, Mask& listed, Mask& counted) {
    const std::int32_t stride = input.stride;
    const ByteVector marks = marksOf(input.marks, group, stride);
    // The centres, their left and right neighbours, the pixels above and below them.
    const std::int32_t offsets[5] = {0, -1, 1, -stride, stride};
    alignas(16) static constexpr MarkBytes kStencilMarks[5] = {
        marksFrom(1), marksFrom(0), marksFrom(2), marksFrom(8), marksFrom(12)};
    // Colours are summed whole. Less their green fields' sum, that holds red's sum
    // and blue's in the two halves of each lane, five of 255 being far below 2^16.
    const Vector greenField = hn::Set(kLanes, 0xFF00);
    const Vector curveColor = hn::Set(kLanes, static_cast<std::int32_t>(input.color));
    Vector colors = hn::Zero(kLanes);
    Vector greenFields = colors;
    Vector drawnAny = colors;
    for (int position = 0; position < 5; ++position) {
        const Vector old = pixelsAt(input.committed, group, offsets[position]);
        const Vector drawn = hn::BitCast(
            kLanes, lookUpBytes(marks, hn::LoadDup128(Bytes(), kStencilMarks[position].bytes)));
        const Vector color = ifDrawn(drawn, curveColor, old);
        drawnAny = hn::Or(drawnAny, drawn);
        colors = hn::Add(colors, color);
        greenFields = hn::Add(greenFields, hn::And(color, greenField));
    }
    // x / 5 for 0 <= x < 2^16 as (x * 52429) >> 18, in 16-bit halves.
    const hn::Repartition<std::uint16_t, Lanes> halves;
    const auto fifth = hn::Set(halves, 52429);
    const auto meanRedBlue =
        hn::ShiftRight<2>(hn::MulHigh(hn::BitCast(halves, hn::Sub(colors, greenFields)), fifth));
    const auto meanGreen =
        hn::ShiftRight<2>(hn::MulHigh(hn::BitCast(halves, hn::ShiftRight<8>(greenFields)), fifth));
    Vector target;
    cachedOf(input.cached, group, target, before);
    const Vector dRedBlue = hn::BitCast(
        kLanes,
        hn::Sub(meanRedBlue, hn::BitCast(halves, hn::And(target, hn::Set(kLanes, 0x00FF00FF)))));
    const Vector dR = hn::ShiftRight<16>(hn::ShiftLeft<16>(dRedBlue));
    const Vector dB = hn::ShiftRight<16>(dRedBlue);
    const Vector dG = hn::Sub(hn::BitCast(kLanes, meanGreen),
                              hn::And(hn::ShiftRight<8>(target), hn::Set(kLanes, 0xFF)));
    const Vector field = hn::Set(kLanes, 0x3FF);
    packed = hn::Or(hn::And(dR, field), hn::Or(hn::ShiftLeft<10>(hn::And(dG, field)),
                                               hn::ShiftLeft<20>(hn::And(dB, field))));
    listed = listedCentres(group);
    counted = hn::And(listed, hn::Lt(drawnAny, hn::Zero(kLanes)));
}

template <int kShift>
HWY_INLINE Vector unpackField(Vector packed) {
    return hn::ShiftRight<22>(hn::ShiftLeft<22 - kShift>(packed));
}

using Floats = hn::RebindToFloat<Lanes>;
using FloatVector = hn::VFromD<Floats>;
using FloatMask = decltype(hn::MaskFromVec(hn::Zero(Floats())));

// The lanes where `quotient`, `numerator` / `divisor` for a whole `numerator`, is a
// whole number other than zero.
HWY_INLINE FloatMask wholeNonZero(FloatVector quotient, FloatVector numerator, float divisor) {
    const Floats floats;
    return hn::And(hn::Eq(hn::Mul(hn::Round(quotient), hn::Set(floats, divisor)), numerator),
                   hn::Ne(numerator, hn::Zero(floats)));
}

#if HWY_NATIVE_FMA

// pixelTerm in double precision, each operation as it does it, fused
// multiply-adds included, so that every lane rounds exactly as it does.
template <class Half>
HWY_INLINE hn::VFromD<Half> pixelTermsInDoubles(Half half, hn::VFromD<Half> dR, hn::VFromD<Half> dG,
                                                hn::VFromD<Half> dB) {
    const hn::Repartition<double, Lanes> doubles;
    const auto times = [&](double factor) { return hn::Set(doubles, factor); };
    const auto r = hn::PromoteTo(doubles, dR);
    const auto g = hn::PromoteTo(doubles, dG);
    const auto b = hn::PromoteTo(doubles, dB);
    const auto p = hn::Add(hn::Mul(times(0.587), g), hn::Mul(times(0.299), r));
    const auto y = hn::MulAdd(times(0.114), b, p);
    const auto q = hn::MulAdd(times(0.1684), r, hn::Mul(times(0.3316), g));
    const auto cb = hn::Sub(hn::Mul(times(0.5), b), q);
    const auto s = hn::Sub(hn::Mul(times(0.5), r), hn::Mul(times(0.4187), g));
    const auto cr = hn::Sub(s, hn::Mul(times(0.0813), b));
    const auto yi = hn::DemoteTo(half, y);
    const auto cbi = hn::DemoteTo(half, cb);
    const auto cri = hn::DemoteTo(half, cr);
    return hn::Add(hn::ShiftLeft<2>(hn::Mul(yi, yi)),
                   hn::Add(hn::Mul(cbi, cbi), hn::Mul(cri, cri)));
}

// `terms` with pixelTerm in the lanes of `undecided`, the rare lanes that the
// single-precision form cannot decide.
HWY_NOINLINE Vector withUndecidedInDoubles(Vector terms, Vector dR, Vector dG, Vector dB,
                                           Mask undecided) {
    const hn::Half<Lanes> half;
    const Vector exact =
        hn::Combine(kLanes,
                    pixelTermsInDoubles(half, hn::UpperHalf(half, dR), hn::UpperHalf(half, dG),
                                        hn::UpperHalf(half, dB)),
                    pixelTermsInDoubles(half, hn::LowerHalf(half, dR), hn::LowerHalf(half, dG),
                                        hn::LowerHalf(half, dB)));
    return hn::IfThenElse(undecided, exact, terms);
}

#else

// `terms` with pixelTerm in the lanes of `undecided`, the rare lanes that the
// single-precision form cannot decide, one by one where the processor has no
// fused multiply-add for double precision.
HWY_NOINLINE Vector withUndecidedOneByOne(Vector terms, Vector dR, Vector dG, Vector dB,
                                          Mask undecided) {
    constexpr std::size_t kMost = hn::MaxLanes(kLanes);
    alignas(64) std::int32_t t[kMost];
    alignas(64) std::int32_t r[kMost];
    alignas(64) std::int32_t g[kMost];
    alignas(64) std::int32_t b[kMost];
    std::uint8_t lanes[(kMost + 7) / 8];
    hn::Store(terms, kLanes, t);
    hn::Store(dR, kLanes, r);
    hn::Store(dG, kLanes, g);
    hn::Store(dB, kLanes, b);
    hn::StoreMaskBits(kLanes, undecided, lanes);
    for (std::size_t lane = 0; lane < hn::Lanes(kLanes); ++lane) {
        if ((lanes[lane / 8] >> (lane % 8) & 1) != 0) {
            t[lane] = pixelTerm(r[lane], g[lane], b[lane]);
        }
    }
    return hn::Load(kLanes, t);
}

#endif

// The pixel terms of differences, exact in every lane of `counted`. 1000 Y,
// 10000 Cb and 10000 Cr are whole numbers below 2^24, which single precision
// holds. pixelTerm misses Y, Cb and Cr by less than 1e-12 and single precision by
// less than 4e-5, while a quotient that is not whole lies at least 1e-4 from
// every whole number: then both truncate alike. A whole, nonzero quotient of Y or
// Cr, where pixelTerm may land just below or above, is left to it; as
// pixelTermInWholeNumbers says, Cb's never needs it.
HWY_INLINE Vector termsOf(Vector dR, Vector dG, Vector dB, Mask counted) {
    const Floats floats;
    const auto times = [&](float factor) { return hn::Set(floats, factor); };
    const FloatVector r = hn::ConvertTo(floats, dR);
    const FloatVector g = hn::ConvertTo(floats, dG);
    const FloatVector b = hn::ConvertTo(floats, dB);
    // Every product and sum is a whole number below 2^24, so exact.
    const FloatVector n =
        hn::MulAdd(times(114), b, hn::MulAdd(times(587), g, hn::Mul(times(299), r)));
    const FloatVector m =
        hn::NegMulAdd(times(3316), g, hn::NegMulAdd(times(1684), r, hn::Mul(times(5000), b)));
    const FloatVector c =
        hn::NegMulAdd(times(813), b, hn::NegMulAdd(times(4187), g, hn::Mul(times(5000), r)));
    const FloatVector y = hn::Mul(n, times(0.001F));
    const FloatVector cb = hn::Mul(m, times(0.0001F));
    const FloatVector cr = hn::Mul(c, times(0.0001F));
    const FloatMask undecided =
        hn::And(hn::RebindMask(floats, counted),
                hn::Or(wholeNonZero(y, n, 1000), wholeNonZero(cr, c, 10000)));
    // Truncated, squared and summed in single precision too, as every value on
    // the way is a whole number below 2^23. Adding 2^23 then puts the sum in the
    // low bits of the float, where it is taken as a whole number: cheaper than
    // a conversion, which checks for overflow.
    const FloatVector yi = hn::Trunc(y);
    const FloatVector twiceY = hn::Add(yi, yi);
    const FloatVector cbi = hn::Trunc(cb);
    const FloatVector cri = hn::Trunc(cr);
    const FloatVector twoToThe23 = times(8388608.0F);
    const FloatVector sum = hn::MulAdd(twiceY, twiceY, hn::MulAdd(cbi, cbi, hn::Mul(cri, cri)));
    const Vector terms =
        hn::Sub(hn::BitCast(kLanes, hn::Add(sum, twoToThe23)), hn::BitCast(kLanes, twoToThe23));
    if (!hn::AllFalse(floats, undecided)) {
#if HWY_NATIVE_FMA
        return withUndecidedInDoubles(terms, dR, dG, dB, hn::RebindMask(kLanes, undecided));
#else
        return withUndecidedOneByOne(terms, dR, dG, dB, hn::RebindMask(kLanes, undecided));
#endif
    }
    return terms;
}

// Adds the terms of the gathered differences from `first` to `end`, a vector at
// a time, written back where asked.
HWY_INLINE void addNewTerms(const TermChangeInput& input, std::size_t first, std::size_t end,
                            Vector& lanes, LaneSum& sum) {
    const std::int32_t* const centres = gatheredCentres(input);
    const std::size_t count = hn::Lanes(kLanes);
    for (std::size_t lane = first; lane < end; lane += count) {
        const Mask counted = hn::FirstN(kLanes, end - lane);
        const Vector packed = hn::LoadU(kLanes, input.gathered + lane);
        const Vector after =
            hn::IfThenElseZero(counted, termsOf(unpackField<0>(packed), unpackField<10>(packed),
                                                unpackField<20>(packed), counted));
        if (input.updated != nullptr) {
            alignas(64) std::int32_t terms[hn::MaxLanes(kLanes)];
            hn::Store(after, kLanes, terms);
            for (std::size_t k = 0; k < count && lane + k < end; ++k) {
                input.updated[centres[lane + k]].term = terms[k];
            }
        }
        add(lanes, sum, after);
    }
}

// Two passes. The first computes every lane's means and keeps only the centres a
// drawn pixel reaches, side by side: the others' terms cannot change. The second
// computes the new terms of those, a vector at a time.
//
// Under a limit, every listed centre's committed term leaves the sum before
// either pass, and the passes take turns along the curve. As no term is
// negative, the sum can then only grow, and a candidate that cannot beat the
// limit is known as soon as it reaches it, most often a good way before the
// curve's end. Most candidates are such. (Some listed centres lie in a block
// beside the curve that no drawn pixel reaches; the first pass gives their
// committed terms back.) Without a limit, the first pass takes off the
// committed terms of the centres it keeps.
template <bool kUnderLimit>
HWY_INLINE std::int64_t sumTermChanges(const TermChangeInput& input) {
    std::int32_t* const differences = input.gathered;
    std::int32_t* const centres = gatheredCentres(input);  // only when the terms are written
    const std::size_t count = hn::Lanes(kLanes);
    Vector lanes = hn::Zero(kLanes);
    LaneSum sum;
    if (kUnderLimit) {
        for (std::size_t k = 0; k < input.blockCount; k += kBlocksAtOnce) {
            const BlockGroup group = groupAt(input, k);
            Vector means;
            Vector before;
            cachedOf(input.cached, group, means, before);
            add(lanes, sum, hn::Neg(hn::IfThenElseZero(listedCentres(group), before)));
        }
    }
    std::size_t kept = 0;
    std::size_t summed = 0;
    for (std::size_t k = 0; k < input.blockCount; k += kBlocksAtOnce) {
        if (k + kBlocksAhead + kBlocksAtOnce - 1 < input.blockCount) {
            for (std::size_t ahead = 0; ahead < kBlocksAtOnce; ++ahead) {
                prefetchBlock(input, input.blocks[k + kBlocksAhead + ahead]);
            }
        }
        const BlockGroup group = groupAt(input, k);
        Vector packed;
        Vector before;
        Mask listed;
        Mask counted;
        groupDifferences(input, group, packed, before, listed, counted);
        if (kUnderLimit) {
            // Listed centres that no drawn pixel reaches keep their committed term.
            add(lanes, sum, hn::IfThenElseZero(hn::AndNot(counted, listed), before));
        } else {
            add(lanes, sum, hn::Neg(hn::IfThenElseZero(counted, before)));
        }
        hn::StoreU(compressLanes(packed, counted), kLanes, differences + kept);
        if (input.updated != nullptr) {
            hn::StoreU(compressLanes(centresOf(group), counted), kLanes, centres + kept);
        }
        kept += hn::CountTrue(kLanes, counted);
        if (kUnderLimit && (k + kBlocksAtOnce) % kBlocksPerLimitCheck == 0) {
            const std::size_t whole = kept / count * count;
            addNewTerms(input, summed, whole, lanes, sum);
            summed = whole;
            const std::int64_t sumSoFar = total(lanes, sum);
            if (sumSoFar >= input.limit) {
                return sumSoFar;
            }
        }
    }
    addNewTerms(input, summed, kept, lanes, sum);
    return total(lanes, sum);
}

std::int64_t termChangesInVectors(const TermChangeInput& input) {
    return input.limit == kNoLimit ? sumTermChanges<false>(input) : sumTermChanges<true>(input);
}

void pixelTermsInVectors(const std::int32_t* dR, const std::int32_t* dG, const std::int32_t* dB,
                         std::int32_t* terms, std::size_t count) {
    for (std::size_t k = 0; k < count; k += hn::Lanes(kLanes)) {
        const Vector values = termsOf(hn::LoadU(kLanes, dR + k), hn::LoadU(kLanes, dG + k),
                                      hn::LoadU(kLanes, dB + k), hn::FirstN(kLanes, count - k));
        hn::StoreU(values, kLanes, terms + k);
    }
}

#endif  // HWY_TARGET == HWY_SCALAR

}  // namespace HWY_NAMESPACE
}  // namespace strandel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace strandel {

HWY_EXPORT(termChangesInVectors);
HWY_EXPORT(pixelTermsInVectors);

std::int64_t termChanges(const TermChangeInput& input) {
    return HWY_DYNAMIC_DISPATCH(termChangesInVectors)(input);
}

void vectorPixelTerms(const std::int32_t* dR, const std::int32_t* dG, const std::int32_t* dB,
                      std::int32_t* terms, std::size_t count) {
    HWY_DYNAMIC_DISPATCH(pixelTermsInVectors)(dR, dG, dB, terms, count);
}

}  // namespace strandel
#endif  // HWY_ONCE
