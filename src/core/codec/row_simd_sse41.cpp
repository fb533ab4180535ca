// Paeth unfiltering of 3- and 4-byte pixels in SSE4.1, beside the SSE2 kernel and the scalar
// reference of row_decoder.cpp, and held to them by the tests. Compiled for SSE4.1 alone, run
// only after CpuRuns has seen the processor support it.
//
// Each pixel depends on the one to its left, so a row is a chain of pixels and the time of a
// pixel is the length of that chain's link. The link here is short: what does not depend on the
// left pixel (the previous row's b and c, b - c and its size) is worked out for a whole group of
// four pixels beforehand, the choice between the three predictors takes two minimums, two
// compares and two byte blends, and the next pixel's left neighbour is one register move away.
// 3-byte pixels are spread to four bytes first, so both sizes share one kernel.
#include <smmintrin.h>

#include "codec/row_simd_x86.h"

namespace tevpng::simd {

namespace {

// Two pixels in 16-bit lanes, one in each half of the register: what the chain step needs of
// the previous row.
struct PreviousRow {
    __m128i b, c, bMinusC, pa;  // pa = |b - c|
};

PreviousRow PreviousOf(__m128i b, __m128i c) {
    const __m128i bMinusC = _mm_sub_epi16(b, c);
    return {b, c, bMinusC, _mm_abs_epi16(bMinusC)};
}

// The chain step: the pixel reconstructed from its filtered bytes x and its left neighbour a,
// in the lanes where both are (the other half of the register is left over). With p = a + b - c,
// pa = |p - a| = |b - c|, pb = |p - b| = |a - c| and pc = |p - c| = |(a - c) + (b - c)|; a wins
// when pa is no larger than the others, then b when pb is no larger than pc, else c. x and the
// predictor are below 256 in their 16-bit lanes, so a byte addition wraps them as the filter
// wants and leaves the high bytes zero.
inline __m128i PaethStep(__m128i a, __m128i x, const PreviousRow& p) {
    const __m128i aMinusC = _mm_sub_epi16(a, p.c);
    const __m128i pb = _mm_abs_epi16(aMinusC);
    const __m128i pc = _mm_abs_epi16(_mm_add_epi16(aMinusC, p.bMinusC));
    const __m128i notA = _mm_cmpgt_epi16(p.pa, _mm_min_epi16(pb, pc));
    const __m128i notB = _mm_cmpgt_epi16(pb, pc);
    const __m128i predictor = _mm_blendv_epi8(a, _mm_blendv_epi8(p.b, p.c, notB), notA);
    return _mm_add_epi8(x, predictor);
}

// Four pixels of four bytes a group; Bpp 3 spreads each to four bytes on the way in (the
// spare byte is zero in x, b and c, so it stays zero) and packs it back on the way out.
template <int Bpp>
class PaethGroupKernel {
public:
    // Inlined into the row loops, so that the pixel to the left stays in a register from one
    // group to the next.
    [[gnu::always_inline]] __m128i Group(__m128i xBytes, __m128i bBytes) {
        static_assert(Bpp == 3 || Bpp == 4);
        if constexpr (Bpp == 3) {
            const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
            xBytes = _mm_shuffle_epi8(xBytes, spread);
            bBytes = _mm_shuffle_epi8(bBytes, spread);
        }
        const __m128i zero = _mm_setzero_si128();
        const __m128i cBytes = _mm_or_si128(_mm_slli_si128(bBytes, 4), cLast_);
        cLast_ = _mm_srli_si128(bBytes, 12);
        // Pixels 0 and 1, in the low and the high half.
        const PreviousRow low = PreviousOf(_mm_cvtepu8_epi16(bBytes), _mm_cvtepu8_epi16(cBytes));
        const __m128i xLow = _mm_cvtepu8_epi16(xBytes);
        const __m128i r0 = PaethStep(a_, xLow, low);
        const __m128i r1 = PaethStep(_mm_unpacklo_epi64(r0, r0), xLow, low);
        // Pixels 2 and 3.
        const PreviousRow high = PreviousOf(_mm_unpackhi_epi8(bBytes, zero), _mm_unpackhi_epi8(cBytes, zero));
        const __m128i xHigh = _mm_unpackhi_epi8(xBytes, zero);
        const __m128i r2 = PaethStep(_mm_unpackhi_epi64(r1, r1), xHigh, high);
        const __m128i r3 = PaethStep(_mm_unpacklo_epi64(r2, r2), xHigh, high);
        a_ = _mm_unpackhi_epi64(r3, r3);
        const __m128i out = _mm_packus_epi16(_mm_blend_epi16(r0, r1, 0xF0), _mm_blend_epi16(r2, r3, 0xF0));
        if constexpr (Bpp == 3) {
            const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
            return _mm_shuffle_epi8(out, pack);
        } else {
            return out;
        }
    }

private:
    __m128i a_ = _mm_setzero_si128();      // the reconstructed pixel to the left, in the low half
    __m128i cLast_ = _mm_setzero_si128();  // the previous row's pixel before the group, at byte 0
};

}  // namespace

bool UnfilterRowSse41(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* previous, std::size_t n,
                      int step) {
    if (filter != kFilterTypePaeth || (step != 3 && step != 4)) return false;
    const std::size_t done = step == 3 ? OneRow<PaethGroupKernel<3>, 3>(row, previous, n)
                                       : OneRow<PaethGroupKernel<4>, 4>(row, previous, n);
    FinishUnfilterScalar(filter, row, previous, done, n, step);
    return true;
}

bool UnfilterRowPairSse41(std::uint8_t filter, std::uint8_t* first, const std::uint8_t* previous,
                          std::uint8_t* second, std::size_t n, int step) {
    if (filter != kFilterTypePaeth || (step != 3 && step != 4)) return false;
    const std::size_t done = step == 3 ? TwoRows<PaethGroupKernel<3>, 3>(first, previous, second, n)
                                       : TwoRows<PaethGroupKernel<4>, 4>(first, previous, second, n);
    FinishUnfilterScalar(filter, first, previous, done, n, step);
    FinishUnfilterScalar(filter, second, first, done, n, step);
    return true;
}

}  // namespace tevpng::simd
