// The conversion between a page and the tile sheet of a picture in plain code, a pixel at
// a time, which the fast paths (rom_image/fast/) must equal.
#pragma once

#include <cstdint>
#include <span>

#include "rom_image/sheet_layout.hpp"

// Draws the page into the tile sheet of the picture, every tile-sheet pixel included and
// nothing outside it.
void draw_sheet(std::span<const std::uint8_t, page_size> page, std::span<std::uint8_t> raw_picture);

// Packs the tile sheet of the picture into the page; pixel values other than 1, 2 and 3
// pack as 0.
void pack_sheet(std::span<const std::uint8_t> raw_picture, std::span<std::uint8_t, page_size> page);
