// Paeth unfiltering of 3- and 4-byte pixels in SSE4.1, beside the SSE2 kernel and the scalar
// reference of row_decoder.cpp, and held to them by the tests. Compiled for SSE4.1 alone, run
// only after CpuRuns has seen the processor support it.
//
// Each pixel depends on the one to its left, so a row is a chain of pixels and the time of a
// pixel is the length of that chain's link. The link here is short: what does not depend on the
// left pixel (the previous row's b and c, b - c and its size) is worked out for a whole group of
// four pixels beforehand, the choice between the three predictors takes two minimums, two
// compares and two byte blends, and the next pixel's left neighbour is one register move away.
// 3-byte pixels are spread to four bytes first, so both sizes share one kernel. Four rows of
// one filter are reconstructed together, two pixels a chain step (PaethPairKernel).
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

// A group of 3-byte pixels spread to four bytes a pixel (the fourth zero), and packed back.
template <int Bpp>
[[gnu::always_inline]] inline __m128i Spread(__m128i v) {
    if constexpr (Bpp == 3) {
        return _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
    } else {
        return v;
    }
}
template <int Bpp>
[[gnu::always_inline]] inline __m128i Pack(__m128i v) {
    if constexpr (Bpp == 3) {
        return _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    } else {
        return v;
    }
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
        xBytes = Spread<Bpp>(xBytes);
        bBytes = Spread<Bpp>(bBytes);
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
        return Pack<Bpp>(_mm_packus_epi16(_mm_blend_epi16(r0, r1, 0xF0), _mm_blend_epi16(r2, r3, 0xF0)));
    }

private:
    __m128i a_ = _mm_setzero_si128();      // the reconstructed pixel to the left, in the low half
    __m128i cLast_ = _mm_setzero_si128();  // the previous row's pixel before the group, at byte 0
};

// Four rows at once, in two pairs: each register holds a pixel of one row in its low half and
// the pixel of the row below, one group behind, in its high half, so one chain step
// reconstructs two pixels, and the two pairs are two chains the processor runs side by side.
// The single-row kernel above computes only one useful half of each step and leaves the
// processor waiting on its chain; this one does twice the pixels for the same instructions.
// Its inputs are spread to four bytes a pixel (the fourth zero), and so are its results.
class PaethPairKernel {
public:
    // upperX, upperB: the upper row's filtered group and the row above it there; lowerX: the
    // lower row's filtered group one group behind, whose row above is the upper row's previous
    // result. Zero inputs for a row that has no group yet (or any more) give zero results, and
    // leave that row's carried state as a fresh row's.
    [[gnu::always_inline]] void Group(__m128i upperX, __m128i upperB, __m128i lowerX, __m128i& upper,
                                      __m128i& lower) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i lowerB = above_;
        const __m128i upperC = _mm_or_si128(_mm_slli_si128(upperB, 4), upperCLast_);
        upperCLast_ = _mm_srli_si128(upperB, 12);
        const __m128i lowerC = _mm_or_si128(_mm_slli_si128(lowerB, 4), lowerCLast_);
        lowerCLast_ = _mm_srli_si128(lowerB, 12);
        // Pixels 0, 1 and 2, 3 of both rows, each pixel of the upper row beside its twin below.
        const __m128i x01 = _mm_unpacklo_epi32(upperX, lowerX), x23 = _mm_unpackhi_epi32(upperX, lowerX);
        const __m128i b01 = _mm_unpacklo_epi32(upperB, lowerB), b23 = _mm_unpackhi_epi32(upperB, lowerB);
        const __m128i c01 = _mm_unpacklo_epi32(upperC, lowerC), c23 = _mm_unpackhi_epi32(upperC, lowerC);
        const PreviousRow p0 = PreviousOf(_mm_cvtepu8_epi16(b01), _mm_cvtepu8_epi16(c01));
        const PreviousRow p1 = PreviousOf(_mm_unpackhi_epi8(b01, zero), _mm_unpackhi_epi8(c01, zero));
        const PreviousRow p2 = PreviousOf(_mm_cvtepu8_epi16(b23), _mm_cvtepu8_epi16(c23));
        const PreviousRow p3 = PreviousOf(_mm_unpackhi_epi8(b23, zero), _mm_unpackhi_epi8(c23, zero));
        const __m128i r0 = PaethStep(a_, _mm_cvtepu8_epi16(x01), p0);
        const __m128i r1 = PaethStep(r0, _mm_unpackhi_epi8(x01, zero), p1);
        const __m128i r2 = PaethStep(r1, _mm_cvtepu8_epi16(x23), p2);
        const __m128i r3 = PaethStep(r2, _mm_unpackhi_epi8(x23, zero), p3);
        a_ = r3;
        // Bytes of upper 0, lower 0, upper 1, lower 1 and of pixels 2, 3: each row's dwords.
        const __m128 r01 = _mm_castsi128_ps(_mm_packus_epi16(r0, r1));
        const __m128 r23 = _mm_castsi128_ps(_mm_packus_epi16(r2, r3));
        upper = _mm_castps_si128(_mm_shuffle_ps(r01, r23, _MM_SHUFFLE(2, 0, 2, 0)));
        lower = _mm_castps_si128(_mm_shuffle_ps(r01, r23, _MM_SHUFFLE(3, 1, 3, 1)));
        above_ = upper;
    }

