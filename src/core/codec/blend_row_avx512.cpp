// The palette blend in AVX-512 with its byte instructions and byte permutes (BW, VBMI): sixty-four
// pixels a step. A palette's colours are looked up a channel at a time, each from a 256-byte
// table in four registers with two byte permutes, where gathers fetched them a dword at a time;
// the four channels are then interleaved into pixels. Opaque pixels are stored with a byte mask
// that leaves the surface's fourth bytes alone, so the surface is not even read for them.
// Compiled for AVX-512 BW and VBMI alone, run only after CpuRuns has seen the processor and its
// operating system support it; the last pixels of a row go to the SSE2 blend.
//
// Shuffles and permutes all go to one port, and the two-table byte permute takes it for two
// cycles, so the step is written to spend that port on the lookups and the interleaving alone:
// the blend's arithmetic uses shifts, bitwise selects and multiply-adds, which the other port
// shares, and the masks come from shifts and moves to mask registers.
#include "codec/blend_row_x86.h"

namespace tevpng::blend {

namespace {

inline __m512i Load64(const void* p) { return _mm512_loadu_si512(p); }

// One channel of the palette, entries 0..63, 64..127, 128..191 and 192..255.
struct ChannelTable {
    __m512i t0, t1, t2, t3;

    explicit ChannelTable(const std::uint8_t* table)
        : t0(Load64(table)), t1(Load64(table + 64)), t2(Load64(table + 128)), t3(Load64(table + 192)) {}

