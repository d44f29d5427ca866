// The picture that the programs exchange with a paint program, and the tile sheet in its
// top-left corner: the sizes that the page conversions, the PCX files and tilecheck share.
#pragma once

#include <cstddef>

// The picture: one byte per pixel, row-major, row 0 at the top.
inline constexpr std::size_t picture_width = 320;
inline constexpr std::size_t picture_height = 200;
inline constexpr std::size_t picture_pixels = picture_width * picture_height;
// One byte more than the pixels, as the picture buffer has always been allocated.
inline constexpr std::size_t raw_picture_size = picture_pixels + 1;

// The tile sheet: the 512 tiles of a page, eight pixels square, as 16 rows of 32 tiles.
inline constexpr std::size_t tile_side = 8;
inline constexpr std::size_t sheet_columns = 32;  // tiles per tile-sheet row
inline constexpr std::size_t sheet_rows = 16;
inline constexpr std::size_t sheet_tiles = sheet_columns * sheet_rows;
inline constexpr std::size_t sheet_width = sheet_columns * tile_side;
inline constexpr std::size_t sheet_height = sheet_rows * tile_side;
