/*
 * Blends rows of BGR, grey or palette pixels with straight alpha over a 32-bit surface, and picks
 * which set of row blends the program uses. The reference functions compute each channel with one
 * integer formula, and the vector sets are held to their output. MakeBlendPalette turns a colour
 * table and an alpha table into the layouts the palette blends read. The SSE2, SSSE3, AVX2 and
 * AVX-512 getters return a kernel set only when it is built in and this CPU can run it. BlendRows
 * asks them from fastest to slowest once and keeps the first set it gets.
 */
#include "codec/blend_row.h"

#include <algorithm>
#include <cstring>

#include "base/cpu_features.h"
#include "codec/png_format.h"

#if defined(__i386__) || defined(__x86_64__)
#define TEVPNG_BLEND_X86 1
#include "codec/blend_row_x86.h"
#endif

namespace tevpng {

namespace blend {

// ---------------------------------------------------------------------------------------------
// Reference: one channel at a time, exactly as the blend is defined.

namespace {

// For example, s = 200, d = 100 and a = 128 give 25600 + 12700 + 255 = 38555, and shifting by 8
// gives 150. Adding 255 before the shift makes a = 255 return s exactly.
inline std::uint8_t BlendChannel(unsigned s, unsigned d, unsigned a) {
    // Largest value 255 * 255 + 255 = 65 280, so 32 bits never overflow.
    return static_cast<std::uint8_t>((s * a + (255 - a) * d + 255) >> 8);
}

// Writes red, green and blue at offsets 2, 1 and 0 of the surface pixel and never touches offset
// 3.
inline void BlendPixel(std::uint8_t* pixel, unsigned blue, unsigned green, unsigned red, unsigned a) {
    pixel[2] = BlendChannel(red, pixel[2], a);
    pixel[1] = BlendChannel(green, pixel[1], a);
    pixel[0] = BlendChannel(blue, pixel[0], a);
}

}  // namespace

void BgrAlphaReference(std::uint8_t* surface, const std::uint8_t* bgr, const std::uint8_t* alpha, int width) {
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* s = bgr + 3 * x;
        BlendPixel(surface + 4 * x, s[0], s[1], s[2], alpha[x]);
    }
}

void GreyAlphaReference(std::uint8_t* surface, const std::uint8_t* grey, const std::uint8_t* alpha,
                        int width) {
    for (int x = 0; x < width; ++x) BlendPixel(surface + 4 * x, grey[x], grey[x], grey[x], alpha[x]);
}

bool IsPaletteDepth(int bitsPerPixel) { return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8; }

void PaletteReference(std::uint8_t* surface, const std::uint8_t* indices, int bitsPerPixel, int firstPixel,
                      const BlendPalette& palette, int width) {
    // Any depth other than 1, 4 or 8 returns before writing anything.
    if (!IsPaletteDepth(bitsPerPixel)) return;
    for (int x = 0; x < width; ++x) {
        // The pixel number is added in size_t, so a large firstPixel + x cannot overflow int.
        const std::size_t pixel = static_cast<std::size_t>(firstPixel) + static_cast<std::size_t>(x);
        const std::uint8_t* entry = palette.bgra[PackedIndex(indices, bitsPerPixel, pixel)];
        BlendPixel(surface + 4 * x, entry[0], entry[1], entry[2], entry[3]);
    }
}

void Indexed8Reference(std::uint8_t* surface, const std::uint8_t* indices, const BlendPalette& palette,
                       int count) {
    for (int x = 0; x < count; ++x) {
        const std::uint8_t* entry = palette.bgra[indices[x]];
        BlendPixel(surface + 4 * x, entry[0], entry[1], entry[2], entry[3]);
    }
}

}  // namespace blend

namespace {

const BlendRowKernels kReferenceKernels{"reference", blend::BgrAlphaReference, blend::GreyAlphaReference,
                                        blend::PaletteReference};

}  // namespace

BlendPalette MakeBlendPalette(const std::uint8_t* colourTable, int count, const std::uint8_t* alphaTable) {
    // Zero-initialised: colour entries at or beyond count stay black, and the transparent bits
    // start clear.
    BlendPalette palette{};
    for (int i = 0; i < 256; ++i) {
        std::uint8_t* entry = palette.bgra[i];
        if (i < count) std::memcpy(entry, colourTable + 4 * i, 3);
        entry[3] = alphaTable[i];
        // For example, index 13 with alpha 0 sets bit 5 of transparent[1].
        if (alphaTable[i] == 0) palette.transparent[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        // Copies the same four bytes into the per-channel tables that the permute blends look
        // indices up in.
        for (int channel = 0; channel < 4; ++channel) palette.channels[channel][i] = entry[channel];
    }
    return palette;
}

const BlendRowKernels& ReferenceBlendRows() { return kReferenceKernels; }

const BlendRowKernels* Sse2BlendRows() {
#if defined(TEVPNG_BLEND_X86)
    // Returned on every x86 build without asking the CPU.
    return &blend::kSse2Kernels;
#else
    return nullptr;
#endif
}

const BlendRowKernels* Ssse3BlendRows() {
#if defined(TEVPNG_BLEND_X86)
    return CpuRuns(SimdLevel::Ssse3) ? &blend::kSsse3Kernels : nullptr;
#else
    return nullptr;
#endif
}

const BlendRowKernels* Avx2BlendRows() {
#if defined(TEVPNG_BLEND_X86)
    return CpuRuns(SimdLevel::Avx2) ? &blend::kAvx2Kernels : nullptr;
#else
    return nullptr;
#endif
}

const BlendRowKernels* Avx512VbmiBlendRows() {
    // In 32-bit code the channel tables do not fit the eight vector registers and are read
    // from the stack; the permutes take them as memory operands, and the blend still beats
    // the AVX2 gathers.
#if defined(TEVPNG_BLEND_X86)
    if (!CpuRuns(SimdLevel::Avx512Vbmi) || !CpuRuns(SimdLevel::Avx2)) return nullptr;
    // Built once, on the first call that passes both checks. It reuses the AVX2 row blends and
    // replaces only the palette blend.
    static const BlendRowKernels kernels{"avx512vbmi", blend::kAvx2Kernels.bgrAlpha,
                                         blend::kAvx2Kernels.greyAlpha, blend::kAvx512VbmiPalette};
    return &kernels;
#else
    return nullptr;
#endif
}

const BlendRowKernels& BlendRows() {
    // Initialised only on the first call, so the probes run once. The chosen set then stays fixed
    // for the rest of the run.
    static const BlendRowKernels& chosen = Avx512VbmiBlendRows() ? *Avx512VbmiBlendRows()
                                           : Avx2BlendRows()     ? *Avx2BlendRows()
                                           : Ssse3BlendRows()    ? *Ssse3BlendRows()
                                           : Sse2BlendRows()     ? *Sse2BlendRows()
                                                                 : ReferenceBlendRows();
    return chosen;
}

}  // namespace tevpng
