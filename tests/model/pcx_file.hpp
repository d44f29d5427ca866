// PCX files written plainly from a picture of pixels, for the tests and the fuzz seeds:
// the header with its named fields, the image data stored or in run-length codes, in
// every variant paint programs save, the palettes, and the edits that damage a file.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "constants.hpp"

namespace model {

using bytes = std::vector<std::uint8_t>;
using rgb = std::array<std::uint8_t, 3>;

// The 16 CGA colours that tilegrab writes into the header and at the start of the
// palette at the end: the tile colours 0 to 3 are black, blue, green, cyan.
inline constexpr std::array<rgb, 16> cga_colours{{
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

// The colours of the tile values 0 to 3, as tilegrab's palette shows them.
inline constexpr std::array<rgb, 4> tile_colours{
    {cga_colours[0], cga_colours[1], cga_colours[2], cga_colours[3]}};

// The CGA colours, red, green and blue each, then black, in `size` bytes: 48 for the
// header, 768 for the palette at the end.
inline bytes cga_palette(std::size_t size = palette_bytes) {
    bytes palette(size, 0);
    for (std::size_t i = 0; i < cga_colours.size() && entry_bytes * (i + 1) <= size; ++i) {
        std::ranges::copy(cga_colours.at(i),
                          palette.begin() + static_cast<std::ptrdiff_t>(entry_bytes * i));
    }
    return palette;
}

// Four colours for the values 0 to 3, as --colors chooses them.
using value_colours = std::array<rgb, 4>;

// `palette` (a header's 48 bytes or the 768 at the end) with entries 0 to 3 in `colours`.
inline bytes with_value_colours(bytes palette, const value_colours& colours) {
    for (std::size_t value = 0; value < colours.size(); ++value) {
        std::ranges::copy(colours.at(value),
                          palette.begin() + static_cast<std::ptrdiff_t>(entry_bytes * value));
    }
    return palette;
}

// A 6 x 6 x 6 colour cube, as some paint programs number their 256 colours: entry
// 36r + 6g + b is (r, g, b) x 0x33, the rest black.
inline std::array<rgb, 256> colour_cube() {
    constexpr std::size_t levels = 6;
    constexpr std::uint8_t step = 0x33;
    std::array<rgb, 256> colours{};
    for (std::size_t r = 0; r < levels; ++r) {
        for (std::size_t g = 0; g < levels; ++g) {
            for (std::size_t b = 0; b < levels; ++b) {
                colours.at((r * levels + g) * levels + b) = {static_cast<std::uint8_t>(r * step),
                                                             static_cast<std::uint8_t>(g * step),
                                                             static_cast<std::uint8_t>(b * step)};
            }
        }
    }
    return colours;
}

inline bytes with_byte(bytes file, std::size_t at, std::uint8_t value) {
    file[at] = value;
    return file;
}

// A little-endian word, as PCX stores them.
inline void put_word(std::span<std::uint8_t> file, std::size_t at, unsigned value) {
    file[at] = static_cast<std::uint8_t>(value & 0xFFU);
    file[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline bytes with_word(bytes file, std::size_t at, unsigned value) {
    put_word(file, at, value);
    return file;
}

inline bytes cut(bytes file, std::size_t length) {
    file.resize(length);
    return file;
}

inline bytes joined(bytes first, const bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

inline bytes joined(std::initializer_list<bytes> parts) {
    std::size_t size = 0;
    for (const bytes& part : parts) {
        size += part.size();
    }
    bytes whole(size);
    auto at = whole.begin();
    for (const bytes& part : parts) {
        at = std::copy(part.begin(), part.end(), at);
    }
    return whole;
}

inline bytes repeated(const bytes& part, std::size_t times) {
    bytes whole(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        std::ranges::copy(part, whole.begin() + static_cast<std::ptrdiff_t>(i * part.size()));
    }
    return whole;
}

// Codes for `count` pixels of `value` in runs of at most 63.
inline bytes run_of(std::size_t count, std::uint8_t value) {
    bytes codes;
    while (count > 0) {
        const std::size_t length = std::min(count, longest_run);
        codes.push_back(static_cast<std::uint8_t>(run_flag | length));
        codes.push_back(value);
        count -= length;
    }
    return codes;
}

// Run-length codes of a row or a scan line, no run longer than 63 or past its end; a
// lone value with both top bits set takes a run of one.
inline bytes run_length(std::span<const std::uint8_t> row) {
    bytes codes;
    for (std::size_t i = 0; i < row.size();) {
        std::size_t length = 1;
        while (i + length < row.size() && length < longest_run && row[i + length] == row[i]) {
            ++length;
        }
        if (length > 1 || row[i] >= run_flag) {
            codes.push_back(static_cast<std::uint8_t>(run_flag | length));
        }
        codes.push_back(row[i]);
        i += length;
    }
    return codes;
}

// The header fields of a file and how its scan lines are laid out.
struct file_layout {
    std::uint8_t bits = 8;
    std::uint8_t planes = 1;
    std::uint8_t version = pcx_version;
    std::uint8_t encoding = run_length_encoding;
    unsigned bytes_per_line = 0;  // 0: what a plane's row of 320 pixels needs
    std::uint8_t padding = 0;     // the bytes after a plane's pixels
    unsigned xmax = width - 1;    // xmin and ymin are 0
    unsigned ymax = height - 1;
    unsigned resolution = 72;   // dots per inch, both ways
    unsigned palette_info = 1;  // 1 colour, 2 grey; 0 left out
};

inline unsigned needed_bytes(unsigned bits) {
    return (static_cast<unsigned>(width) * bits + 7) / 8;
}

inline unsigned line_bytes(const file_layout& layout) {
    return layout.bytes_per_line != 0 ? layout.bytes_per_line : needed_bytes(layout.bits);
}

// The header; `palette` is the 48 bytes of its 16 entries, or fewer, the rest 0.
inline bytes header(const file_layout& layout, std::span<const std::uint8_t> palette) {
    bytes file(pcx_header_bytes, 0);
    file[manufacturer_at] = pcx_manufacturer;
    file[version_at] = layout.version;
    file[encoding_at] = layout.encoding;
    file[bits_per_pixel_at] = layout.bits;
    put_word(file, xmax_at, layout.xmax);
    put_word(file, ymax_at, layout.ymax);
    put_word(file, resolution_at, layout.resolution);
    put_word(file, resolution_at + 2, layout.resolution);
    std::copy_n(palette.begin(), std::min(palette.size(), header_palette_bytes),
                file.begin() + header_palette_at);
    file[planes_at] = layout.planes;
    put_word(file, bytes_per_line_at, line_bytes(layout));
    put_word(file, palette_info_at, layout.palette_info);
    return file;
}

// The byte or bits that pixel `pixel` puts into plane p. For the variants of 8 bits in 3
// or 4 planes a pixel is 0xAARRGGBB, alpha in plane 3; else it is the pixel's value.
inline unsigned plane_sample(const file_layout& layout, std::uint32_t pixel, unsigned p) {
    if (layout.bits == 8 && layout.planes > 1) {
        constexpr std::array<unsigned, 4> shift = {16, 8, 0, 24};  // red, green, blue, alpha
        return (pixel >> shift[p]) & 0xFFU;
    }
    return (pixel >> (p * layout.bits)) & ((1U << layout.bits) - 1);
}

// One scan line: each plane's row, most significant bits first, then its padding; rows
// longer than the bytes per line are cut to them.
inline bytes scan_line(const file_layout& layout, std::span<const std::uint32_t> row) {
    const unsigned line = line_bytes(layout);
    const unsigned needed = needed_bytes(layout.bits);
    bytes codes;
    for (unsigned p = 0; p < layout.planes; ++p) {
        bytes plane(std::max(line, needed), layout.padding);
        std::fill_n(plane.begin(), needed, std::uint8_t{0});
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t bit = x * layout.bits;
            const auto shift = static_cast<unsigned>(8 - layout.bits - bit % 8);
            plane[bit / 8] = static_cast<std::uint8_t>(plane[bit / 8] |
                                                       (plane_sample(layout, row[x], p) << shift));
        }
        codes.insert(codes.end(), plane.begin(), plane.begin() + line);
    }
    return codes;
}

// The image data of a picture of 320 x 200 pixels, row-major, each scan line stored or
// in run-length codes of its own.
inline bytes image_data(const file_layout& layout, std::span<const std::uint32_t> drawn) {
    bytes data;
    for (std::size_t y = 0; y < height; ++y) {
        bytes codes = scan_line(layout, drawn.subspan(y * width, width));
        if (layout.encoding != stored_encoding) {
            codes = run_length(codes);
        }
        data.insert(data.end(), codes.begin(), codes.end());
    }
    return data;
}

// A whole file: header, image data and, when `trailer` holds the 768 bytes of a palette,
// the marker and that palette.
inline bytes variant_file(const file_layout& layout, std::span<const std::uint32_t> drawn,
                          std::span<const std::uint8_t> header_palette,
                          std::span<const std::uint8_t> trailer = {}) {
    bytes file = header(layout, header_palette);
    const bytes data = image_data(layout, drawn);
    file.insert(file.end(), data.begin(), data.end());
    if (!trailer.empty()) {
        file.push_back(palette_marker);
        file.insert(file.end(), trailer.begin(), trailer.end());
    }
    return file;
}

// The layout of the pictures tilegrab writes: the picture's size as its resolution, no
// palette info.
inline constexpr file_layout tilegrab_layout{.resolution = 0, .palette_info = 0};

// The header of every picture tilegrab writes.
inline bytes tilegrab_header() {
    bytes file = header(tilegrab_layout, cga_palette(header_palette_bytes));
    put_word(file, resolution_at, static_cast<unsigned>(width));
    put_word(file, resolution_at + 2, static_cast<unsigned>(height));
    return file;
}

// What follows the image data of every picture tilegrab writes: the marker and the CGA
// colours, then black.
inline bytes tilegrab_trailer() {
    bytes trailer{palette_marker};
    return joined(trailer, cga_palette());
}

// A picture file as tilegrab writes it, with entries 0 to 3 of both its palettes, the
// header's and the one at the end, in `colours`: what --colors writes.
inline bytes in_value_colours(bytes file, const value_colours& colours) {
    const auto header_palette = file.begin() + static_cast<std::ptrdiff_t>(header_palette_at);
    const auto end_palette = file.end() - static_cast<std::ptrdiff_t>(palette_bytes);
    const bytes coloured_header =
        with_value_colours(bytes(header_palette, header_palette + header_palette_bytes), colours);
    const bytes coloured_end = with_value_colours(bytes(end_palette, file.end()), colours);
    std::ranges::copy(coloured_header, header_palette);
    std::ranges::copy(coloured_end, end_palette);
    return file;
}

}  // namespace model
