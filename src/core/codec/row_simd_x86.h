#pragma once

// The vector row routines of x86 builds, each instruction set in a file of its own compiled
// for that set alone (src/core/CMakeLists.txt); row_simd.cpp chooses among them. What is inline
// here lives in an anonymous namespace, so that each of those files compiles its own copy for
// its own instruction set.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/row_decoder.h"

namespace tevpng::simd {

// row_simd_sse2.cpp: false (row untouched) when there is no vector path for the filter and step.
bool UnfilterRowSse2(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* previous, std::size_t n,
                     int step);
bool UnfilterRowPairSse2(std::uint8_t filter, std::uint8_t* first, const std::uint8_t* previous,
                         std::uint8_t* second, std::size_t n, int step);
// Undoes the filter of the bytes from `from` on, one at a time, once the vector groups are done.
void FinishUnfilterScalar(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* previous,
                          std::size_t from, std::size_t n, int step);

// row_simd_sse41.cpp: Paeth for 3- and 4-byte pixels; false (row untouched) for anything else.
bool UnfilterRowSse41(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* previous, std::size_t n,
                      int step);
bool UnfilterRowPairSse41(std::uint8_t filter, std::uint8_t* first, const std::uint8_t* previous,
                          std::uint8_t* second, std::size_t n, int step);
bool UnfilterRowQuadSse41(std::uint8_t filter, std::uint8_t* const rows[4], const std::uint8_t* previous,
                          std::size_t n, int step);

// row_simd_ssse3.cpp: the 8-bit RGBA and RGB converters for an identity gamma table.
void RgbaToBgrAlphaSsse3(const std::uint8_t* source, std::uint8_t* dib, std::uint8_t* alpha,
                         std::uint32_t width, const std::uint8_t* gamma);
void RgbToBgrSsse3(const std::uint8_t* source, std::uint8_t* dib, std::uint8_t* alpha, std::uint32_t width,
                   const std::uint8_t* gamma);

namespace {

inline __m128i Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Byte shifts of a whole register by a count known at compile time.
template <int Bytes>
__m128i ShiftLeft(__m128i v) {
    return _mm_slli_si128(v, Bytes);
}
template <int Bytes>
__m128i ShiftRight(__m128i v) {
    return _mm_srli_si128(v, Bytes);
}

// Pixels of Bpp bytes are handled a group at a time: as many whole pixels as fit in 16
// bytes (4 of 3 or 4 bytes, 2 of 6 or 8). Only groups whose 16-byte loads stay inside
// the row are done here; the caller finishes the rest byte by byte.
template <int Bpp>
constexpr int kGroupPixels = Bpp <= 4 ? 4 : 2;
template <int Bpp>
constexpr int kGroupBytes = kGroupPixels<Bpp>* Bpp;

// Stores the first Bytes (12 or 16) bytes of v. A 16-byte store over a 12-byte group would
// overlap the next group's load, which then waits for the store instead of forwarding.
template <int Bytes>
void StoreGroup(std::uint8_t* p, __m128i v) {
    static_assert(Bytes == 12 || Bytes == 16);
    if constexpr (Bytes == 16) {
        Store(p, v);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
        const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
        std::memcpy(p + 8, &high, 4);
    }
}

// Each filter is a kernel that reconstructs one group of a row from the group's filtered
// bytes x and the previous row's bytes b, carrying what it needs from group to group.

// Reconstructs the whole groups of one row and returns how many bytes they cover: only
// groups whose 16-byte loads stay inside the row; the caller finishes the rest.
template <typename Kernel, int Bpp>
std::size_t OneRow(std::uint8_t* row, const std::uint8_t* previous, std::size_t n) {
    constexpr int bytes = kGroupBytes<Bpp>;
    Kernel kernel;
    std::size_t i = 0;
    for (; i + 16 <= n; i += bytes)
        StoreGroup<bytes>(row + i, kernel.Group(Load(row + i), Load(previous + i)));
    return i;
}

// Two consecutive rows at once, the second one group behind the first and taking the
// first's reconstructed group straight from the register: two independent chains, which
// the processor runs side by side.
template <typename Kernel, int Bpp>
std::size_t TwoRows(std::uint8_t* first, const std::uint8_t* previous, std::uint8_t* second, std::size_t n) {
    constexpr int bytes = kGroupBytes<Bpp>;
    if (n < 16) return 0;
    Kernel top, bottom;
    __m128i above = top.Group(Load(first), Load(previous));
    StoreGroup<bytes>(first, above);
    std::size_t i = bytes;
    for (; i + 16 <= n; i += bytes) {
        const __m128i next = top.Group(Load(first + i), Load(previous + i));
        StoreGroup<bytes>(second + i - bytes, bottom.Group(Load(second + i - bytes), above));
        StoreGroup<bytes>(first + i, next);
        above = next;
    }
    StoreGroup<bytes>(second + i - bytes, bottom.Group(Load(second + i - bytes), above));
    return i;
}

}  // namespace

}  // namespace tevpng::simd
