// ROM images and picture edits made up for the tests and the fuzz seeds.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::size_t test_header_size = 16;
inline constexpr std::size_t test_page_size = 8192;

// An image with header bytes 4 and 5 set to `prg` and `chr`, `data_size` bytes behind the
// header, each page's bytes different from every other page's.
inline std::vector<std::uint8_t> make_rom(std::uint8_t prg, std::uint8_t chr, std::size_t data_size,
                                          std::uint32_t seed = 1) {
    std::vector<std::uint8_t> image(test_header_size + data_size);
    image[0] = 'N';
    image[1] = 'E';
    image[2] = 'S';
    image[3] = 0x1A;
    image[4] = prg;
    image[5] = chr;
    std::uint32_t state = seed;
    for (std::size_t i = test_header_size; i < image.size(); ++i) {
        state = state * 1664525U + 1013904223U;  // a plain linear congruential generator
        image[i] = static_cast<std::uint8_t>(state >> 24);
    }
    return image;
}

// The complete image that the header announces: 16 + prg x 16 KiB + chr x 8 KiB bytes.
inline std::vector<std::uint8_t> complete_rom(std::uint8_t prg, std::uint8_t chr,
                                              std::uint32_t seed = 1) {
    return make_rom(prg, chr, std::size_t{prg} * 16384 + std::size_t{chr} * 8192, seed);
}

// Header fields of a PCX file.
inline constexpr std::size_t encoding_at = 2;
inline constexpr std::size_t bits_per_pixel_at = 3;
inline constexpr std::size_t xmin_at = 4;
inline constexpr std::size_t ymin_at = 6;
inline constexpr std::size_t xmax_at = 8;
inline constexpr std::size_t ymax_at = 10;
inline constexpr std::size_t planes_at = 65;
inline constexpr std::size_t bytes_per_line_at = 66;
// Both top bits set: a run code, its count below them.
inline constexpr std::uint8_t run_flag = 0xC0;

inline std::vector<std::uint8_t> with_byte(std::vector<std::uint8_t> file, std::size_t at,
                                           std::uint8_t value) {
    file[at] = value;
    return file;
}

// A little-endian word, as PCX stores them.
inline std::vector<std::uint8_t> with_word(std::vector<std::uint8_t> file, std::size_t at,
                                           unsigned value) {
    file[at] = static_cast<std::uint8_t>(value & 0xFFU);
    file[at + 1] = static_cast<std::uint8_t>(value >> 8);
    return file;
}

inline std::vector<std::uint8_t> cut(std::vector<std::uint8_t> file, std::size_t length) {
    file.resize(length);
    return file;
}

inline std::vector<std::uint8_t> joined(std::vector<std::uint8_t> first,
                                        const std::vector<std::uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Codes for `count` pixels of `value` in runs of at most 63.
inline std::vector<std::uint8_t> run_of(std::size_t count, std::uint8_t value) {
    std::vector<std::uint8_t> codes;
    while (count > 0) {
        const std::size_t length = std::min<std::size_t>(count, 63);
        codes.push_back(static_cast<std::uint8_t>(run_flag | length));
        codes.push_back(value);
        count -= length;
    }
    return codes;
}

// The 16 CGA colours, red, green and blue, that tilegrab writes into the header and at the
// start of the palette at the end: the tile colours 0 to 3 are black, blue, green, cyan.
inline constexpr std::array<std::array<std::uint8_t, 3>, 16> cga_colours{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};
