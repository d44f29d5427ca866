// The four tile colours, as tilegrab's palette shows the values 0 to 3 (today's, or the
// ones --colors chose), and which of them a colour that a paint program saved stands for.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "nes_colours/nes_colours.hpp"

inline constexpr int tile_colour_count = 4;
// The class of a colour that is none of the four.
inline constexpr std::uint8_t no_tile_colour = 4;

using rgb_colour = std::array<std::uint8_t, 3>;

// The colours a picture's values 0 to 3 are checked by.
struct tile_palette {
    std::array<rgb_colour, tile_colour_count> colours{};
    bool chosen = false;  // given with --colors, so named by their RGB
    // Two of them too close to tell apart (closest_values): the values count as they are.
    std::optional<close_values> too_close;
};

// Today's: black, blue, green and cyan.
[[nodiscard]] const tile_palette& standard_tile_palette();

// The colours --colors chose for a picture.
[[nodiscard]] tile_palette chosen_tile_palette(const four_colours& colours);

// The tile colour (0 to 3) whose every channel lies within pcx_colour_tolerance (0x20) of the
// colour's, or no_tile_colour. Today's four are 0x00 or 0xAA in each channel, so no colour
// is near two of them: 6-bit palettes (0xA8) and a drifting 0xA9 or 0x99 count, half-tones
// (0x55) do not; chosen ones are only read so when no two are too close.
[[nodiscard]] std::uint8_t tile_colour_of(rgb_colour colour,
                                          const tile_palette& tiles = standard_tile_palette());

// "black", "blue", "green" or "cyan"; a chosen colour as "#RRGGBB".
[[nodiscard]] std::string tile_colour_name(std::uint8_t tile_colour,
                                           const tile_palette& tiles = standard_tile_palette());

// The colour at `index` of a table of red, green, blue triples.
[[nodiscard]] rgb_colour colour_at(std::span<const std::uint8_t> triples, std::size_t index);
