// Where the tiles of a page lie, in the page and in the tile sheet of a picture: 512 tiles
// of 16 bytes, each eight rows of eight pixels, the first plane's eight bytes (bit 0 of
// each pixel) before the second's (bit 1), the leftmost pixel in the top bit; the sheet
// (picture_geometry.hpp) holds them as 16 rows of 32 tiles in the top-left corner of the
// picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture_geometry/picture_geometry.hpp"

inline constexpr std::size_t tile_bytes = 16;
inline constexpr std::size_t plane_bytes = 8;
inline constexpr std::size_t tile_row_bytes = sheet_columns * tile_bytes;
// The tiles of one page: 8,192 bytes.
inline constexpr std::size_t page_size = sheet_tiles * tile_bytes;
// The values a tile pixel can take; the packing takes any other value as 0.
inline constexpr std::uint8_t highest_tile_value = 3;

// Where row py of the tile in column tx and row ty of the sheet starts in the page.
constexpr std::size_t tile_row_at(std::size_t tx, std::size_t ty, std::size_t py) {
    return ty * tile_row_bytes + tx * tile_bytes + py;
}