private:
    __m128i a_ = _mm_setzero_si128();           // both rows' pixels to the left
    __m128i upperCLast_ = _mm_setzero_si128();  // the previous rows' pixels before the groups,
    __m128i lowerCLast_ = _mm_setzero_si128();  // at byte 0
    __m128i above_ = _mm_setzero_si128();       // the upper row's last group: the lower row's b
};

// Rows 0..3 in a wavefront, row r on group s - r at step s: the upper pair takes rows 0 and 1,
// the lower pair rows 2 and 3, with row 1's results of the step before as row 2's row above.
// Returns the bytes of the whole groups, as OneRow does.
template <int Bpp>
std::size_t FourRows(std::uint8_t* const rows[4], const std::uint8_t* previous, std::size_t n) {
    constexpr int bytes = kGroupBytes<Bpp>;
    if (n < 16) return 0;
    const std::size_t groups = (n - 16) / bytes + 1;  // every group's 16-byte load inside the row
    const __m128i zero = _mm_setzero_si128();
    PaethPairKernel upperPair, lowerPair;
    __m128i row1 = zero;  // row 1's last result: row 2's row above
    const auto load = [&](int row, std::size_t group) {
        return Spread<Bpp>(Load(rows[row] + group * bytes));
    };
    const auto store = [&](int row, std::size_t group, __m128i v) {
        StoreGroup<bytes>(rows[row] + group * bytes, Pack<Bpp>(v));
    };
    // At the first and last three steps some rows have no group: they take zeros, and their
    // results are not stored.
    const auto step = [&](std::size_t s, bool edge) {
        bool on[4];
        for (int r = 0; r < 4; ++r) on[r] = !edge || (s >= static_cast<std::size_t>(r) && s - r < groups);
        __m128i result[4];
        upperPair.Group(on[0] ? load(0, s) : zero, on[0] ? Spread<Bpp>(Load(previous + s * bytes)) : zero,
                        on[1] ? load(1, s - 1) : zero, result[0], result[1]);
        lowerPair.Group(on[2] ? load(2, s - 2) : zero, row1, on[3] ? load(3, s - 3) : zero, result[2],
                        result[3]);
        row1 = result[1];
        for (int r = 0; r < 4; ++r)
            if (on[r]) store(r, s - r, result[r]);
    };
    std::size_t s = 0;
    for (; s < 3; ++s) step(s, true);
    for (; s < groups; ++s) step(s, false);
    for (; s < groups + 3; ++s) step(s, true);
    return groups * bytes;
}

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

bool UnfilterRowQuadSse41(std::uint8_t filter, std::uint8_t* const rows[4], const std::uint8_t* previous,
                          std::size_t n, int step) {
    if (filter != kFilterTypePaeth || (step != 3 && step != 4)) return false;
    const std::size_t done = step == 3 ? FourRows<3>(rows, previous, n) : FourRows<4>(rows, previous, n);
    FinishUnfilterScalar(filter, rows[0], previous, done, n, step);
    for (int r = 1; r < 4; ++r) FinishUnfilterScalar(filter, rows[r], rows[r - 1], done, n, step);
    return true;
}

}  // namespace tevpng::simd
