#include "sheet_check.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "page_map/tile_list.hpp"
#include "rom_image/rom_image.hpp"

namespace {

constexpr std::size_t value_count = 256;

std::size_t pixel_index(std::size_t x, std::size_t y) {
    return y * picture_width + x;
}

rgb_colour colour_of(const seen_picture& picture, std::size_t index) {
    if (!picture.rgb.empty()) {
        return colour_at(picture.rgb, index);
    }
    if (!picture.palette.empty() && !picture.values.empty()) {
        return colour_at(picture.palette, picture.values[index]);
    }
    return {};
}

// Counts the pixel in `spots`, and notes it when it is the first of its tile there.
void note(pixel_spots& spots, const seen_picture& picture, std::size_t tile, std::size_t x,
          std::size_t y) {
    ++spots.pixels;
    if (!spots.tiles.empty() && spots.tiles.back().tile == tile) {
        ++spots.tiles.back().pixels;
        return;
    }
    const std::size_t index = pixel_index(x, y);
    spots.tiles.push_back(
        {.tile = static_cast<std::uint16_t>(tile),
         .pixels = 1,
         .x = static_cast<std::uint16_t>(x),
         .y = static_cast<std::uint16_t>(y),
         .value = picture.values.empty() ? std::uint8_t{0} : picture.values[index],
         .colour = colour_of(picture, index)});
}

// Calls visit(tile, x, y) for every pixel of the tile sheet, tile by tile in the page's
// order, each where `layout` places it.
template <typename Visit>
void for_each_sheet_pixel(tile_layout layout, Visit visit) {
    for (std::size_t tile = 0; tile < sheet_tiles; ++tile) {
        const std::size_t slot = sheet_slot(layout, tile);
        const std::size_t left = (slot % sheet_columns) * tile_side;
        const std::size_t top = (slot / sheet_columns) * tile_side;
        for (std::size_t y = top; y < top + tile_side; ++y) {
            for (std::size_t x = left; x < left + tile_side; ++x) {
                visit(tile, x, y);
            }
        }
    }
}

template <typename Visit>
void for_each_outside_pixel(Visit visit) {
    for (std::size_t y = 0; y < picture_height; ++y) {
        for (std::size_t x = y < sheet_height ? sheet_width : 0; x < picture_width; ++x) {
            visit(x, y);
        }
    }
}

// The picture packed in a layout against the page: the tiles whose packed bytes differ
// from the page's, and the layout the picture looks drawn in, when another.
struct packed_changes {
    std::vector<std::uint16_t> changed;
    std::optional<tile_layout> looks_drawn_in;
};

packed_changes changes_of(std::span<const std::uint8_t> values, std::span<const std::uint8_t> page,
                          tile_layout layout) {
    std::array<std::uint8_t, page_size> packed{};
    std::ranges::copy(page.first(page_size), packed.begin());
    const layout_changes counts = pack_page_counting(values, packed, layout);
    return {.changed = changed_tiles(packed, page.first<page_size>()),
            .looks_drawn_in = better_layout(counts, layout)};
}

// All the bits that the pixels of the tile sheet have set, taken together: below 4 when
// every one is a tile value. One pass without a branch, which the compiler vectorises.
std::uint8_t sheet_bits(std::span<const std::uint8_t> values) {
    std::uint8_t bits = 0;
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (const std::uint8_t value : values.subspan(pixel_index(0, y), sheet_width)) {
            bits |= value;
        }
    }
    return bits;
}

// The same for the pixels outside the tile sheet: 0 when every one is 0.
std::uint8_t outside_bits(std::span<const std::uint8_t> values) {
    std::uint8_t bits = 0;
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (const std::uint8_t value :
             values.subspan(pixel_index(sheet_width, y), picture_width - sheet_width)) {
            bits |= value;
        }
    }
    for (const std::uint8_t value : values.subspan(pixel_index(0, sheet_height))) {
        bits |= value;
    }
    return bits;
}

// Whether the tile sheet holds tile values alone, each shown in its own colour or in no
// known colour: what tilegrab writes, and every picture a paint program kept as it was.
// Then nothing is to be found pixel by pixel.
bool plainly_tile_values(const seen_picture& picture) {
    if (picture.values.empty() || !picture.tile_colours.empty() ||
        sheet_bits(picture.values) >= tile_colour_count) {
        return false;
    }
    for (std::uint8_t value = 0; value < tile_colour_count && !picture.value_tile_colours.empty();
         ++value) {
        if (picture.value_tile_colours[value] != value) {
            return false;
        }
    }
    return true;
}

