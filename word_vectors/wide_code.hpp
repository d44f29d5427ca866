// Code for processors with AVX-512BW, which the fast paths of both modules carry beside
// their code for any processor and take only where runs_wide_code() finds the
// instructions: with GCC and Clang on 64-bit x86, but not on Windows, where GCC does not
// align the stack for the 64-byte registers that such code may keep there.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#include <immintrin.h>
#define TILES_WIDE_CODE 1
#define TILES_WIDE_TARGET __attribute__((target("avx512f,avx512bw,bmi,bmi2,popcnt")))
#endif

// Whether this processor runs the code built for AVX-512BW (with BMI and POPCNT).
[[nodiscard]] bool runs_wide_code();