    // table[i] for each of the 64 index bytes of i. The low seven bits pick among 128 entries
    // of either half, the top bit picks the half: the lower half's permute keeps the index
    // where the upper half is wanted, and the upper half's permute looks that index up in
    // place and keeps the lower half's result elsewhere, so no blend joins the two.
    __m512i LookUp(__m512i i, __mmask64 lowerHalf, __mmask64 upperHalf) const {
        const __m512i lowerOrIndex = _mm512_mask2_permutex2var_epi8(t0, i, lowerHalf, t1);
        return _mm512_mask2_permutex2var_epi8(t2, lowerOrIndex, upperHalf, t3);
    }
};

// The order the indices are looked up in: the byte unpacks below interleave the four channel
// registers lane by lane, and with the indices in this order their results are pixels 0..15,
// 16..31, 32..47 and 48..63. Byte 4m + r of lane k is pixel 16m + 4k + r.
inline __m512i InterleavingOrder() {
    alignas(64) static constexpr std::uint8_t order[64] = {
        0,  1,  2,  3,  16, 17, 18, 19, 32, 33, 34, 35, 48, 49, 50, 51,  //
        4,  5,  6,  7,  20, 21, 22, 23, 36, 37, 38, 39, 52, 53, 54, 55,  //
        8,  9,  10, 11, 24, 25, 26, 27, 40, 41, 42, 43, 56, 57, 58, 59,  //
        12, 13, 14, 15, 28, 29, 30, 31, 44, 45, 46, 47, 60, 61, 62, 63};
    return Load64(order);
}

// The even bytes of `even` with the odd bytes of `odd` (evenBytes: 0x00FF in each word). The
// instruction writes over its first operand, a value that dies here, where the mask would have
// to be copied first.
inline __m512i EvenAndOdd(__m512i even, __m512i odd, __m512i evenBytes) {
    return _mm512_ternarylogic_epi32(even, odd, evenBytes, 0xE4);  // evenBytes ? even : odd
}

// The value as it is, which the compiler can no longer see to be a constant: it then keeps it
// in a register (or a stack slot) where it would make it anew from an immediate at every use,
// a broadcast that takes the shuffle port.
inline __m512i Kept(__m512i v) {
    __asm__("" : "+v"(v));
    return v;
}

// The constants of the blend below, made once a row.
struct BlendConstants {
    // A pixel's byte 3 in each of its four bytes.
    alignas(64) static constexpr std::uint8_t kAlphaEverywhere[64] = {
        3,  3,  3,  3,  7,  7,  7,  7,  11, 11, 11, 11, 15, 15, 15, 15, 3,  3,  3,  3,  7,  7,
        7,  7,  11, 11, 11, 11, 15, 15, 15, 15, 3,  3,  3,  3,  7,  7,  7,  7,  11, 11, 11, 11,
        15, 15, 15, 15, 3,  3,  3,  3,  7,  7,  7,  7,  11, 11, 11, 11, 15, 15, 15, 15};
    __m512i alphaEverywhere = Kept(Load64(kAlphaEverywhere));
    __m512i evenBytes = Kept(_mm512_set1_epi16(0x00FF));
    __m512i bias = Kept(_mm512_set1_epi8(static_cast<char>(0x80)));
    __m512i rebias = Kept(_mm512_set1_epi16(static_cast<short>(32640 + 255)));
    __m512i secondWeight = Kept(_mm512_set1_epi16(static_cast<short>(0xFF00)));
    __m512i alphaOne = Kept(_mm512_set1_epi32(0x01000000));
    __m512i partialAlphaBits = Kept(_mm512_set1_epi32(static_cast<int>(0xFE000000u)));
};

// Sixteen blended surface pixels d under the blue, green, red, alpha pixels s:
// (s a + (255 - a) d + 255) >> 8 for each colour byte, the fourth byte left to the store's mask.
// Each 16-bit word pairs a byte of s with the same byte of d, the even bytes (blue, red) in one
// register and the odd ones (green, fourth) in another, moved there by shifts and selects, so
// one unsigned-by-signed multiply-add with the weights (a, 255 - a) blends a pair. Both values
// are biased by -128 to be signed, and the bias comes back in the constant:
// a (s - 128) + (255 - a)(d - 128) + 128 * 255 + 255.
inline __m512i BlendBgra16(__m512i d, __m512i s, const BlendConstants& k) {
    // Each pixel's alpha in both bytes of both its words; the xor makes the second 255 - a.
    const __m512i weights = _mm512_xor_si512(_mm512_shuffle_epi8(s, k.alphaEverywhere), k.secondWeight);
    const __m512i sSigned = _mm512_xor_si512(s, k.bias), dSigned = _mm512_xor_si512(d, k.bias);
    const __m512i even = EvenAndOdd(sSigned, _mm512_slli_epi16(dSigned, 8), k.evenBytes);
    const __m512i odd = EvenAndOdd(_mm512_srli_epi16(sSigned, 8), dSigned, k.evenBytes);
    const __m512i sumEven = _mm512_add_epi16(_mm512_maddubs_epi16(weights, even), k.rebias);
    const __m512i sumOdd = _mm512_add_epi16(_mm512_maddubs_epi16(weights, odd), k.rebias);
    return EvenAndOdd(_mm512_srli_epi16(sumEven, 8), sumOdd, k.evenBytes);
}

// The colour bytes of every pixel (not the fourth): the byte mask pixels are stored with.
// Taken from a vector constant's top bits: 32-bit code would write a 64-bit constant as two
// dwords and read it back as one qword, a load that waits for both stores.
inline __mmask64 ColourBytes() { return _mm512_movepi8_mask(_mm512_set1_epi32(0x00808080)); }

// The colour bytes (not the fourth) of those of the sixteen blue, green, red, alpha pixels s that
// are opaque, where each is either transparent or opaque: then the alpha's top bit tells them
// apart, and a shift and a move to a mask take it there without a shuffle. (The zero-masking
// shift is the plain one; GCC warns of an undefined operand in the unmasked intrinsic.)
inline __mmask64 OpaqueColourBytes(__m512i s) {
    const __m512i opaqueAll = _mm512_maskz_srai_epi32(0xFFFF, s, 31);
    return _kand_mask64(_mm512_movepi8_mask(opaqueAll), ColourBytes());
}

// Sixteen blue, green, red, alpha pixels s laid over the surface at `out`: blended where any of
// them is partly transparent, otherwise their opaque colours stored alone, so that sixteen
// transparent pixels leave their cache lines unread and unwritten. Alpha + 1 has one of its top
// seven bits set unless alpha is 0 or 255 (255 + 1 carries out of the pixel).
inline void Lay16(std::uint8_t* out, __m512i s, const BlendConstants& k) {
    if (_mm512_test_epi32_mask(_mm512_add_epi32(s, k.alphaOne), k.partialAlphaBits) == 0) {
        _mm512_mask_storeu_epi8(out, OpaqueColourBytes(s), s);
        return;
    }
    _mm512_mask_storeu_epi8(out, ColourBytes(), BlendBgra16(Load64(out), s, k));
}

// The step's masks stay in mask registers and are tested there (kortest): 32-bit code would
// otherwise move each 64-bit mask into two general registers to test it.
void Indexed8Avx512Vbmi(std::uint8_t* surface, const std::uint8_t* indices, const BlendPalette& palette,
                        int count) {
    const ChannelTable blue(palette.channels[0]), green(palette.channels[1]), red(palette.channels[2]),
        alpha(palette.channels[3]);
    const __m512i order = InterleavingOrder();
    const BlendConstants constants;
    int x = 0;
    for (; x <= count - 64; x += 64) {
        const __m512i i = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, order, Load64(indices + x));
        const __mmask64 upperHalf = _mm512_movepi8_mask(i), lowerHalf = _knot_mask64(upperHalf);
        const __m512i a = alpha.LookUp(i, lowerHalf, upperHalf);
        const __mmask64 shown = _mm512_test_epi8_mask(a, a);
        if (_kortestz_mask64_u8(shown, shown)) continue;  // all 64 transparent
        // Pixels shown but not opaque: those that need the arithmetic.
        const __mmask64 partial = _mm512_mask_cmpneq_epi8_mask(shown, a, _mm512_set1_epi8(-1));
        const __m512i b = blue.LookUp(i, lowerHalf, upperHalf), g = green.LookUp(i, lowerHalf, upperHalf),
                      r = red.LookUp(i, lowerHalf, upperHalf);
        const __m512i bgLo = _mm512_unpacklo_epi8(b, g), bgHi = _mm512_unpackhi_epi8(b, g);
        const __m512i raLo = _mm512_unpacklo_epi8(r, a), raHi = _mm512_unpackhi_epi8(r, a);
        std::uint8_t* out = surface + 4 * x;
        const __m512i p0 = _mm512_unpacklo_epi16(bgLo, raLo), p1 = _mm512_unpackhi_epi16(bgLo, raLo);
        const __m512i p2 = _mm512_unpacklo_epi16(bgHi, raHi), p3 = _mm512_unpackhi_epi16(bgHi, raHi);
        if (_kortestz_mask64_u8(partial, partial)) {
            // Every pixel transparent or opaque, as inside a sprite's figures and around them:
            // the opaque colours stored without a branch for each sixteen.
            _mm512_mask_storeu_epi8(out, OpaqueColourBytes(p0), p0);
            _mm512_mask_storeu_epi8(out + 64, OpaqueColourBytes(p1), p1);
            _mm512_mask_storeu_epi8(out + 128, OpaqueColourBytes(p2), p2);
            _mm512_mask_storeu_epi8(out + 192, OpaqueColourBytes(p3), p3);
            continue;
        }
        Lay16(out, p0, constants);
        Lay16(out + 64, p1, constants);
        Lay16(out + 128, p2, constants);
        Lay16(out + 192, p3, constants);
    }
    Indexed8Sse2(surface + 4 * x, indices + x, palette, count - x);
}

}  // namespace

const PaletteBlend kAvx512VbmiPalette = PaletteRow<Indexed8Avx512Vbmi>;

}  // namespace tevpng::blend
