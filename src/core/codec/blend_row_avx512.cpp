// The palette blend in AVX-512 with its byte instructions and byte permutes (BW, VBMI): sixty-four
// pixels a step. A palette's colours are looked up a channel at a time, each from a 256-byte
// table in four registers with two byte permutes, where gathers fetched them a dword at a time;
// the four channels are then interleaved into pixels. Opaque pixels are stored with a byte mask
// that leaves the surface's fourth bytes alone, so the surface is not even read for them.
// Compiled for AVX-512 BW and VBMI alone, run only after CpuRuns has seen the processor and its
// operating system support it; the last pixels of a row go to the SSE2 blend.
#include "codec/blend_row_x86.h"

namespace tevpng::blend {

namespace {

inline __m512i Load16(const void* p) { return _mm512_loadu_si512(p); }

// One channel of the palette, entries 0..63, 64..127, 128..191 and 192..255.
struct ChannelTable {
    __m512i t0, t1, t2, t3;

    explicit ChannelTable(const std::uint8_t* table)
        : t0(Load16(table)), t1(Load16(table + 64)), t2(Load16(table + 128)), t3(Load16(table + 192)) {}

    // table[i] for each of the 64 index bytes of i: the low seven bits pick among 128 entries
    // of either half, the top bit picks the half.
    __m512i LookUp(__m512i i, __mmask64 upperHalf) const {
        const __m512i lower = _mm512_permutex2var_epi8(t0, i, t1);
        const __m512i upper = _mm512_permutex2var_epi8(t2, i, t3);
        return _mm512_mask_blend_epi8(upperHalf, lower, upper);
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
    return Load16(order);
}

// Sixteen blended surface pixels d under the blue, green, red, alpha pixels s, with the
// weights of the AVX2 blend (blend_row_avx2.cpp): one unsigned-by-signed multiply-add per
// pair of colour bytes, (0, 255) for the fourth byte, which so comes out as d.
inline __m512i BlendBgra16(__m512i d, __m512i s) {
    // Each pixel's alpha byte twice for each colour byte and none for the fourth (-1 gives
    // zero), in the pixel order of unpacklo (pixels 0, 1 of a lane) and unpackhi (2, 3).
    alignas(64) static constexpr std::int8_t kPairsLo[64] = {
        3,  3,  3,  3,  3, 3, -1, -1, 7,  7,  7,  7,  7, 7, -1, -1, 3,  3,  3,  3, 3, 3,
        -1, -1, 7,  7,  7, 7, 7,  7,  -1, -1, 3,  3,  3, 3, 3,  3,  -1, -1, 7,  7, 7, 7,
        7,  7,  -1, -1, 3, 3, 3,  3,  3,  3,  -1, -1, 7, 7, 7,  7,  7,  7,  -1, -1};
    alignas(64) static constexpr std::int8_t kPairsHi[64] = {
        11, 11, 11, 11, 11, 11, -1, -1, 15, 15, 15, 15, 15, 15, -1, -1,  //
        11, 11, 11, 11, 11, 11, -1, -1, 15, 15, 15, 15, 15, 15, -1, -1,  //
        11, 11, 11, 11, 11, 11, -1, -1, 15, 15, 15, 15, 15, 15, -1, -1,  //
        11, 11, 11, 11, 11, 11, -1, -1, 15, 15, 15, 15, 15, 15, -1, -1};
    const __m512i pairsLo = Load16(kPairsLo);
    const __m512i pairsHi = Load16(kPairsHi);
    const __m512i complementSecond = _mm512_set1_epi16(static_cast<short>(0xFF00));
    const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i rebias = _mm512_set1_epi16(static_cast<short>(32640 + 255));
    const __m512i sSigned = _mm512_xor_si512(s, bias);
    const __m512i dSigned = _mm512_xor_si512(d, bias);
    const __m512i wLo = _mm512_xor_si512(_mm512_shuffle_epi8(s, pairsLo), complementSecond);
    const __m512i wHi = _mm512_xor_si512(_mm512_shuffle_epi8(s, pairsHi), complementSecond);
    const __m512i sumLo =
        _mm512_add_epi16(_mm512_maddubs_epi16(wLo, _mm512_unpacklo_epi8(sSigned, dSigned)), rebias);
    const __m512i sumHi =
        _mm512_add_epi16(_mm512_maddubs_epi16(wHi, _mm512_unpackhi_epi8(sSigned, dSigned)), rebias);
    return _mm512_packus_epi16(_mm512_srli_epi16(sumLo, 8), _mm512_srli_epi16(sumHi, 8));
}

// The colour bytes of every pixel (not the fourth): the byte mask opaque pixels are stored with.
// Taken from a vector constant's top bits: 32-bit code would write a 64-bit constant as two
// dwords and read it back as one qword, a load that waits for both stores.
inline __mmask64 ColourBytes() { return _mm512_movepi8_mask(_mm512_set1_epi32(0x00808080)); }

// Sixteen blue, green, red, alpha pixels s laid over the surface at `out`: passed over where all
// are transparent, their colours stored where all are opaque (the fourth bytes left alone),
// blended otherwise. The masks are the group's own, sixteen bits each, so that 32-bit code
// tests them in one register.
inline void Lay16(std::uint8_t* out, __m512i s) {
    const __m512i alphaBits = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const __mmask16 shown = _mm512_test_epi32_mask(s, alphaBits);
    if (shown == 0) return;
    if (_mm512_cmpge_epu32_mask(s, alphaBits) == 0xFFFF) {
        _mm512_mask_storeu_epi8(out, ColourBytes(), s);
        return;
    }
    _mm512_storeu_si512(out, BlendBgra16(Load16(out), s));
}

// The colour bytes (not the fourth) of those of the sixteen blue, green, red, alpha pixels s
// that are opaque.
inline __mmask64 OpaqueColourBytes(__m512i s) {
    alignas(64) static constexpr std::int8_t kAlphaOfEachByte[64] = {
        3,  3,  3,  3,  7,  7,  7,  7,  11, 11, 11, 11, 15, 15, 15, 15, 3,  3,  3,  3,  7,  7,
        7,  7,  11, 11, 11, 11, 15, 15, 15, 15, 3,  3,  3,  3,  7,  7,  7,  7,  11, 11, 11, 11,
        15, 15, 15, 15, 3,  3,  3,  3,  7,  7,  7,  7,  11, 11, 11, 11, 15, 15, 15, 15};
    const __m512i alphas = _mm512_shuffle_epi8(s, Load16(kAlphaOfEachByte));
    return _mm512_mask_cmpeq_epi8_mask(ColourBytes(), alphas, _mm512_set1_epi8(-1));
}

// The step's masks stay in mask registers and are tested there (kortest): 32-bit code would
// otherwise move each 64-bit mask into two general registers to test it.
void Indexed8Avx512Vbmi(std::uint8_t* surface, const std::uint8_t* indices, const BlendPalette& palette,
                        int count) {
    const ChannelTable blue(palette.channels[0]), green(palette.channels[1]), red(palette.channels[2]),
        alpha(palette.channels[3]);
    const __m512i order = InterleavingOrder();
    int x = 0;
    for (; x <= count - 64; x += 64) {
        const __m512i i = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, order, Load16(indices + x));
        const __mmask64 upperHalf = _mm512_movepi8_mask(i);
        const __m512i a = alpha.LookUp(i, upperHalf);
        const __mmask64 shown = _mm512_test_epi8_mask(a, a);
        if (_kortestz_mask64_u8(shown, shown)) continue;  // all 64 transparent
        // Pixels shown but not opaque: those that need the arithmetic.
        const __mmask64 partial = _mm512_mask_cmpneq_epi8_mask(shown, a, _mm512_set1_epi8(-1));
        const __m512i b = blue.LookUp(i, upperHalf), g = green.LookUp(i, upperHalf),
                      r = red.LookUp(i, upperHalf);
        const __m512i bgLo = _mm512_unpacklo_epi8(b, g), bgHi = _mm512_unpackhi_epi8(b, g);
        const __m512i raLo = _mm512_unpacklo_epi8(r, a), raHi = _mm512_unpackhi_epi8(r, a);
        std::uint8_t* out = surface + 4 * x;
        const __m512i p0 = _mm512_unpacklo_epi16(bgLo, raLo), p1 = _mm512_unpackhi_epi16(bgLo, raLo);
        const __m512i p2 = _mm512_unpacklo_epi16(bgHi, raHi), p3 = _mm512_unpackhi_epi16(bgHi, raHi);
        if (_kortestz_mask64_u8(partial, partial)) {
            // Every pixel transparent or opaque, as inside a sprite's figures and around them:
            // the opaque colours stored without a branch for each group.
            _mm512_mask_storeu_epi8(out, OpaqueColourBytes(p0), p0);
            _mm512_mask_storeu_epi8(out + 64, OpaqueColourBytes(p1), p1);
            _mm512_mask_storeu_epi8(out + 128, OpaqueColourBytes(p2), p2);
            _mm512_mask_storeu_epi8(out + 192, OpaqueColourBytes(p3), p3);
            continue;
        }
        Lay16(out, p0);
        Lay16(out + 64, p1);
        Lay16(out + 128, p2);
        Lay16(out + 192, p3);
    }
    Indexed8Sse2(surface + 4 * x, indices + x, palette, count - x);
}

}  // namespace

const PaletteBlend kAvx512VbmiPalette = PaletteRow<Indexed8Avx512Vbmi>;

}  // namespace tevpng::blend
