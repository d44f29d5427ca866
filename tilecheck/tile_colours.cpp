#include "tile_colours.hpp"

#include <cstdlib>

#include "pcx_picture/pcx_picture.hpp"

namespace {

// Far enough for a 6-bit palette and for the drift of a colour cube, near enough to keep
// 0x55 away from both 0x00 and 0xAA.
bool near(rgb_colour colour, rgb_colour tile) {
    for (std::size_t channel = 0; channel < colour.size(); ++channel) {
        if (std::abs(int{colour[channel]} - int{tile[channel]}) > pcx_colour_tolerance) {
            return false;
        }
    }
    return true;
}

}  // namespace

const tile_palette& standard_tile_palette() {
    static const tile_palette standard = [] {
        tile_palette tiles = chosen_tile_palette(standard_value_colours);
        tiles.chosen = false;
        return tiles;
    }();
    return standard;
}

tile_palette chosen_tile_palette(const four_colours& colours) {
    tile_palette tiles{.colours = {}, .chosen = true, .too_close = closest_values(colours)};
    for (std::uint8_t tile = 0; tile < tile_colour_count; ++tile) {
        tiles.colours.at(tile) = colour_at(colours, tile);
    }
    return tiles;
}

std::uint8_t tile_colour_of(rgb_colour colour, const tile_palette& tiles) {
    for (std::uint8_t tile = 0; tile < tile_colour_count; ++tile) {
        if (near(colour, tiles.colours.at(tile))) {
            return tile;
        }
    }
    return no_tile_colour;
}

std::string tile_colour_name(std::uint8_t tile_colour, const tile_palette& tiles) {
    constexpr std::array<const char*, tile_colour_count> names{"black", "blue", "green", "cyan"};
    if (tile_colour >= names.size()) {
        return "none";
    }
    return tiles.chosen ? colour_text(tiles.colours.at(tile_colour)) : names.at(tile_colour);
}

rgb_colour colour_at(std::span<const std::uint8_t> triples, std::size_t index) {
    const auto at = triples.subspan(3 * index, 3);
    return {at[0], at[1], at[2]};
}
