// The four tile colours, as tilegrab's palette shows the values 0 to 3, and which of them
// a colour that a paint program saved stands for.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

inline constexpr int tile_colour_count = 4;
// The class of a colour that is none of the four.
inline constexpr std::uint8_t no_tile_colour = 4;

using rgb_colour = std::array<std::uint8_t, 3>;

// The tile colour (0 to 3) whose every channel lies within 0x20 of the colour's, or
// no_tile_colour. The four are 0x00 or 0xAA in each channel, so no colour is near two of
// them: 6-bit palettes (0xA8) and a drifting 0xA9 or 0x99 count, half-tones (0x55) do not.
[[nodiscard]] std::uint8_t tile_colour_of(rgb_colour colour);

// "black", "blue", "green" or "cyan".
[[nodiscard]] const char* tile_colour_name(std::uint8_t tile_colour);

// "#RRGGBB".
[[nodiscard]] std::string colour_text(rgb_colour colour);

// The colour at `index` of a table of red, green, blue triples.
[[nodiscard]] rgb_colour colour_at(std::span<const std::uint8_t> triples, std::size_t index);
