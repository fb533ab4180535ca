/*
 * Routes row unfiltering to the x86 vector kernels, or on other targets answers false and null
 * everywhere so that callers keep the scalar code. Each UnfilterLevel bundles the row, pair and
 * quad functions of one instruction set. The first call picks SSE4.1 when the processor runs it,
 * else SSE2. SSE4.1 tries its Paeth kernels first and hands every other filter or step to SSE2. A
 * quad without a four-row kernel runs as two pairs.
 */
#include "codec/row_simd.h"

#include "base/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#define TEVPNG_X86_SIMD 1
#include "codec/row_simd_x86.h"
#endif

namespace tevpng::simd {

#if TEVPNG_X86_SIMD

namespace {

// SSE4.1 has Paeth of 3- and 4-byte pixels; the rest is SSE2's. (The same kernel in AVX2's
// three-operand form, with masks for the byte blends, measured slower.)
template <bool (*Paeth)(std::uint8_t, std::uint8_t*, const std::uint8_t*, std::size_t, int)>
bool UnfilterRowOver(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* previous, std::size_t n,
                     int step) {
    // The SSE4.1 kernel returns false, with the row untouched, for anything but Paeth at step 3 or
    // 4. So Sub at step 4, for example, goes to the SSE2 row.
    return Paeth(filter, row, previous, n, step) || UnfilterRowSse2(filter, row, previous, n, step);
}

template <bool (*Paeth)(std::uint8_t, std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t, int)>
bool UnfilterRowPairOver(std::uint8_t filter, std::uint8_t* first, const std::uint8_t* previous,
                         std::uint8_t* second, std::size_t n, int step) {
    // Same short-circuit for pairs: Paeth at step 3 or 4 stays in SSE4.1, and Average or other
    // steps go to the SSE2 pair, which may itself return false.
    return Paeth(filter, first, previous, second, n, step) ||
           UnfilterRowPairSse2(filter, first, previous, second, n, step);
}

// Four rows as two pairs, for the filters and steps without a four-row path.
template <bool (*Pair)(std::uint8_t, std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t, int)>
bool UnfilterRowQuadAsPairs(std::uint8_t filter, std::uint8_t* const rows[4], const std::uint8_t* previous,
                            std::size_t n, int step) {
    // Whether a pair has a vector path depends on the filter and step alone, so the second
    // pair goes the way the first went.
    return Pair(filter, rows[0], previous, rows[1], n, step) &&
           Pair(filter, rows[2], rows[1], rows[3], n, step);
}

template <bool (*Paeth)(std::uint8_t, std::uint8_t* const[4], const std::uint8_t*, std::size_t, int),
          bool (*Pair)(std::uint8_t, std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t, int)>
bool UnfilterRowQuadOver(std::uint8_t filter, std::uint8_t* const rows[4], const std::uint8_t* previous,
                         std::size_t n, int step) {
    // Paeth at step 3 or 4 runs the four-row wavefront. Otherwise two pairs run, each trying
    // SSE4.1 and then SSE2.
    return Paeth(filter, rows, previous, n, step) ||
           UnfilterRowQuadAsPairs<Pair>(filter, rows, previous, n, step);
}

// The SSE2 quad succeeds only where its pair does, which is Average or Paeth at step 3 or 4. Other
// cases return false.
constexpr UnfilterLevel kSse2Level{"sse2", UnfilterRowSse2, UnfilterRowPairSse2,
                                   UnfilterRowQuadAsPairs<UnfilterRowPairSse2>};
constexpr UnfilterLevel kSse41Level{
    "sse4.1", UnfilterRowOver<UnfilterRowSse41>, UnfilterRowPairOver<UnfilterRowPairSse41>,
    UnfilterRowQuadOver<UnfilterRowQuadSse41, UnfilterRowPairOver<UnfilterRowPairSse41>>};

const UnfilterLevel& Chosen() {
    // A function-local static reference, so the processor is checked once and initialisation is
    // thread-safe. It binds to one of two constexpr levels with static storage.
    static const UnfilterLevel& chosen = CpuRuns(SimdLevel::Sse41) ? kSse41Level : kSse2Level;
    return chosen;
}

}  // namespace

std::vector<UnfilterLevel> UnfilterLevels() {
    // The baseline level is always first. SSE4.1 is added only when runnable, so a test never
    // calls code the processor lacks.
    std::vector<UnfilterLevel> levels{kSse2Level};
    if (CpuRuns(SimdLevel::Sse41)) levels.push_back(kSse41Level);
    return levels;
}

bool UnfilterRow(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* previous, std::size_t n,
                 int step) {
    return Chosen().row(filter, row, previous, n, step);
}

bool UnfilterRowPair(std::uint8_t filter, std::uint8_t* first, const std::uint8_t* previous,
                     std::uint8_t* second, std::size_t n, int step) {
    return Chosen().pair(filter, first, previous, second, n, step);
}

bool UnfilterRowQuad(std::uint8_t filter, std::uint8_t* const rows[4], const std::uint8_t* previous,
                     std::size_t n, int step) {
    return Chosen().quad(filter, rows, previous, n, step);
}

RowConverter IdentityGammaConverter(int colorType, int bitDepth) {
    // Only 8-bit RGB and RGBA have SSSE3 converters. Other depths, colour types, or a processor
    // without SSSE3 get null.
    if (bitDepth != 8 || !CpuRuns(SimdLevel::Ssse3)) return nullptr;
    if (colorType == kColorTypeRgba) return RgbaToBgrAlphaSsse3;
    if (colorType == kColorTypeRgb) return RgbToBgrSsse3;
    return nullptr;
}

#else  // no vector unit known here: the scalar references do everything

// An empty list means the tests have no vector level to compare against the scalar reference.
std::vector<UnfilterLevel> UnfilterLevels() { return {}; }

bool UnfilterRow(std::uint8_t, std::uint8_t*, const std::uint8_t*, std::size_t, int) { return false; }

bool UnfilterRowPair(std::uint8_t, std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t, int) {
    return false;
}

bool UnfilterRowQuad(std::uint8_t, std::uint8_t* const[4], const std::uint8_t*, std::size_t, int) {
    return false;
}

RowConverter IdentityGammaConverter(int, int) { return nullptr; }

#endif

}  // namespace tevpng::simd
