// Tiles as the reports name them: numbered in hexadecimal from $000, left to right and top
// to bottom in a page's picture, 32 to a row; which tiles two pages differ in; and things
// counted as the reports count them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rom_image/sheet_layout.hpp"

// "1 tile", "3 tiles": the count and the thing, in the plural unless there is one.
[[nodiscard]] std::string counted(std::uint64_t count, const char* thing);

// "a", "a and b", "a, b and c"
[[nodiscard]] std::string listed(std::span<const std::string> items);

// "$1F" for 2 digits: a number as the reports write a byte or a tile, in hexadecimal.
[[nodiscard]] std::string dollar_hex(unsigned value, int digits);

// The tiles, in order, whose bytes differ between the two pages.
[[nodiscard]] std::vector<std::uint16_t> changed_tiles(
    std::span<const std::uint8_t, page_size> before,
    std::span<const std::uint8_t, page_size> after);

// "$01F"
[[nodiscard]] std::string tile_name(std::uint16_t tile);

// "$000-$002, $020, $1FF": the tiles in ranges, the first 24 items, then how many more.
[[nodiscard]] std::string tile_list(std::span<const std::uint16_t> tiles);

// "no tile changed", or "3 tiles changed: $020-$022".
[[nodiscard]] std::string tiles_changed_text(std::span<const std::uint16_t> tiles);