// The tile colour that each value of the tile sheet shows, no_tile_colour for values
// without a colour; and which values the sheet uses.
struct value_colours {
    std::array<bool, value_count> used{};
    std::array<std::uint8_t, value_count> shows{};
};

value_colours colours_of_values(const seen_picture& picture, tile_layout layout) {
    value_colours colours;
    colours.shows.fill(no_tile_colour);
    for_each_sheet_pixel(layout, [&](std::size_t, std::size_t x, std::size_t y) {
        const std::size_t index = pixel_index(x, y);
        const std::uint8_t value = picture.values[index];
        colours.used[value] = true;
        colours.shows[value] = tile_colour_at(picture, index);
    });
    return colours;
}

bool renumbers(const value_colours& colours, std::uint8_t value) {
    const std::uint8_t shows = colours.shows[value];
    return colours.used[value] && shows != no_tile_colour && shows != packed_value(value);
}

// Values 0 to 3 of the sheet, grouped by the tile colour they show, where two or more
// share one.
std::vector<collapsed_values> collapsed_of(const value_colours& colours) {
    std::vector<collapsed_values> collapsed;
    for (std::uint8_t shows = 0; shows < tile_colour_count; ++shows) {
        collapsed_values group{.shows = shows, .values = {}};
        for (std::uint8_t value = 0; value < tile_colour_count; ++value) {
            if (colours.used[value] && colours.shows[value] == shows) {
                group.values.push_back(value);
            }
        }
        if (group.values.size() > 1) {
            collapsed.push_back(std::move(group));
        }
    }
    return collapsed;
}

// A used value 0 to 3 in none of the tile colours means entries 0 to 3 are no
// permutation of them, and that the palette was recoloured for a preview, unless values
// 4 to 255 of the sheet show tile colours other than black as a renumbering would.
palette_reading reading_of(const value_colours& colours) {
    bool tile_colours_shown = true;
    for (std::uint8_t value = 0; value < tile_colour_count; ++value) {
        tile_colours_shown =
            tile_colours_shown && (!colours.used[value] || colours.shows[value] != no_tile_colour);
    }
    if (!tile_colours_shown) {
        for (std::size_t value = tile_colour_count; value < value_count; ++value) {
            const std::uint8_t shows = colours.shows[value];
            if (colours.used[value] && shows != no_tile_colour && shows != 0) {
                return palette_reading::ambiguous;
            }
        }
        return palette_reading::preview;
    }
    return collapsed_of(colours).empty() ? palette_reading::by_colour : palette_reading::collapsed;
}

// What tileput packs against what the pixels show, value by value and tile by tile.
void check_values(const seen_picture& picture, tile_layout layout, sheet_findings& found) {
    const value_colours colours = colours_of_values(picture, layout);
    if (picture.colours_tell_values) {
        found.reading = picture.palette.empty() ? palette_reading::by_colour : reading_of(colours);
    }
    const bool by_colour = found.reading == palette_reading::by_colour;
    if (by_colour) {
        for (std::size_t value = 0; value < value_count; ++value) {
            const auto v = static_cast<std::uint8_t>(value);
            if (renumbers(colours, v)) {
                found.renumbered.push_back({.value = v, .shows = colours.shows[value]});
            }
        }
    }
    if (found.reading == palette_reading::collapsed) {
        found.collapsed = collapsed_of(colours);
    }
    found.recoloured =
        found.reading == palette_reading::preview || found.reading == palette_reading::ambiguous;
    if (found.recoloured) {
        for (std::uint8_t value = 0; value < tile_colour_count; ++value) {
            found.first_colours.at(value) = colour_at(picture.palette, value);
        }
    }
    for_each_sheet_pixel(layout, [&](std::size_t tile, std::size_t x, std::size_t y) {
        const std::uint8_t value = picture.values[pixel_index(x, y)];
        if (value >= tile_colour_count) {
            note(colours.shows[value] == 0 ? found.black_values : found.off_values, picture, tile,
                 x, y);
        }
        if (by_colour && renumbers(colours, value)) {
            note(found.changing_colour, picture, tile, x, y);
        }
    });
}

