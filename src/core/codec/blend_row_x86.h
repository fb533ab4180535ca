#pragma once

// What the vector row blends share. Each instruction set has its own file, compiled for that
// set alone (src/core/CMakeLists.txt), and runs only after CpuRuns has seen the processor
// support it. Everything inline here is in an anonymous namespace so that each of those files
// gets its own copy: a shared copy could be the one compiled for AVX2 and end up called on a
// processor without it. For the same reason they call no inline code of other headers but
// this one and the intrinsics.
//
// Every blend first asks the alpha of a step's pixels: a step whose pixels are all transparent
// leaves the surface as it is (not even read), one whose pixels are all opaque takes the source
// colours as they are (a = 0 gives d and a = 255 gives s exactly), and only the rest go through
// the arithmetic. Images with alpha are mostly fully transparent or fully opaque, with partial
// alpha only along the edges. The alpha of a step is read in one vector load and tested in
// vector registers: a 64-bit value would be two registers at 32 bits, and going through memory
// to put them into a vector register stalls the load on the two stores.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "codec/blend_row.h"

namespace tevpng::blend {

// Baseline code (blend_row.cpp) the vector blends hand their first or last pixels to.
void BgrAlphaReference(std::uint8_t* surface, const std::uint8_t* bgr, const std::uint8_t* alpha, int width);
void GreyAlphaReference(std::uint8_t* surface, const std::uint8_t* grey, const std::uint8_t* alpha,
                        int width);
void PaletteReference(std::uint8_t* surface, const std::uint8_t* indices, int bitsPerPixel, int firstPixel,
                      const BlendPalette& palette, int width);
// `count` pixels of one 8-bit index each.
void Indexed8Reference(std::uint8_t* surface, const std::uint8_t* indices, const BlendPalette& palette,
                       int count);
bool IsPaletteDepth(int bitsPerPixel);

// The packed palette blends widen their indices to bytes a stretch at a time, in a buffer that
// stays in the cache, and blend them as 8-bit indices.
inline constexpr int kPaletteStretch = 256;
// `count` indices of 1 or 4 bits, from the most significant bits of indices[0] on, one a byte.
void UnpackIndicesSse2(std::uint8_t* out, const std::uint8_t* indices, int bitsPerPixel, int count);

// The SSE2 blends, which the wider ones also hand their last pixels to.
void BgrAlphaSse2(std::uint8_t* surface, const std::uint8_t* bgr, const std::uint8_t* alpha, int width);
void GreyAlphaSse2(std::uint8_t* surface, const std::uint8_t* grey, const std::uint8_t* alpha, int width);
void Indexed8Sse2(std::uint8_t* surface, const std::uint8_t* indices, const BlendPalette& palette, int count);

// The kernels of each instruction set (blend_row_sse2.cpp, _ssse3.cpp, _avx2.cpp), and the
// palette blend of AVX-512 with byte permutes (blend_row_avx512.cpp), which goes with AVX2's
// other two.
extern const BlendRowKernels kSse2Kernels;
extern const BlendRowKernels kSsse3Kernels;
extern const BlendRowKernels kAvx2Kernels;
using PaletteBlend = decltype(BlendRowKernels::palette);
extern const PaletteBlend kAvx512VbmiPalette;

namespace {

inline int Min(int a, int b) { return a < b ? a : b; }

inline __m128i LoadLow32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(static_cast<int>(v));
}

inline __m128i LoadLow64(const std::uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline __m128i Load4(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store4(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The 16-bit masks of the bytes of v that are 0 and that are 255.
inline int ZeroBytes(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())); }
inline int FullBytes(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(-1))); }

// Eight alpha bytes in the low half of a (the high half zero): all transparent, all opaque.
inline bool Transparent8(__m128i a) { return ZeroBytes(a) == 0xFFFF; }
inline bool Opaque8(__m128i a) { return FullBytes(a) == 0x00FF; }

