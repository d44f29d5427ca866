// The header's fields where the format places them, and tileput's checks of them.
#include "pcx_picture/pcx_header.hpp"

#include <algorithm>

#include "picture_geometry/picture_geometry.hpp"

namespace {

constexpr std::size_t manufacturer_offset = 0;
constexpr std::size_t version_offset = 1;
constexpr std::size_t encoding_offset = 2;
constexpr std::size_t bits_per_pixel_offset = 3;
constexpr std::size_t xmin_offset = 4;
constexpr std::size_t ymin_offset = 6;
constexpr std::size_t xmax_offset = 8;
constexpr std::size_t ymax_offset = 10;
constexpr std::size_t horizontal_resolution_offset = 12;
constexpr std::size_t vertical_resolution_offset = 14;
constexpr std::size_t palette_offset = 16;
constexpr std::size_t planes_offset = 65;
constexpr std::size_t bytes_per_line_offset = 66;
constexpr std::size_t word_size = 2;

constexpr int width = static_cast<int>(picture_width);
constexpr int height = static_cast<int>(picture_height);

std::uint16_t word_at(std::span<const std::uint8_t, pcx_header_size> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void put_word(std::span<std::uint8_t, pcx_header_size> bytes, std::size_t offset,
              std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFFU);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Whether the file holds the field of `size` bytes at `offset`.
bool holds(std::size_t present, std::size_t offset, std::size_t size) {
    return present >= offset + size;
}

}  // namespace

pcx_header parse_pcx_header(std::span<const std::uint8_t, pcx_header_size> bytes) {
    pcx_header header;
    header.manufacturer = bytes[manufacturer_offset];
    header.version = bytes[version_offset];
    header.encoding = bytes[encoding_offset];
    header.bits_per_pixel = bytes[bits_per_pixel_offset];
    header.xmin = word_at(bytes, xmin_offset);
    header.ymin = word_at(bytes, ymin_offset);
    header.xmax = word_at(bytes, xmax_offset);
    header.ymax = word_at(bytes, ymax_offset);
    header.horizontal_resolution = word_at(bytes, horizontal_resolution_offset);
    header.vertical_resolution = word_at(bytes, vertical_resolution_offset);
    std::copy_n(bytes.begin() + palette_offset, header.palette.size(), header.palette.begin());
    header.planes = bytes[planes_offset];
    header.bytes_per_line = word_at(bytes, bytes_per_line_offset);
    return header;
}

void put_pcx_header(const pcx_header& header, std::span<std::uint8_t, pcx_header_size> bytes) {
    std::ranges::fill(bytes, std::uint8_t{0});
    bytes[manufacturer_offset] = header.manufacturer;
    bytes[version_offset] = header.version;
    bytes[encoding_offset] = header.encoding;
    bytes[bits_per_pixel_offset] = header.bits_per_pixel;
    put_word(bytes, xmin_offset, header.xmin);
    put_word(bytes, ymin_offset, header.ymin);
    put_word(bytes, xmax_offset, header.xmax);
    put_word(bytes, ymax_offset, header.ymax);
    put_word(bytes, horizontal_resolution_offset, header.horizontal_resolution);
    put_word(bytes, vertical_resolution_offset, header.vertical_resolution);
    std::ranges::copy(header.palette, bytes.begin() + palette_offset);
    bytes[planes_offset] = header.planes;
    put_word(bytes, bytes_per_line_offset, header.bytes_per_line);
}

pcx_refusal check_depth(const pcx_header& header, std::size_t present) {
    return holds(present, bits_per_pixel_offset, 1) && header.bits_per_pixel == pcx_value_bits
               ? pcx_refusal::none
               : pcx_refusal::bad_depth;
}

pcx_refusal check_dimensions(const pcx_header& header, std::size_t present) {
    return holds(present, ymax_offset, word_size) && header.width() == width &&
                   header.height() == height
               ? pcx_refusal::none
               : pcx_refusal::bad_dimensions;
}

pcx_refusal check_planes(const pcx_header& header, std::size_t present) {
    return holds(present, planes_offset, 1) && header.planes == pcx_value_planes
               ? pcx_refusal::none
               : pcx_refusal::bad_planes;
}

pcx_refusal check_line_length(const pcx_header& header, std::size_t present) {
    return holds(present, bytes_per_line_offset, word_size) && header.bytes_per_line >= width
               ? pcx_refusal::none
               : pcx_refusal::short_lines;
}

pcx_refusal check_whole(const pcx_header& /*header*/, std::size_t present) {
    return holds(present, 0, pcx_header_size) ? pcx_refusal::none : pcx_refusal::truncated;
}

pcx_refusal check_values_header(const pcx_header& header, std::size_t present) {
    using check = pcx_refusal (*)(const pcx_header&, std::size_t);
    constexpr std::array<check, 5> checks = {check_depth, check_dimensions, check_planes,
                                             check_line_length, check_whole};
    for (const check next : checks) {
        if (const pcx_refusal refusal = next(header, present); refusal != pcx_refusal::none) {
            return refusal;
        }
    }
    return pcx_refusal::none;
}
