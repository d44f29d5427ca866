// The run-length codes of PCX image data: a byte with both top bits set is a run of up to
// 63 pixels, its count in the low six bits and its value in the next byte; any other byte
// is one pixel of its own value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture_geometry/picture_geometry.hpp"

inline constexpr std::uint8_t run_flag = 0xC0;  // both top bits set: a run code
inline constexpr std::uint8_t run_count_mask = 0x3F;
inline constexpr unsigned max_run = 63;

// Whether a byte of image data is a run code (when a code starts there), or a pixel
// value that must be written as a run of one.
[[nodiscard]] constexpr bool is_run_code(int code) {
    return (code & run_flag) == run_flag;
}

// A row never takes more than two bytes per pixel.
inline constexpr std::size_t pcx_max_row_size = std::size_t{2} * picture_width;
