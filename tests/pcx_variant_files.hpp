// PCX files of every variant paint programs save, written plainly from a picture of
// pixels, for the tests and the fuzz seeds.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace variant_files {

using bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t width = 320;
inline constexpr std::size_t height = 200;
inline constexpr std::size_t pixels = width * height;
inline constexpr std::size_t header_size = 128;
inline constexpr std::size_t header_palette_at = 16;
inline constexpr std::size_t header_palette_size = 48;
inline constexpr std::size_t trailer_palette_size = 768;
inline constexpr std::uint8_t trailer_marker = 0x0C;

// The header fields of a file and how its scan lines are laid out.
struct file_layout {
    std::uint8_t bits = 8;
    std::uint8_t planes = 1;
    std::uint8_t version = 5;
    std::uint8_t encoding = 1;    // 0 stored
    unsigned bytes_per_line = 0;  // 0: what a plane's row of 320 pixels needs
    std::uint8_t padding = 0;     // the bytes after a plane's pixels
    unsigned xmax = width - 1;    // xmin and ymin are 0
    unsigned ymax = height - 1;
};

inline unsigned needed_bytes(unsigned bits) {
    return (static_cast<unsigned>(width) * bits + 7) / 8;
}

inline unsigned line_bytes(const file_layout& layout) {
    return layout.bytes_per_line != 0 ? layout.bytes_per_line : needed_bytes(layout.bits);
}

inline void put_word(bytes& file, std::size_t at, unsigned value) {
    file[at] = static_cast<std::uint8_t>(value & 0xFFU);
    file[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The header; `palette` is the 48 bytes of its 16 entries.
inline bytes header(const file_layout& layout, std::span<const std::uint8_t> palette) {
    bytes file(header_size, 0);
    file[0] = 0x0A;
    file[1] = layout.version;
    file[2] = layout.encoding;
    file[3] = layout.bits;
    put_word(file, 8, layout.xmax);
    put_word(file, 10, layout.ymax);
    put_word(file, 12, 72);  // resolution
    put_word(file, 14, 72);
    std::copy_n(palette.begin(), std::min(palette.size(), header_palette_size),
                file.begin() + header_palette_at);
    file[65] = layout.planes;
    put_word(file, 66, line_bytes(layout));
    put_word(file, 68, 1);  // colour palette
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

// Run-length codes of one scan line, no run longer than 63 or past the line's end.
inline bytes run_length(std::span<const std::uint8_t> line) {
    bytes codes;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t length = 1;
        while (i + length < line.size() && length < 63 && line[i + length] == line[i]) {
            ++length;
        }
        if (length > 1 || line[i] >= 0xC0) {
            codes.push_back(static_cast<std::uint8_t>(0xC0 | length));
        }
        codes.push_back(line[i]);
        i += length;
    }
    return codes;
}

// The image data of a picture of 320 x 200 pixels, row-major.
inline bytes image_data(const file_layout& layout, std::span<const std::uint32_t> picture) {
    bytes data;
    for (std::size_t y = 0; y < height; ++y) {
        const bytes line = scan_line(layout, picture.subspan(y * width, width));
        const bytes codes = layout.encoding == 0 ? line : run_length(line);
        data.insert(data.end(), codes.begin(), codes.end());
    }
    return data;
}

// A whole file: header, image data and, when `trailer` holds the 768 bytes of a palette,
// the marker and that palette.
inline bytes variant_file(const file_layout& layout, std::span<const std::uint32_t> picture,
                          std::span<const std::uint8_t> header_palette,
                          std::span<const std::uint8_t> trailer = {}) {
    bytes file = header(layout, header_palette);
    const bytes data = image_data(layout, picture);
    file.insert(file.end(), data.begin(), data.end());
    if (!trailer.empty()) {
        file.push_back(trailer_marker);
        file.insert(file.end(), trailer.begin(), trailer.end());
    }
    return file;
}

}  // namespace variant_files
