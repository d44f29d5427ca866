// The PCX file's parts around its image data: the 128-byte header, with one parse of its
// fields and the checks that tileput's reader makes of them, each apart from the parse,
// and the trailer of the 256-colour palette.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pcx_picture/pcx_refusal.hpp"
#include "pcx_picture/pcx_sizes.hpp"

inline constexpr std::size_t pcx_header_palette_size = 48;  // 16 colours
// The palette marker behind the image data, before the 256-colour palette.
inline constexpr std::uint8_t pcx_palette_marker = 0x0C;

inline constexpr std::uint8_t pcx_manufacturer = 0x0A;
inline constexpr std::uint8_t pcx_version = 5;
inline constexpr std::uint8_t pcx_no_palette_version = 3;  // "no palette": the CGA colours
inline constexpr std::uint8_t pcx_stored_encoding = 0;
inline constexpr std::uint8_t pcx_run_length_encoding = 1;
// The pictures of values that tilegrab writes and tileput reads: 8 bits a pixel, 1 plane.
inline constexpr std::uint8_t pcx_value_bits = 8;
inline constexpr std::uint8_t pcx_value_planes = 1;

// The 16 colours of the standard CGA palette, red, green and blue each.
inline constexpr std::array<std::uint8_t, pcx_header_palette_size> pal = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0x00, 0xAA, 0xAA, 0xAA, 0x00, 0x00, 0xAA,
    0x00, 0xAA, 0xAA, 0x55, 0x00, 0xAA, 0xAA, 0xAA, 0x55, 0x55, 0x55, 0x55, 0x55, 0xFF, 0x55, 0xFF,
    0x55, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF,
};

// The fields of the header that anyone reads or writes; the bytes between and after them
// are 0 in the files tilegrab writes and read by no one.
struct pcx_header {
    std::uint8_t manufacturer = 0;
    std::uint8_t version = 0;
    std::uint8_t encoding = 0;  // 0 stored, any other value run-length codes
    std::uint8_t bits_per_pixel = 0;
    std::uint16_t xmin = 0;
    std::uint16_t ymin = 0;
    std::uint16_t xmax = 0;
    std::uint16_t ymax = 0;
    std::uint16_t horizontal_resolution = 0;
    std::uint16_t vertical_resolution = 0;
    std::array<std::uint8_t, pcx_header_palette_size> palette{};
    std::uint8_t planes = 0;
    std::uint16_t bytes_per_line = 0;

    // The size of the window from (xmin, ymin) to (xmax, ymax); 0 or less when its end
    // comes before its start.
    [[nodiscard]] int width() const { return int{xmax} - int{xmin} + 1; }
    [[nodiscard]] int height() const { return int{ymax} - int{ymin} + 1; }
};

// The fields of a header, its words little-endian.
[[nodiscard]] pcx_header parse_pcx_header(std::span<const std::uint8_t, pcx_header_size> bytes);

// The header's bytes for its fields, every other byte 0.
void put_pcx_header(const pcx_header& header, std::span<std::uint8_t, pcx_header_size> bytes);

// ---- What tileput's reader asks of a header ------------------------------------------
// Each check gives none when it passes, else its refusal. `present` is how many of the
// header's bytes the file holds, from the first: a field that the file lacks fails.

// 8 bits per pixel.
[[nodiscard]] pcx_refusal check_depth(const pcx_header& header, std::size_t present);
// 320 x 200 pixels.
[[nodiscard]] pcx_refusal check_dimensions(const pcx_header& header, std::size_t present);
// One plane.
[[nodiscard]] pcx_refusal check_planes(const pcx_header& header, std::size_t present);
// Lines of at least 320 bytes: shorter ones, or none, would leave pixels of the previous
// picture in the page.
[[nodiscard]] pcx_refusal check_line_length(const pcx_header& header, std::size_t present);
// The header whole.
[[nodiscard]] pcx_refusal check_whole(const pcx_header& header, std::size_t present);

// The checks above in that order: the first refusal, or none.
[[nodiscard]] pcx_refusal check_values_header(const pcx_header& header, std::size_t present);
