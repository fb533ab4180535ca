// The row blends in AVX2: eight pixels a blend, two blends a step of sixteen pixels, whose
// alpha is one 16-byte load. Palette colours are gathered eight at a time from the table of
// blue, green, red and alpha. Compiled for AVX2 alone, run only after CpuRuns has seen the
// processor and its operating system support it; the last few pixels go to the SSE2 blends.
#include "codec/blend_row_x86.h"

namespace tevpng::blend {

namespace {

// Eight blended surface pixels d. AVX2 forms the sum with one multiply-add of unsigned weights
// and signed bytes: moving s and d down by 128 makes them signed bytes, and
//
//   a * (s - 128) + (255 - a) * (d - 128)  =  s * a + (255 - a) * d - 32 640
//
// lies in -32 640..32 385, so the pairwise sum never saturates; adding 32 640 + 255 back gives
// the sum (modulo 2^16, in which it fits), and the result is its high byte. The fourth byte gets
// the weights (0, 255) and so comes out as d.
// s: source pixels as dwords (blue, green, red, anything). pairsLo and pairsHi pick each pixel's
// alpha byte out of a twice for each colour byte and none for the fourth, in the pixel order of
// unpacklo and unpackhi (pixels 0, 1 | 4, 5 and 2, 3 | 6, 7); the second of each pair then
// becomes 255 - a.
inline __m256i Blend8Avx2(__m256i d, __m256i s, __m256i a, __m256i pairsLo, __m256i pairsHi) {
    const __m256i complementSecond = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i rebias = _mm256_set1_epi16(static_cast<short>(32640 + 255));  // 0x807F as 16 bits
    const __m256i sSigned = _mm256_xor_si256(s, bias);
    const __m256i dSigned = _mm256_xor_si256(d, bias);
    const __m256i wLo = _mm256_xor_si256(_mm256_shuffle_epi8(a, pairsLo), complementSecond);
    const __m256i wHi = _mm256_xor_si256(_mm256_shuffle_epi8(a, pairsHi), complementSecond);
    const __m256i sumLo =
        _mm256_add_epi16(_mm256_maddubs_epi16(wLo, _mm256_unpacklo_epi8(sSigned, dSigned)), rebias);
    const __m256i sumHi =
        _mm256_add_epi16(_mm256_maddubs_epi16(wHi, _mm256_unpackhi_epi8(sSigned, dSigned)), rebias);
    return _mm256_packus_epi16(_mm256_srli_epi16(sumLo, 8), _mm256_srli_epi16(sumHi, 8));
}

// a: the alpha bytes of pixels 0..3 in bytes 0..3 of the low half and of pixels 4..7 in bytes
// 4..7 of the high half (LoadBytes8 puts all eight in both).
inline __m256i Blend8Avx2(__m256i d, __m256i s, __m256i a) {
    const __m256i pairsLo = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, -1, -1, 1, 1, 1, 1, 1, 1, -1, -1,  //
                                             4, 4, 4, 4, 4, 4, -1, -1, 5, 5, 5, 5, 5, 5, -1, -1);
    const __m256i pairsHi = _mm256_setr_epi8(2, 2, 2, 2, 2, 2, -1, -1, 3, 3, 3, 3, 3, 3, -1, -1,  //
                                             6, 6, 6, 6, 6, 6, -1, -1, 7, 7, 7, 7, 7, 7, -1, -1);
    return Blend8Avx2(d, s, a, pairsLo, pairsHi);
}

// The blend of eight blue, green, red, alpha pixels s, whose weights come from their own fourth
// bytes.
inline __m256i BlendBgra8Avx2(__m256i d, __m256i s) {
    const __m256i pairsLo = _mm256_setr_epi8(3, 3, 3, 3, 3, 3, -1, -1, 7, 7, 7, 7, 7, 7, -1, -1,  //
                                             3, 3, 3, 3, 3, 3, -1, -1, 7, 7, 7, 7, 7, 7, -1, -1);
    const __m256i pairsHi =
        _mm256_setr_epi8(11, 11, 11, 11, 11, 11, -1, -1, 15, 15, 15, 15, 15, 15, -1, -1,  //
                         11, 11, 11, 11, 11, 11, -1, -1, 15, 15, 15, 15, 15, 15, -1, -1);
    return Blend8Avx2(d, s, s, pairsLo, pairsHi);
}

inline __m256i Opaque8Avx2(__m256i d, __m256i s) {
    return _mm256_blendv_epi8(s, d, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

inline __m256i Load8(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store8(std::uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Eight bytes in the low 64 bits of both halves.
inline __m256i LoadBytes8(const std::uint8_t* p) { return _mm256_broadcastq_epi64(LoadLow64(p)); }

// Eight 3-byte pixels as dwords. The low half takes source bytes 0..15 (pixels 0..3 in its bytes
// 0..11), the high half bytes 8..23 (pixels 4..7 in its bytes 4..15): 24 bytes read, all used.
inline __m256i LoadBgr8(const std::uint8_t* bgr) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                            4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 8)), 1);
    return _mm256_shuffle_epi8(bytes, spread);
}

// Eight grey bytes as the pixels (g, g, g, 0).
inline __m256i LoadGrey8(const std::uint8_t* grey) {
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1,  //
                                            4, 4, 4, -1, 5, 5, 5, -1, 6, 6, 6, -1, 7, 7, 7, -1);
    return _mm256_shuffle_epi8(LoadBytes8(grey), spread);
}

