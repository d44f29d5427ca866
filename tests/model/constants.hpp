// The sizes and places of the ROM image, the tile sheet and the PCX file, stated once for
// every test, fuzz target and seed writer; worked out apart from the programs' own code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace model {

// The picture: 320 x 200 pixels of one byte, row-major.
inline constexpr std::size_t width = 320;
inline constexpr std::size_t height = 200;
inline constexpr std::size_t pixel_count = width * height;

// The tile sheet of a page: 32 x 16 tiles of 8 x 8 pixels at the picture's top left.
inline constexpr std::size_t tile_side = 8;
inline constexpr std::size_t tiles_per_row = 32;
inline constexpr std::size_t sheet_tiles = 512;
inline constexpr std::size_t sheet_width = tiles_per_row * tile_side;                 // 256
inline constexpr std::size_t sheet_height = sheet_tiles / tiles_per_row * tile_side;  // 128
// A tile's 16 bytes: 8 rows of plane 0, then the same rows of plane 1.
inline constexpr std::size_t tile_bytes = 16;
inline constexpr std::size_t plane_distance = 8;  // from a tile row's plane 0 to its plane 1

// The ROM image: a 16-byte header, then the pages of 8 KiB.
inline constexpr std::size_t rom_header_size = 16;
inline constexpr std::size_t page_size = sheet_tiles * tile_bytes;  // 8192
inline constexpr std::size_t prg_count_at = 4;
inline constexpr std::size_t chr_count_at = 5;
inline constexpr std::size_t prg_unit = 16384;
inline constexpr std::size_t chr_unit = 8192;

// The PCX header and its fields; words are little-endian.
inline constexpr std::size_t pcx_header_bytes = 128;
inline constexpr std::size_t manufacturer_at = 0;
inline constexpr std::size_t version_at = 1;
inline constexpr std::size_t encoding_at = 2;
inline constexpr std::size_t bits_per_pixel_at = 3;
inline constexpr std::size_t xmin_at = 4;
inline constexpr std::size_t ymin_at = 6;
inline constexpr std::size_t xmax_at = 8;
inline constexpr std::size_t ymax_at = 10;
inline constexpr std::size_t resolution_at = 12;  // horizontal, then vertical at 14
inline constexpr std::size_t header_palette_at = 16;
inline constexpr std::size_t header_palette_bytes = 48;  // 16 entries
inline constexpr std::size_t planes_at = 65;
inline constexpr std::size_t bytes_per_line_at = 66;
inline constexpr std::size_t palette_info_at = 68;
inline constexpr std::uint8_t pcx_manufacturer = 0x0A;
inline constexpr std::uint8_t pcx_version = 5;
inline constexpr std::uint8_t stored_encoding = 0;
inline constexpr std::uint8_t run_length_encoding = 1;

// Run-length codes: both top bits set make a run code, its count below them.
inline constexpr std::uint8_t run_flag = 0xC0;
inline constexpr std::uint8_t count_mask = 0x3F;
inline constexpr std::size_t longest_run = 63;

// The 256-colour palette behind the image data, after its marker.
inline constexpr std::size_t entry_bytes = 3;
inline constexpr std::size_t palette_bytes = 256 * entry_bytes;  // 768
inline constexpr std::uint8_t palette_marker = 0x0C;
inline constexpr std::size_t pcx_trailer_bytes = 1 + palette_bytes;  // 769

}  // namespace model
