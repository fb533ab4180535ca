/*
 * Tells whether this build and processor can run vector code of a given level, and gives each
 * level a printable name. On x86 builds, the processor is asked once, on the first query, and one
 * flag per level is kept in a function-local static. Other builds answer true for Scalar alone.
 */
#include "base/cpu_features.h"

namespace tevpng {

namespace {

#if defined(__i386__) || defined(__x86_64__)
struct Features {
    bool ssse3, sse41, avx2, avx512, avx512vbmi;
};

// GCC and clang ask CPUID and, for the wide registers, XGETBV.
const Features& ProcessorFeatures() {
    // The lambda runs once, on first use, and C++ makes that initialisation thread-safe, so every
    // later call only reads the stored flags.
    static const Features features = [] {
        // Fills the data __builtin_cpu_supports reads, which is needed when this runs before
        // static constructors.
        __builtin_cpu_init();
        const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
        return Features{__builtin_cpu_supports("ssse3") != 0, __builtin_cpu_supports("sse4.1") != 0,
                        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"), avx512,
                        avx512 && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")};
    }();
    return features;
}
#endif

}  // namespace

bool CpuRuns(SimdLevel level) {
    if (level == SimdLevel::Scalar) return true;
#if defined(__i386__) || defined(__x86_64__)
    const Features& features = ProcessorFeatures();
    switch (level) {
        case SimdLevel::Sse2:
            return true;  // the baseline of every x86 build
        case SimdLevel::Ssse3:
            return features.ssse3;
        case SimdLevel::Sse41:
            return features.sse41;
        case SimdLevel::Avx2:
            return features.avx2;
        case SimdLevel::Avx512:
            return features.avx512;
        case SimdLevel::Avx512Vbmi:
            return features.avx512vbmi;
        // Scalar returned above, so only a value outside the enum reaches here and ends in false.
        default:
            break;
    }
#endif
    return false;
}

const char* SimdLevelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar:
            return "scalar";
        case SimdLevel::Sse2:
            return "sse2";
        case SimdLevel::Ssse3:
            return "ssse3";
        case SimdLevel::Sse41:
            return "sse4.1";
        case SimdLevel::Avx2:
            return "avx2";
        case SimdLevel::Avx512:
            return "avx512";
        case SimdLevel::Avx512Vbmi:
            return "avx512vbmi";
    }
    // Reached only for a value outside the enum, since every enumerator returns above.
    return "?";
}

}  // namespace tevpng
