// Tiles as the reports name them: numbered in hexadecimal from $000, left to right and top
// to bottom in a page's picture, 32 to a row.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// "$01F"
[[nodiscard]] std::string tile_name(std::uint16_t tile);

// "$000-$002, $020, $1FF": the tiles in ranges, the first 24 items, then how many more.
[[nodiscard]] std::string tile_list(std::span<const std::uint16_t> tiles);

// "no tile changed", or "3 tiles changed: $020-$022".
[[nodiscard]] std::string tiles_changed_text(std::span<const std::uint16_t> tiles);
