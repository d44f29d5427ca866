// What a picture holds against what tileput makes of it: the checks of the tile sheet,
// pixel by pixel and tile by tile, against the tile colours and the ROM image's page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "picture_geometry/picture_geometry.hpp"
#include "rom_image/tile_layout.hpp"
#include "tilecheck/tile_colours.hpp"

// A picture of 320 x 200 pixels as it was read.
struct seen_picture {
    // The values tileput packs; empty when tileput refuses the picture.
    std::span<const std::uint8_t> values;
    // Each pixel's tile colour (0 to 3, or no_tile_colour); or empty, and then the tile
    // colour of each value (256 of them); both empty when no colours are known.
    std::span<const std::uint8_t> tile_colours;
    std::span<const std::uint8_t> value_tile_colours;
    // Each pixel's colour, red, green and blue; or empty, and then the palette of the values.
    std::span<const std::uint8_t> rgb;
    std::span<const std::uint8_t> palette;  // 256 triples; empty without values
    // False when two of the tile colours are too close to tell apart: then no pixel has a
    // tile colour, and the values count as they are.
    bool colours_tell_values = true;
};

// Pixels of one kind, counted, and where each tile that has some first shows one.
struct tile_spot {
    std::uint16_t tile = 0;
    std::uint32_t pixels = 0;
    std::uint16_t x = 0;  // the first of them, row by row
    std::uint16_t y = 0;
    std::uint8_t value = 0;
    rgb_colour colour{};

    bool operator==(const tile_spot&) const = default;
};

struct pixel_spots {
    std::uint32_t pixels = 0;
    std::vector<tile_spot> tiles;
};

// A value whose palette colour is another tile colour than the one tileput packs it to.
struct renumbered_value {
    std::uint8_t value = 0;
    std::uint8_t shows = 0;  // the tile colour it shows
};

// Two or more of the values 0 to 3 in the tile sheet that show one tile colour: no
// renumbering, which moves colours without merging them, and no telling them apart.
struct collapsed_values {
    std::uint8_t shows = 0;
    std::vector<std::uint8_t> values;

    bool operator==(const collapsed_values&) const = default;
};

// What the palette says of the values that the tile sheet uses.
enum class palette_reading {
    by_colour,  // the colours tell the values: renumberings are found and mended
    // Values 0 to 3 shown in other colours than the tile colours, the rest as tilegrab
    // left it: a preview in the game's colours, so the values count as they are.
    preview,
    // Values 0 to 3 in other colours, while values 4 to 255 show blue, green or cyan: the
    // colours may mean either, so the values count as they are.
    ambiguous,
    collapsed,  // see collapsed_values; the values count as they are
    too_close,  // two tile colours too close to tell apart; the values count as they are
};

struct sheet_findings {
    bool loads = false;          // tileput loads the picture: what follows of values holds
    bool colours_known = false;  // the pixels' colours are known
    palette_reading reading = palette_reading::by_colour;
    std::vector<renumbered_value> renumbered;
    std::vector<collapsed_values> collapsed;
    pixel_spots changing_colour;  // pixels that tileput packs to another tile colour
    pixel_spots off_values;       // tile-sheet values 4 to 255, which tileput packs as 0
    // Values 4 to 255 that show black, as 16 to 255 do in tilegrab's palette: packed as 0,
    // as they show.
    pixel_spots black_values;
    // Pixels outside the tile sheet that are not black (by colour, or not 0 when the
    // values count as they are), which tileput drops: how many, and the first.
    tile_spot outside;
    // The palette's entries 0 to 3, when they show the values otherwise than by colour.
    bool recoloured = false;
    std::array<rgb_colour, tile_colour_count> first_colours{};
    pixel_spots unmapped;                     // tile-sheet pixels of none of the four colours
    std::vector<std::uint16_t> changed;       // tiles that differ from the page, as packed
    std::vector<std::uint16_t> mend_changed;  // the same as --fix would make it
    // The layout the picture looks drawn in, when it is not the one given (better_layout),
    // by its values or, where --fix would mend it, by its colours.
    std::optional<tile_layout> looks_drawn_in;

    // The palette does not tell the values by their colours: they count as tileput reads them.
    [[nodiscard]] bool values_as_they_are() const { return reading != palette_reading::by_colour; }
    [[nodiscard]] bool mendable() const {
        return colours_known && unmapped.pixels == 0 && !values_as_they_are();
    }
    // Whether tileput would pack something other than what the picture shows.
    [[nodiscard]] bool packs_otherwise() const {
        return !renumbered.empty() || off_values.pixels != 0;
    }
};

// The value tileput packs a pixel's value to: 0 to 3 as they are, the rest as 0.
[[nodiscard]] constexpr std::uint8_t packed_value(std::uint8_t value) {
    return value < tile_colour_count ? value : std::uint8_t{0};
}

// Checks the picture, drawn in `layout`, against `page`, the 8,192 bytes that tileput would
// replace with it; the tiles found are the page's, each at its place in the picture.
[[nodiscard]] sheet_findings check_sheet(const seen_picture& picture,
                                         std::span<const std::uint8_t> page, tile_layout layout);

// The tile colour of the pixel at `index`, or no_tile_colour.
[[nodiscard]] std::uint8_t tile_colour_at(const seen_picture& picture, std::size_t index);

// The picture that --fix writes: each pixel's value its tile colour, 0 where it has none.
[[nodiscard]] std::vector<std::uint8_t> mended_values(const seen_picture& picture);
