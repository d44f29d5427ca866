// The run-length codes of PCX image data: a byte with both top bits set is a run of up to
// 63 pixels, its count in the low six bits and its value in the next byte; any other byte
// is one pixel of its own value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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

// One code of image data: the number of pixels it gives (0 to 63) and their value.
struct pcx_code {
    std::size_t count = 1;
    std::uint8_t value = 0;
};

// Takes the code at data[at] and moves `at` past it; false, with `at` left where it was,
// when the data ends before the code is whole (at its end, or a run code without its value).
[[nodiscard]] constexpr bool take_code(std::span<const std::uint8_t> data, std::size_t& at,
                                       pcx_code& code) {
    if (at >= data.size()) {
        return false;
    }
    const std::uint8_t first = data[at];
    if (!is_run_code(first)) {
        code = {.count = 1, .value = first};
        ++at;
        return true;
    }
    if (at + 1 >= data.size()) {
        return false;
    }
    code = {.count = std::size_t{first} & run_count_mask, .value = data[at + 1]};
    at += 2;
    return true;
}
