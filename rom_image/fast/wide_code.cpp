#include "rom_image/fast/wide_code.hpp"

#if defined(TILES_WIDE_CODE)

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
