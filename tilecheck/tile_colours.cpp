#include "tile_colours.hpp"

#include <cstdio>
#include <cstdlib>

#include "pcx_picture/pcx_picture.hpp"

namespace {

// Far enough for a 6-bit palette and for the drift of a colour cube, near enough to keep
// 0x55 away from both 0x00 and 0xAA.
constexpr int nearness = 0x20;

bool near(rgb_colour colour, rgb_colour tile) {
    for (std::size_t channel = 0; channel < colour.size(); ++channel) {
        if (std::abs(int{colour[channel]} - int{tile[channel]}) > nearness) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::uint8_t tile_colour_of(rgb_colour colour) {
    for (std::uint8_t tile = 0; tile < tile_colour_count; ++tile) {
        if (near(colour, colour_at(pal, tile))) {
            return tile;
        }
    }
    return no_tile_colour;
}

const char* tile_colour_name(std::uint8_t tile_colour) {
    constexpr std::array<const char*, tile_colour_count> names{"black", "blue", "green", "cyan"};
    return tile_colour < names.size() ? names.at(tile_colour) : "none";
}

std::string colour_text(rgb_colour colour) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "#%02X%02X%02X", unsigned{colour[0]},
                  unsigned{colour[1]}, unsigned{colour[2]});
    return text.data();
}

rgb_colour colour_at(std::span<const std::uint8_t> triples, std::size_t index) {
    const auto at = triples.subspan(3 * index, 3);
    return {at[0], at[1], at[2]};
}
