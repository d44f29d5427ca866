#include "word_vectors/wide_code.hpp"

#if defined(TILES_WIDE_CODE) && __has_include(<sys/platform/x86.h>)
// The GNU C library's record of what the processor has, filled in at start-up for every
// program: asking the processor again costs about 12 µs a question in a virtual machine,
// where each question traps to the host, and GCC's own test asks six at start-up.
#if defined(__clang__)
// The header, written for C, spells its results _Bool, which Clang's C++ does not take.
#define _Bool bool  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define TILES_WIDE_FROM_LIBC 1
#endif

#if defined(TILES_WIDE_FROM_LIBC)

bool runs_wide_code() {
    static const bool wide = CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
                             CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) &&
                             CPU_FEATURE_ACTIVE(POPCNT);
    return wide;
}

#elif defined(TILES_WIDE_CODE)

bool runs_wide_code() {
    // Clang's builtin gives a bool, GCC's an int, which && takes as it is.
    static const bool wide = __builtin_cpu_supports("avx512f") &&
                             __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi") &&
                             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return wide;
}

#else

bool runs_wide_code() {
    return false;
}

#endif