// The alpha (fourth) bytes of the blue, green, red, alpha pixels of both vectors.
inline bool TransparentBgra(__m128i s0, __m128i s1) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    return ZeroBytes(_mm_and_si128(_mm_or_si128(s0, s1), alpha)) == 0xFFFF;
}
inline bool OpaqueBgra(__m128i s0, __m128i s1) {
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    return FullBytes(_mm_or_si128(_mm_and_si128(s0, s1), colour)) == 0xFFFF;
}

// The source colours with the surface's fourth bytes: the blend of opaque pixels.
inline __m128i Opaque4Sse2(__m128i d, __m128i s) {
    const __m128i fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    return _mm_or_si128(_mm_and_si128(d, fourth), _mm_andnot_si128(fourth, s));
}

// Pixel x of a row of 1 or 4 bits a pixel, the leftmost in the most significant bits.
inline unsigned PackedIndexOf(const std::uint8_t* row, int bitsPerPixel, int x) {
    const int bit = x * bitsPerPixel;
    return (row[bit >> 3] >> (8 - bitsPerPixel - (bit & 7))) & ((1u << bitsPerPixel) - 1u);
}

// The palette entries (blue, green, red, alpha) of four 8-bit indices.
inline __m128i LookUp4(const BlendPalette& palette, const std::uint8_t* indices) {
    const auto entry = [&](int k) {
        std::uint32_t v;
        std::memcpy(&v, palette.bgra[indices[k]], 4);
        return static_cast<int>(v);
    };
    return _mm_setr_epi32(entry(0), entry(1), entry(2), entry(3));
}

// Whether the sixteen 8-bit indices of i all have alpha 0 (BlendPalette::transparent): two
// byte shuffles find each index's byte of the bitmap, one more its bit. SSSE3 code: a template,
// so that only the files compiled for SSSE3 or wider, which call it, compile it.
template <typename = void>
bool TransparentIndices16Ssse3(const BlendPalette& palette, __m128i i) {
    const __m128i byteIndex = _mm_and_si128(_mm_srli_epi16(i, 3), _mm_set1_epi8(0x1F));
    // A shuffle gives zero where its index byte has the top bit set: bytes 0..15 of the bitmap
    // come from the first shuffle, 16..31 from the second.
    const __m128i inFirst = _mm_add_epi8(byteIndex, _mm_set1_epi8(0x70));
    const __m128i inSecond = _mm_sub_epi8(byteIndex, _mm_set1_epi8(16));
    const __m128i bits = _mm_or_si128(_mm_shuffle_epi8(Load4(palette.transparent), inFirst),
                                      _mm_shuffle_epi8(Load4(palette.transparent + 16), inSecond));
    const __m128i bitOf = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m128i bit = _mm_shuffle_epi8(bitOf, _mm_and_si128(i, _mm_set1_epi8(7)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bits, bit), bit)) == 0xFFFF;
}

// A palette row of any depth through a level's blend of 8-bit indices: the pixels before the
// row's first whole byte go one at a time, then 1- and 4-bit indices are widened a stretch at
// a time.
template <void (*BlendIndexed8)(std::uint8_t*, const std::uint8_t*, const BlendPalette&, int)>
void PaletteRow(std::uint8_t* surface, const std::uint8_t* indices, int bitsPerPixel, int firstPixel,
                const BlendPalette& palette, int width) {
    if (!IsPaletteDepth(bitsPerPixel) || width <= 0) return;
    const int perByte = 8 / bitsPerPixel;
    const int lead = Min(width, (perByte - firstPixel % perByte) % perByte);
    PaletteReference(surface, indices, bitsPerPixel, firstPixel, palette, lead);
    surface += 4 * lead;
    width -= lead;
    const std::uint8_t* bytes = indices + (firstPixel + lead) / perByte;
    if (bitsPerPixel == 8) return BlendIndexed8(surface, bytes, palette, width);
    alignas(16) std::uint8_t unpacked[kPaletteStretch];
    for (int done = 0; done < width; done += kPaletteStretch) {
        const int count = Min(kPaletteStretch, width - done);
        UnpackIndicesSse2(unpacked, bytes + done / perByte, bitsPerPixel, count);
        BlendIndexed8(surface + 4 * done, unpacked, palette, count);
    }
}

}  // namespace

}  // namespace tevpng::blend