// One step of sixteen pixels whose source pixels s0, s1 are loaded and whose sixteen alpha bytes
// are a, loaded from `alpha` (not all transparent). The blends take their alpha bytes again from
// memory, where a broadcast costs a load and no shuffle.
inline void BlendStep16Avx2(std::uint8_t* out, __m256i s0, __m256i s1, __m128i a, const std::uint8_t* alpha) {
    const __m256i d0 = Load8(out), d1 = Load8(out + 32);
    if (_mm_testc_si128(a, _mm_set1_epi8(-1))) {
        Store8(out, Opaque8Avx2(d0, s0));
        Store8(out + 32, Opaque8Avx2(d1, s1));
        return;
    }
    Store8(out, Blend8Avx2(d0, s0, LoadBytes8(alpha)));
    Store8(out + 32, Blend8Avx2(d1, s1, LoadBytes8(alpha + 8)));
}

void BgrAlphaAvx2(std::uint8_t* surface, const std::uint8_t* bgr, const std::uint8_t* alpha, int width) {
    if (width <= 0) return;  // also keeps width - 16 from overflowing
    int x = 0;
    for (; x <= width - 16; x += 16) {
        const __m128i a = Load4(alpha + x);
        if (_mm_testz_si128(a, a)) continue;
        BlendStep16Avx2(surface + 4 * x, LoadBgr8(bgr + 3 * x), LoadBgr8(bgr + 3 * x + 24), a, alpha + x);
    }
    BgrAlphaSse2(surface + 4 * x, bgr + 3 * x, alpha + x, width - x);
}

void GreyAlphaAvx2(std::uint8_t* surface, const std::uint8_t* grey, const std::uint8_t* alpha, int width) {
    if (width <= 0) return;  // also keeps width - 16 from overflowing
    int x = 0;
    for (; x <= width - 16; x += 16) {
        const __m128i a = Load4(alpha + x);
        if (_mm_testz_si128(a, a)) continue;
        BlendStep16Avx2(surface + 4 * x, LoadGrey8(grey + x), LoadGrey8(grey + x + 8), a, alpha + x);
    }
    GreyAlphaSse2(surface + 4 * x, grey + x, alpha + x, width - x);
}

// The palette entries of eight 8-bit indices, from the low eight bytes of i.
inline __m256i Gather8(const BlendPalette& palette, __m128i i) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(palette.bgra), _mm256_cvtepu8_epi32(i), 4);
}

void Indexed8Avx2(std::uint8_t* surface, const std::uint8_t* indices, const BlendPalette& palette,
                  int count) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x <= count - 16; x += 16) {
        const __m128i i = Load4(indices + x);
        if (TransparentIndices16Ssse3(palette, i)) continue;
        const __m256i s0 = Gather8(palette, i), s1 = Gather8(palette, _mm_unpackhi_epi64(i, i));
        std::uint8_t* out = surface + 4 * x;
        const __m256i d0 = Load8(out), d1 = Load8(out + 32);
        if (_mm256_testc_si256(_mm256_and_si256(s0, s1), alpha)) {
            Store8(out, Opaque8Avx2(d0, s0));
            Store8(out + 32, Opaque8Avx2(d1, s1));
            continue;
        }
        Store8(out, BlendBgra8Avx2(d0, s0));
        Store8(out + 32, BlendBgra8Avx2(d1, s1));
    }
    Indexed8Sse2(surface + 4 * x, indices + x, palette, count - x);
}

}  // namespace

const BlendRowKernels kAvx2Kernels{"avx2", BgrAlphaAvx2, GreyAlphaAvx2, PaletteRow<Indexed8Avx2>};

}  // namespace tevpng::blend