// Which pixels of the tile sheet --fix cannot give a tile value.
void check_colours(const seen_picture& picture, tile_layout layout, sheet_findings& found) {
    for_each_sheet_pixel(layout, [&](std::size_t tile, std::size_t x, std::size_t y) {
        if (tile_colour_at(picture, pixel_index(x, y)) == no_tile_colour) {
            note(found.unmapped, picture, tile, x, y);
        }
    });
}

// Pixels drawn outside the tile sheet: by colour not black, or else not 0.
void check_outside(const seen_picture& picture, bool by_colour, sheet_findings& found) {
    for_each_outside_pixel([&](std::size_t x, std::size_t y) {
        const std::size_t index = pixel_index(x, y);
        const bool drawn =
            by_colour ? tile_colour_at(picture, index) != 0 : picture.values[index] != 0;
        if (drawn && found.outside.pixels++ == 0) {
            found.outside.x = static_cast<std::uint16_t>(x);
            found.outside.y = static_cast<std::uint16_t>(y);
            found.outside.value = picture.values.empty() ? std::uint8_t{0} : picture.values[index];
            found.outside.colour = colour_of(picture, index);
        }
    });
}

}  // namespace

std::uint8_t tile_colour_at(const seen_picture& picture, std::size_t index) {
    if (!picture.tile_colours.empty()) {
        return picture.tile_colours[index];
    }
    if (!picture.value_tile_colours.empty() && !picture.values.empty()) {
        return picture.value_tile_colours[picture.values[index]];
    }
    return no_tile_colour;
}

sheet_findings check_sheet(const seen_picture& picture, std::span<const std::uint8_t> page,
                           tile_layout layout) {
    sheet_findings found;
    found.loads = !picture.values.empty();
    found.colours_known = !picture.tile_colours.empty() || !picture.value_tile_colours.empty();
    if (!picture.colours_tell_values) {
        found.reading = palette_reading::too_close;
    }
    const bool plain = plainly_tile_values(picture);
    // Colours of its own for each pixel beside the values of a picture that tileput loads:
    // a stored picture that tileput reads otherwise, whose values are then not what the
    // colours belong to.
    const bool read_otherwise = found.loads && !picture.tile_colours.empty();
    if (found.loads) {
        if (!plain && !read_otherwise) {
            check_values(picture, layout, found);
        }
        packed_changes changes = changes_of(picture.values, page, layout);
        found.changed = std::move(changes.changed);
        found.looks_drawn_in = changes.looks_drawn_in;
    }
    if (found.colours_known && !plain) {
        check_colours(picture, layout, found);
    }
    // Where the values count as they are, every pixel shows value 0's colour outside.
    const bool outside_by_colour = found.colours_known && !found.values_as_they_are();
    // All 0 outside the sheet is nothing drawn there, while 0 shows black or counts as 0.
    const bool zero_is_nothing = !outside_by_colour || picture.value_tile_colours.empty() ||
                                 picture.value_tile_colours[0] == 0;
    const bool nothing_outside =
        found.loads && !read_otherwise && zero_is_nothing && outside_bits(picture.values) == 0;
    if ((found.loads || found.colours_known) && !nothing_outside) {
        check_outside(picture, outside_by_colour, found);
    }
    // Read by its colours, because tileput refuses it or reads other values: what --fix makes.
    const bool mend_wanted =
        !found.loads || found.packs_otherwise() || !picture.tile_colours.empty();
    if (found.mendable() && mend_wanted) {
        packed_changes mended = changes_of(mended_values(picture), page, layout);
        found.mend_changed = std::move(mended.changed);
        // As it shows, read by its colours, it may look drawn in another layout where its
        // values, renumbered, do not.
        if (!found.looks_drawn_in) {
            found.looks_drawn_in = mended.looks_drawn_in;
        }
    }
    return found;
}

std::vector<std::uint8_t> mended_values(const seen_picture& picture) {
    std::vector<std::uint8_t> values(picture_pixels, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint8_t colour = tile_colour_at(picture, i);
        values[i] = colour == no_tile_colour ? std::uint8_t{0} : colour;
    }
    return values;
}
