// The run-length codes of PCX image data: a byte with both top bits set is a run of up to
// 63 pixels, its count in the low six bits and its value in the next byte; any other byte
// is one pixel of its own value.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t run_flag = 0xC0;  // both top bits set: a run code
inline constexpr std::uint8_t run_count_mask = 0x3F;
inline constexpr unsigned max_run = 63;
