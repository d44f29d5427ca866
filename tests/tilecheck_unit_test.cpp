// tilecheck's checks on small fixtures: which colours are tile colours, what the tile
// sheet of a picture holds against its page, what is decided of a picture, the map of a ROM image's
// pages, the lists of tiles and the names kept by --fix.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/constants.hpp"
#include "model/tile_sheet.hpp"
#include "page_map/rom_map.hpp"
#include "page_map/tile_list.hpp"
#include "pcx_picture/pcx_refusal.hpp"
#include "pcx_picture/pcx_variants.hpp"
#include "program_runner.hpp"
#include "rom_image/rom_image.hpp"
#include "tilecheck/mend.hpp"
#include "tilecheck/outcome.hpp"
#include "tilecheck/picture_read.hpp"
#include "tilecheck/sheet_check.hpp"
#include "tilecheck/tile_colours.hpp"
#include "tilecheck/words.hpp"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// The four tile colours at full strength, in the order of their tile colour numbers 0 to 3. Red is
// 0 in all four, so a colour with more than 0x20 of red is none of them, whatever its green and
// blue.
constexpr rgb_colour black = {0x00, 0x00, 0x00};
constexpr rgb_colour blue = {0x00, 0x00, 0xAA};
constexpr rgb_colour green = {0x00, 0xAA, 0x00};
constexpr rgb_colour cyan = {0x00, 0xAA, 0xAA};

// --- Tile colours ----------------------------------------------------------------------

TEST(tilecheck_tile_colour_of, takes_each_channel_within_0x20_of_a_tile_colour) {
    // The bound is inclusive and holds for each channel by itself. Around 0xAA it runs from 0x8A
    // to 0xCA, around 0 up to 0x20. 0x99 lies 0x11 below 0xAA and passes; 0x55 lies 0x55 from both
    // 0 and 0xAA and fails. One channel out of bounds is enough: 0x21 of red spoils an otherwise
    // perfect black.
    const struct {
        const char* name;
        rgb_colour colour;
        std::uint8_t tile_colour;
    } cases[] = {
        {"black", black, 0},
        {"blue", blue, 1},
        {"green", green, 2},
        {"cyan", cyan, 3},
        {"6-bit blue", {0x00, 0x00, 0xA8}, 1},
        {"6-bit cyan", {0x00, 0xA8, 0xA8}, 3},
        {"drifted green", {0x00, 0xA9, 0x00}, 2},
        {"KolourPaint's blue", {0x00, 0x00, 0x99}, 1},
        {"KolourPaint's cyan", {0x00, 0x99, 0x99}, 3},
        {"0x20 above black", {0x20, 0x20, 0x20}, 0},
        {"0x20 of red in blue", {0x20, 0x00, 0xAA}, 1},
        {"0x20 below green", {0x00, 0x8A, 0x00}, 2},
        {"0x20 above cyan", {0x00, 0xCA, 0xCA}, 3},
        {"0x21 of red in black", {0x21, 0x00, 0x00}, no_tile_colour},
        {"0x21 below blue", {0x00, 0x00, 0x89}, no_tile_colour},
        {"0x21 above green", {0x00, 0xCB, 0x00}, no_tile_colour},
        {"half-tone blue", {0x00, 0x00, 0x55}, no_tile_colour},
        {"half-tone grey", {0x55, 0x55, 0x55}, no_tile_colour},
        {"half-tone green in cyan", {0x00, 0x55, 0xAA}, no_tile_colour},
        {"CGA red", {0xAA, 0x00, 0x00}, no_tile_colour},
        {"white", {0xFF, 0xFF, 0xFF}, no_tile_colour},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, as the rows share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tile_colour_of(c.colour), c.tile_colour);
    }
}

// Chosen colours: the same rule around each of them, named by their RGB; today's four stay
// named as before.
TEST(tilecheck_tile_colour_of, takes_chosen_colours_by_the_same_rule) {
    const tile_palette chosen = chosen_tile_palette(
        {0x0F, 0x0F, 0x0F, 0xB5, 0x31, 0x20, 0xEA, 0x9E, 0x22, 0xFF, 0xFF, 0xFF});
    EXPECT_FALSE(chosen.too_close);
    EXPECT_EQ(tile_colour_of({0x2F, 0x00, 0x2F}, chosen), 0);
    EXPECT_EQ(tile_colour_of({0xB5, 0x31, 0x20}, chosen), 1);
    EXPECT_EQ(tile_colour_of({0xCA, 0x7E, 0x02}, chosen), 2);
    EXPECT_EQ(tile_colour_of({0xDF, 0xDF, 0xDF}, chosen), 3);
    EXPECT_EQ(tile_colour_of({0x00, 0x00, 0xAA}, chosen), no_tile_colour);
    EXPECT_EQ(tile_colour_name(2, chosen), "#EA9E22");
    EXPECT_EQ(tile_colour_name(2), "green");
    EXPECT_TRUE(chosen_tile_palette({0, 0, 0, 1, 1, 1, 0xFF, 0, 0, 0, 0xFF, 0}).too_close);
}

// --- The tile sheet --------------------------------------------------------------------

// The page a tile-sheet pixel of value 0 to 3 keeps its two bits in.
void set_page_pixel(bytes& page, std::size_t x, std::size_t y, std::uint8_t value) {
    // The value must fit in two bits. pack_into_page sees to that before it calls this.
    model::set_bits(page, model::place_in_page(x, y), value);
}

// A picture that tileput loads, its palette, the tile colour each value shows and the page
// it is checked against: all black, in tilegrab's palette, to start with.
struct fixture {
    bytes values = bytes(picture_pixels, 0);
    bytes palette = bytes(model::palette_bytes, 0);
    bytes value_tile_colours = bytes(256, no_tile_colour);
    bytes page = bytes(page_size, 0);

    // Values 4 to 255 show black here and count as tile colour 0, so a test that draws one gets a
    // black pixel unless it first gives the value another colour with show().
    fixture() {
        show(0, black, 0);
        show(1, blue, 1);
        show(2, green, 2);
        show(3, cyan, 3);
        for (std::size_t value = 4; value < 256; ++value) {
            show(value, black, 0);
        }
    }

    // Sets the palette entry and the tile colour together, as the two must agree. The tile colour
    // is given by the caller and not worked out with tile_colour_of, so the tests of the sheet
    // don't hang on that function's bounds.
    void show(std::size_t value, rgb_colour colour, std::uint8_t tile_colour) {
        for (std::size_t channel = 0; channel < colour.size(); ++channel) {
            palette.at(3 * value + channel) = colour.at(channel);
        }
        value_tile_colours.at(value) = tile_colour;
    }

    // Coordinates are those of the whole picture, so a pixel may lie outside the sheet. An x of
    // picture_width or more would land in a later row; at() throws only past the end of the
    // picture.
    void draw(std::size_t x, std::size_t y, std::uint8_t value) {
        values.at(y * picture_width + x) = value;
    }

    void fill_tile(std::size_t tile, std::uint8_t value) {
        // Tiles are numbered along the rows. Tile $022 is 34: with 32 tiles of 8 pixels to a row
        // it is in column 2 of row 1, so its top left pixel is (16, 8).
        const std::size_t left = tile % model::tiles_per_row * model::tile_side;
        const std::size_t top = tile / model::tiles_per_row * model::tile_side;
        for (std::size_t y = top; y < top + model::tile_side; ++y) {
            for (std::size_t x = left; x < left + model::tile_side; ++x) {
                draw(x, y, value);
            }
        }
    }

    // The page as tileput packs the picture now.
    void pack_into_page() {
        // Covers the sheet's rows and columns only, so what is drawn outside them leaves no trace
        // in the page. The page is a snapshot: a draw() after this makes the picture differ from
        // it, which is how the tests get changed tiles.
        for (std::size_t y = 0; y < sheet_height; ++y) {
            for (std::size_t x = 0; x < sheet_width; ++x) {
                const std::uint8_t value = values[y * picture_width + x];
                // A value above 3 doesn't fit in two bits and goes in as 0, whatever colour its
                // palette entry shows.
                set_page_pixel(page, x, y, value < 4 ? value : 0);
            }
        }
    }

    // Fills the three members that describe a picture read by value, and leaves tile_colours and
    // rgb as they start. The check by colour alone, further down, fills just those two instead.
    // The page isn't part of it and goes to check_sheet separately.
    [[nodiscard]] seen_picture seen() const {
        seen_picture picture;
        picture.values = values;
        picture.value_tile_colours = value_tile_colours;
        picture.palette = palette;
        return picture;
    }
};

// The fields of a tile_spot that the tests compare, with an equality so that whole lists can be
// checked at once. The expected spots are written as bare braces, so the order of the members
// matters: tile, pixels in that tile, x and y of the first one, its value and its colour.
struct spot {
    std::uint16_t tile;
    std::uint32_t pixels;
    std::uint16_t x;
    std::uint16_t y;
    std::uint8_t value;
    rgb_colour colour;

    bool operator==(const spot&) const = default;
};

// Keeps the order of the findings, so a comparison with the result also checks that the tiles come
// in the expected order.
std::vector<spot> spots_of(const pixel_spots& found) {
    std::vector<spot> spots;
    for (const tile_spot& s : found.tiles) {
        spots.push_back({s.tile, s.pixels, s.x, s.y, s.value, s.colour});
    }
    return spots;
}

// Pairs of a value and the value whose colour it shows. They are widened to int so that they
// compare with plain literals and a failure prints them as numbers, not as characters.
std::vector<std::pair<int, int>> renumbering_of(const sheet_findings& found) {
    std::vector<std::pair<int, int>> pairs;
    for (const renumbered_value& r : found.renumbered) {
        pairs.emplace_back(r.value, r.shows);
    }
    return pairs;
}

TEST(tilecheck_check_sheet, finds_values_renumbered_with_their_palette_entries) {
    // Meant: tile $001 blue, a green pixel in tile $022, a cyan one in tile $000. Saved
    // with values 1 and 2 swapped and their palette entries with them.
    fixture meant;
    meant.fill_tile(0x001, 1);
    meant.draw(20, 9, 2);
    meant.draw(0, 0, 3);
    meant.pack_into_page();
    fixture saved;
    saved.page = meant.page;
    saved.show(1, green, 2);
    saved.show(2, blue, 1);
    saved.fill_tile(0x001, 2);
    saved.draw(20, 9, 1);
    saved.draw(0, 0, 3);

    const sheet_findings found = check_sheet(saved.seen(), saved.page, tile_layout::rows);
    EXPECT_TRUE(found.loads);
    EXPECT_TRUE(found.colours_known);
    EXPECT_EQ(renumbering_of(found), (std::vector<std::pair<int, int>>{{1, 2}, {2, 1}}));
    EXPECT_EQ(found.changing_colour.pixels, 65U);
    EXPECT_EQ(spots_of(found.changing_colour),
              (std::vector<spot>{{0x001, 64, 8, 0, 2, blue}, {0x022, 1, 20, 9, 1, green}}));
    EXPECT_FALSE(found.recoloured);
    EXPECT_EQ(found.off_values.pixels, 0U);
    EXPECT_EQ(found.unmapped.pixels, 0U);
    EXPECT_EQ(found.outside.pixels, 0U);
    EXPECT_TRUE(found.packs_otherwise());
    EXPECT_TRUE(found.mendable());
    EXPECT_EQ(found.changed, (std::vector<std::uint16_t>{0x001, 0x022}));
    EXPECT_EQ(found.mend_changed, std::vector<std::uint16_t>{});
    EXPECT_EQ(mended_values(saved.seen()), meant.values);
}

TEST(tilecheck_check_sheet, a_value_above_3_in_a_tile_colour_is_renumbered_to_black) {
    fixture saved;
    saved.show(17, blue, 1);
    saved.draw(30, 2, 17);
    saved.draw(31, 2, 17);
    fixture meant;
    meant.draw(30, 2, 1);
    meant.draw(31, 2, 1);

    const sheet_findings found = check_sheet(saved.seen(), saved.page, tile_layout::rows);
    EXPECT_EQ(renumbering_of(found), (std::vector<std::pair<int, int>>{{17, 1}}));
    EXPECT_EQ(spots_of(found.changing_colour), (std::vector<spot>{{0x003, 2, 30, 2, 17, blue}}));
    EXPECT_EQ(spots_of(found.off_values), (std::vector<spot>{{0x003, 2, 30, 2, 17, blue}}));
    EXPECT_TRUE(found.mendable());
    EXPECT_EQ(found.changed, std::vector<std::uint16_t>{});
    EXPECT_EQ(found.mend_changed, std::vector<std::uint16_t>{0x003});
    EXPECT_EQ(mended_values(saved.seen()), meant.values);
}

TEST(tilecheck_check_sheet,
     palette_entries_0_to_3_in_other_colours_are_a_preview_not_a_renumbering) {
    const std::array<rgb_colour, 4> preview = {
        {{0x7C, 0x7C, 0x7C}, {0xF8, 0x38, 0x00}, {0xBC, 0xBC, 0xBC}, {0xFC, 0xFC, 0xFC}}};
    fixture saved;
    for (std::uint8_t value = 0; value < 4; ++value) {
        saved.show(value, preview.at(value), no_tile_colour);
    }
    saved.fill_tile(0x001, 1);
    saved.fill_tile(0x002, 2);
    saved.draw(0, 0, 3);
    saved.pack_into_page();

    const sheet_findings found = check_sheet(saved.seen(), saved.page, tile_layout::rows);
    EXPECT_EQ(renumbering_of(found), (std::vector<std::pair<int, int>>{}));
    EXPECT_TRUE(found.recoloured);
    EXPECT_EQ(found.first_colours, preview);
    EXPECT_FALSE(found.packs_otherwise());
    EXPECT_EQ(found.unmapped.pixels, sheet_width * sheet_height);
    EXPECT_FALSE(found.mendable());
    EXPECT_EQ(found.changed, std::vector<std::uint16_t>{});
}

// Which reading of the palette each mix of colours gets: only a reading by colour finds
// renumberings, or lets --fix mend; the others leave the values as they are.
TEST(tilecheck_check_sheet, the_palette_is_read_by_colour_only_where_it_tells_the_values) {
    constexpr rgb_colour sky = {0x5C, 0x94, 0xFC};
    constexpr rgb_colour brick = {0xC8, 0x4C, 0x0C};
    const struct {
        const char* name;
        std::vector<std::pair<std::uint8_t, rgb_colour>> entries;  // changed from tilegrab's
        std::vector<std::uint8_t> drawn;  // values drawn in the sheet, one tile each
        palette_reading reading;
        std::vector<collapsed_values> collapsed;
    } cases[] = {
        {"tilegrab's palette, a value above 3", {}, {1, 2, 3, 40}, palette_reading::by_colour, {}},
        {"blue and green swapped", {{1, green}, {2, blue}}, {1, 2}, palette_reading::by_colour, {}},
        {"a renumbering into value 200", {{200, blue}}, {3, 200}, palette_reading::by_colour, {}},
        {"a preview", {{0, sky}, {1, brick}}, {1, 2}, palette_reading::preview, {}},
        {"a preview with black in entry 1",
         {{0, sky}, {1, black}},
         {1, 3},
         palette_reading::preview,
         {}},
        {"a preview, entry 2 unused but blue",
         {{0, sky}, {2, blue}},
         {1, 3},
         palette_reading::preview,
         {}},
        {"a preview beside values above 3 in tile colours",
         {{0, sky}, {200, green}},
         {1, 200},
         palette_reading::ambiguous,
         {}},
        {"a preview beside a value above 3 in black",
         {{0, sky}},
         {1, 200},
         palette_reading::preview,
         {}},
        {"all black",
         {{1, black}, {2, black}, {3, black}},
         {1, 2, 3},
         palette_reading::collapsed,
         {{.shows = 0, .values = {0, 1, 2, 3}}}},
        {"blue twice",
         {{2, blue}},
         {1, 2, 3},
         palette_reading::collapsed,
         {{.shows = 1, .values = {1, 2}}}},
        {"blue twice, one of them unused", {{2, blue}}, {1, 3}, palette_reading::by_colour, {}},
        {"black as 0 and as 17", {}, {17}, palette_reading::by_colour, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture saved;
        for (const auto& [value, colour] : c.entries) {
            saved.show(value, colour, tile_colour_of(colour));
        }
        for (std::size_t i = 0; i < c.drawn.size(); ++i) {
            saved.fill_tile(i + 1, c.drawn[i]);
        }
        const sheet_findings found = check_sheet(saved.seen(), saved.page, tile_layout::rows);
        EXPECT_EQ(found.reading, c.reading);
        EXPECT_EQ(found.collapsed, c.collapsed);
        EXPECT_EQ(found.values_as_they_are(), c.reading != palette_reading::by_colour);
        if (found.values_as_they_are()) {
            EXPECT_EQ(renumbering_of(found), (std::vector<std::pair<int, int>>{}));
            EXPECT_EQ(found.changing_colour.pixels, 0U);
            EXPECT_FALSE(found.mendable());
        }
    }
}

// Where the values count as they are, value 0 shows the same colour outside the sheet as
// inside it: only other values are drawn there.
TEST(tilecheck_check_sheet, outside_a_preview_only_values_other_than_0_are_drawn) {
    fixture saved;
    saved.show(0, {0x5C, 0x94, 0xFC}, no_tile_colour);
    saved.fill_tile(0x001, 1);
    saved.draw(300, 7, 2);
    const sheet_findings found = check_sheet(saved.seen(), saved.page, tile_layout::rows);
    EXPECT_EQ(found.reading, palette_reading::preview);
    EXPECT_EQ(found.outside.pixels, 1U);
    EXPECT_EQ(found.outside.x, 300);
    EXPECT_EQ(found.outside.y, 7);
}

TEST(tilecheck_check_sheet, values_4_to_255_are_listed_per_tile_with_their_first_pixel) {
    constexpr rgb_colour soft_blue = {0x40, 0x40, 0x8F};
    constexpr rgb_colour light_grey = {0xAA, 0xAA, 0xAA};
    constexpr rgb_colour light_blue = {0x55, 0x55, 0xFF};
    fixture saved;
    saved.show(200, soft_blue, no_tile_colour);
    saved.show(7, light_grey, no_tile_colour);
    saved.show(9, light_blue, no_tile_colour);
    saved.draw(5, 3, 200);
    saved.draw(6, 3, 200);
    saved.draw(15, 7, 9);
    saved.draw(8, 0, 7);
    saved.draw(255, 127, 255);  // black, as tilegrab's palette shows 16 to 255

    const sheet_findings found = check_sheet(saved.seen(), saved.page, tile_layout::rows);
    EXPECT_EQ(found.off_values.pixels, 4U);
    EXPECT_EQ(spots_of(found.off_values), (std::vector<spot>{{0x000, 2, 5, 3, 200, soft_blue},
                                                             {0x001, 2, 8, 0, 7, light_grey}}));
    // Packed as 0, as it shows: noted apart.
    EXPECT_EQ(spots_of(found.black_values), (std::vector<spot>{{0x1FF, 1, 255, 127, 255, black}}));
    EXPECT_EQ(found.unmapped.pixels, 4U);
    EXPECT_EQ(spots_of(found.unmapped), (std::vector<spot>{{0x000, 2, 5, 3, 200, soft_blue},
                                                           {0x001, 2, 8, 0, 7, light_grey}}));
    EXPECT_EQ(renumbering_of(found), (std::vector<std::pair<int, int>>{}));
    EXPECT_TRUE(found.packs_otherwise());
    EXPECT_FALSE(found.mendable());
    EXPECT_EQ(found.changed, std::vector<std::uint16_t>{});
}

TEST(tilecheck_check_sheet, pixels_outside_the_sheet_count_by_value_or_else_by_colour) {
    fixture saved;
    saved.draw(256, 0, 0);
    saved.draw(300, 10, 1);
    saved.draw(10, 150, 2);
    const sheet_findings by_value = check_sheet(saved.seen(), saved.page, tile_layout::rows);
    EXPECT_EQ(by_value.outside.pixels, 2U);
    EXPECT_EQ(by_value.outside.x, 300);
    EXPECT_EQ(by_value.outside.y, 10);

    // Read by colour alone (tileput refuses the file): each pixel's tile colour.
    bytes rgb(3 * picture_pixels, 0);
    bytes tile_colours(picture_pixels, 0);
    const auto paint = [&](std::size_t x, std::size_t y, rgb_colour colour, std::uint8_t tile) {
        const std::size_t index = y * picture_width + x;
        for (std::size_t channel = 0; channel < colour.size(); ++channel) {
            rgb.at(3 * index + channel) = colour.at(channel);
        }
        tile_colours.at(index) = tile;
    };
    paint(3, 3, {0xAA, 0x00, 0x00}, no_tile_colour);
    paint(9, 9, green, 2);
    paint(10, 150, {0x10, 0x10, 0x10}, 0);  // black enough
    paint(319, 199, {0xAA, 0x00, 0x00}, no_tile_colour);
    bytes page(page_size, 0);
    seen_picture by_colour;
    by_colour.tile_colours = tile_colours;
    by_colour.rgb = rgb;
    const sheet_findings found = check_sheet(by_colour, page, tile_layout::rows);
    EXPECT_FALSE(found.loads);
    EXPECT_TRUE(found.colours_known);
    EXPECT_EQ(found.outside.pixels, 1U);
    EXPECT_EQ(found.outside.x, 319);
    EXPECT_EQ(found.outside.y, 199);
    EXPECT_EQ(spots_of(found.unmapped),
              (std::vector<spot>{{0x000, 1, 3, 3, 0, {0xAA, 0x00, 0x00}}}));
    EXPECT_FALSE(found.mendable());

    paint(3, 3, cyan, 3);
    const sheet_findings mendable = check_sheet(by_colour, page, tile_layout::rows);
    EXPECT_EQ(mendable.unmapped.pixels, 0U);
    EXPECT_TRUE(mendable.mendable());
    EXPECT_EQ(mendable.mend_changed, (std::vector<std::uint16_t>{0x000, 0x021}));
}

TEST(tilecheck_check_sheet, changed_tiles_are_those_that_pack_otherwise_than_the_page) {
    fixture saved;
    saved.fill_tile(0x006, 1);
    saved.pack_into_page();
    saved.draw(0, 0, 3);      // tile $000
    saved.draw(255, 0, 1);    // $01F, the end of the first row of tiles
    saved.draw(0, 8, 2);      // $020
    saved.draw(255, 127, 1);  // $1FF
    saved.draw(40, 0, 5);     // $005: packs as 0, as the page has it
    saved.draw(48, 0, 6);     // $006: packs as 0 where the page has 1
    saved.draw(300, 100, 3);  // outside: dropped
    const sheet_findings found = check_sheet(saved.seen(), saved.page, tile_layout::rows);
    EXPECT_EQ(found.changed, (std::vector<std::uint16_t>{0x000, 0x006, 0x01F, 0x020, 0x1FF}));
}

// --- The outcome of a picture ----------------------------------------------------------

// A fixture as tilecheck read it: by its values when tileput loads it (with the palette),
// by each pixel's colour when `colour_reading` says it was read so, or neither.
picture_file file_of(const fixture& saved, pcx_refusal refusal,
                     std::optional<pcx_read_status> colour_reading) {
    picture_file file;
    file.found = refusal != pcx_refusal::not_found;
    file.refusal = refusal;
    file.colour_reading = colour_reading;
    const bool loads = refusal == pcx_refusal::none;
    const bool by_colour = colour_reading == pcx_read_status::read;
    if (loads) {
        file.values = saved.values;
        std::ranges::copy(saved.palette, file.palette.begin());
        file.palette_known = true;
    }
    if (loads && !by_colour) {
        file.value_tile_colours = saved.value_tile_colours;
    }
    if (by_colour) {
        for (const std::uint8_t value : saved.values) {
            file.tile_colours.push_back(saved.value_tile_colours.at(value));
            for (std::size_t channel = 0; channel < 3; ++channel) {
                file.rgb.push_back(saved.palette.at(3 * std::size_t{value} + channel));
            }
        }
    }
    // Read both ways: a stored picture whose codes tileput reads as other values.
    file.stored_differs_in_sheet = loads && by_colour;
    return file;
}

// A pixel of value 200, which shows none of the tile colours.
void draw_soft_blue_200(fixture& saved) {
    saved.show(200, {0x40, 0x40, 0x8F}, no_tile_colour);
    saved.draw(5, 3, 200);
}

TEST(tilecheck_outcome_of, decides_the_verdict_whether_fix_applies_and_whether_it_is_told) {
    using draw = void (*)(fixture&);
    const draw as_tilegrab_drew_it = [](fixture& saved) { saved.pack_into_page(); };
    const draw a_tile_drawn = [](fixture& saved) { saved.fill_tile(0x005, 1); };
    const draw swapped = [](fixture& saved) {
        saved.show(1, green, 2);
        saved.show(2, blue, 1);
        saved.fill_tile(0x001, 2);
        saved.show(17, cyan, 3);
        saved.draw(30, 2, 17);
    };
    const draw a_preview = [](fixture& saved) {
        saved.show(0, {0x5C, 0x94, 0xFC}, no_tile_colour);  // sky blue
        saved.fill_tile(0x001, 1);
        draw_soft_blue_200(saved);
    };
    const draw two_blacks = [](fixture& saved) {
        saved.show(1, black, 0);
        saved.fill_tile(0x001, 1);
        draw_soft_blue_200(saved);
    };
    const draw outside = [](fixture& saved) { saved.draw(300, 10, 1); };
    // How the picture was read, and what is beside it.
    struct reading {
        pcx_refusal refusal = pcx_refusal::none;
        std::optional<pcx_read_status> colour_reading{};
        bool other_name = false;
        bool fix_failed = false;
    };
    constexpr auto by_colour = pcx_read_status::read;
    using enum verdict;
    using enum mend_answer;
    // The mending is compared only where it is told.
    const struct {
        const char* name;
        draw drawn;
        reading read;
        picture_outcome outcome;
    } cases[] = {
        {"as tilegrab drew it", as_tilegrab_drew_it, {}, {.judgement = unchanged}},
        {"a tile drawn", a_tile_drawn, {}, {.judgement = edited}},
        {"renumbered colours",
         swapped,
         {},
         {.judgement = look,
          .fix_applies = true,
          .tells_mending = true,
          .renumbered_packs_as = {2, 0}}},
        {"renumbered colours, --fix could not write",
         swapped,
         {.fix_failed = true},
         {.judgement = look, .fix_applies = true, .renumbered_packs_as = {2, 0}}},
        {"a value above 3 of no tile colour",
         draw_soft_blue_200,
         {},
         {.judgement = look, .tells_mending = true, .mending = unmapped_as_above}},
        {"a preview beside a value above 3",
         a_preview,
         {},
         {.judgement = look, .tells_mending = true, .mending = recoloured}},
        {"values 0 and 1 both black beside a value above 3",
         two_blacks,
         {},
         {.judgement = look, .tells_mending = true, .mending = collapsed}},
        {"drawn outside the sheet", outside, {}, {.judgement = look}},
        {"another name beside it", as_tilegrab_drew_it, {.other_name = true}, {.judgement = look}},
        {"stored, read otherwise",
         a_tile_drawn,
         {.colour_reading = by_colour},
         {.judgement = look, .fix_applies = true, .tells_mending = true}},
        {"stored, read otherwise, a pixel of no tile colour",
         draw_soft_blue_200,
         {.colour_reading = by_colour},
         {.judgement = look, .tells_mending = true, .mending = unmapped}},
        {"refused, in tile colours",
         a_tile_drawn,
         {.refusal = pcx_refusal::bad_depth, .colour_reading = by_colour},
         {.judgement = refused, .fix_applies = true, .tells_mending = true}},
        {"refused, a pixel of no tile colour",
         draw_soft_blue_200,
         {.refusal = pcx_refusal::bad_planes, .colour_reading = by_colour},
         {.judgement = refused, .tells_mending = true, .mending = unmapped}},
        {"refused, its colours unreadable",
         a_tile_drawn,
         {.refusal = pcx_refusal::truncated, .colour_reading = pcx_read_status::cut_short},
         {.judgement = refused, .tells_mending = true, .mending = unreadable}},
        {"refused, too large to be read by colour",
         a_tile_drawn,
         {.refusal = pcx_refusal::truncated},
         {.judgement = refused, .tells_mending = true, .mending = too_large}},
        {"not there", a_tile_drawn, {.refusal = pcx_refusal::not_found}, {.judgement = refused}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture saved;
        c.drawn(saved);
        const picture_file file = file_of(saved, c.read.refusal, c.read.colour_reading);
        const sheet_findings found = check_sheet(file.seen(), saved.page, tile_layout::rows);
        std::vector<other_name> other_names;
        if (c.read.other_name) {
            other_names.push_back({.name = "5.pcx", .picture_missing = false});
        }
        const picture_report report{.name = "5.PCX",
                                    .page = 5,
                                    .file = &file,
                                    .found = &found,
                                    .other_names = other_names,
                                    .fix_failed = c.read.fix_failed};
        const picture_outcome outcome = outcome_of(report);
        EXPECT_EQ(outcome.judgement, c.outcome.judgement);
        EXPECT_EQ(outcome.fix_applies, c.outcome.fix_applies);
        EXPECT_EQ(outcome.tells_mending, c.outcome.tells_mending);
        if (c.outcome.tells_mending) {
            EXPECT_EQ(outcome.mending, c.outcome.mending);
        }
        EXPECT_EQ(outcome.renumbered_packs_as, c.outcome.renumbered_packs_as);
    }
}

// --- The map of the pages --------------------------------------------------------------

TEST(tilecheck_rom_map_lines, tell_what_each_page_holds) {
    const std::string trainer_line =
        "Trainer: 512 bytes before the PRG data; pages count from byte 16, so each picture "
        "begins 512 bytes (one row of tiles) before the game's own page\n";
    const auto part_page = [](std::size_t rest, std::size_t after) {
        return "Part-page: the last " + std::to_string(rest) + " bytes, after page " +
               std::to_string(after) + ", are in no picture; tileput leaves them as they are\n";
    };
    const struct {
        const char* name;
        std::uint8_t prg;
        std::uint8_t chr;
        bool trainer;
        std::size_t size;
        std::vector<std::string> lines;
    } cases[] = {
        {"as announced",
         2,
         1,
         false,
         header_size + 2 * prg_unit + chr_unit,
         {"Pictures 1.PCX to 4.PCX: program data (PRG)\n",
          "Picture 5.PCX: character data (CHR)\n"}},
        {"a trainer",
         1,
         1,
         true,
         header_size + 512 + prg_unit + chr_unit,
         {"Picture 1.PCX: the trainer and program data (PRG)\n",
          "Picture 2.PCX: program data (PRG)\n",
          "Picture 3.PCX: program data (PRG) and character data (CHR)\n", trainer_line,
          part_page(512, 3)}},
        {"a trainer, CHR count 0 and data beyond",
         1,
         0,
         true,
         header_size + 512 + prg_unit + chr_unit,
         {"Picture 1.PCX: the trainer and program data (PRG)\n",
          "Picture 2.PCX: program data (PRG)\n",
          "Picture 3.PCX: program data (PRG) and data beyond what the header announces\n",
          "CHR count 0: the game keeps its tiles in RAM, drawn there from the program pages\n",
          trainer_line, part_page(512, 3)}},
        {"a part-page",
         1,
         1,
         false,
         header_size + prg_unit + chr_unit + 100,
         {"Pictures 1.PCX and 2.PCX: program data (PRG)\n", "Picture 3.PCX: character data (CHR)\n",
          part_page(100, 3)}},
        {"pages beyond",
         1,
         1,
         false,
         header_size + prg_unit + 3 * chr_unit,
         {"Pictures 1.PCX and 2.PCX: program data (PRG)\n", "Picture 3.PCX: character data (CHR)\n",
          "Pictures 4.PCX and 5.PCX: data beyond what the header announces\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes file(c.size, 0);
        file[0] = 'N';
        file[1] = 'E';
        file[2] = 'S';
        file[3] = 0x1A;
        file[4] = c.prg;
        file[5] = c.chr;
        file[6] = c.trainer ? 0x04 : 0x00;
        const header_values header{.prgmul = c.prg,
                                   .chrmul = c.chr,
                                   .prgsize = static_cast<std::uint32_t>(c.prg * prg_unit),
                                   .chrsize = static_cast<std::uint32_t>(c.chr * chr_unit)};
        EXPECT_EQ(rom_map_lines(file, header), c.lines);
    }
}

// --- Lists of tiles --------------------------------------------------------------------

std::vector<std::uint16_t> every_other(std::uint16_t first, std::size_t count) {
    // Steps of 2 keep neighbours from joining into a range, so count tiles make count items. From
    // 0, 24 of them end at 2 * 23 = $02E.
    std::vector<std::uint16_t> tiles;
    for (std::size_t i = 0; i < count; ++i) {
        tiles.push_back(static_cast<std::uint16_t>(first + 2 * i));
    }
    return tiles;
}

TEST(tilecheck_tile_list, joins_runs_into_ranges_and_stops_after_24_items) {
    // A run placed just past the limit, to tell items from tiles: $100 to $102 would be one item,
    // but the text must say 3 more tiles.
    std::vector<std::uint16_t> ranges_then_a_run = every_other(0, 24);
    ranges_then_a_run.insert(ranges_then_a_run.end(), {0x100, 0x101, 0x102});
    // Two tiles in a row are enough for a range, as $1FE-$1FF shows. The limit counts items, a
    // range being one, while the closing words count the tiles left out, with a singular for one.
    // Exactly 24 items end without those words.
    const struct {
        const char* name;
        std::vector<std::uint16_t> tiles;
        std::string text;
    } cases[] = {
        {"none", {}, ""},
        {"one", {0x00A}, "$00A"},
        {"a run", {0, 1, 2}, "$000-$002"},
        {"two apart", {0, 2}, "$000, $002"},
        {"runs and single tiles", {0, 1, 2, 0x020, 0x1FE, 0x1FF}, "$000-$002, $020, $1FE-$1FF"},
        {"24 items", every_other(0, 24),
         "$000, $002, $004, $006, $008, $00A, $00C, $00E, $010, $012, $014, $016, $018, $01A, "
         "$01C, $01E, $020, $022, $024, $026, $028, $02A, $02C, $02E"},
        {"25 items", every_other(0, 25),
         "$000, $002, $004, $006, $008, $00A, $00C, $00E, $010, $012, $014, $016, $018, $01A, "
         "$01C, $01E, $020, $022, $024, $026, $028, $02A, $02C, $02E, and 1 more tile"},
        {"a run of 3 after 24 items", ranges_then_a_run,
         "$000, $002, $004, $006, $008, $00A, $00C, $00E, $010, $012, $014, $016, $018, $01A, "
         "$01C, $01E, $020, $022, $024, $026, $028, $02A, $02C, $02E, and 3 more tiles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tile_list(c.tiles), c.text);
    }
}

// The words both reports count, list and number in, and what they name.
TEST(page_map_words, count_list_and_number_as_both_reports_do) {
    EXPECT_EQ(counted(0, "tile"), "0 tiles");
    EXPECT_EQ(counted(1, "tile"), "1 tile");
    EXPECT_EQ(counted(512, "header byte"), "512 header bytes");
    EXPECT_EQ(listed(std::vector<std::string>{}), "");
    EXPECT_EQ(listed(std::vector<std::string>{"a"}), "a");
    EXPECT_EQ(listed(std::vector<std::string>{"a", "b"}), "a and b");
    EXPECT_EQ(listed(std::vector<std::string>{"a", "b", "c"}), "a, b and c");
    EXPECT_EQ(dollar_hex(0x1F, 2), "$1F");
    EXPECT_EQ(dollar_hex(0x1F, 3), "$01F");
    EXPECT_EQ(picture_name(7), "7.PCX");
    EXPECT_EQ(pictures_text(3, 3), "3.PCX");
    EXPECT_EQ(pictures_text(3, 4), "3.PCX and 4.PCX");
    EXPECT_EQ(pictures_text(3, 9), "3.PCX to 9.PCX");
}

TEST(page_map_part_page, is_what_follows_the_last_whole_page) {
    const struct {
        std::size_t size;
        std::size_t part;
    } cases[] = {{0, 0},
                 {model::rom_header_size - 1, 0},
                 {model::rom_header_size, 0},
                 {model::rom_header_size + 100, 100},
                 {model::rom_header_size + model::page_size, 0},
                 {model::rom_header_size + 2 * model::page_size + 5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const bytes image(c.size);
        const std::span<const std::uint8_t> part = part_page(image);
        EXPECT_EQ(part.size(), c.part);
        EXPECT_EQ(part.data(), image.data() + (c.size - c.part));
    }
}

TEST(page_map_changed_tiles, are_the_tiles_whose_bytes_differ) {
    const bytes before(model::page_size, 0x55);
    bytes after = before;
    EXPECT_EQ(changed_tiles(std::span<const std::uint8_t, page_size>(before),
                            std::span<const std::uint8_t, page_size>(after)),
              std::vector<std::uint16_t>{});
    after[0] ^= 1;                                 // tile $000, its first byte
    after[0x21 * model::tile_bytes + 15] ^= 0x80;  // tile $021, its last byte
    after[model::page_size - 1] ^= 1;              // tile $1FF
    EXPECT_EQ(changed_tiles(std::span<const std::uint8_t, page_size>(before),
                            std::span<const std::uint8_t, page_size>(after)),
              (std::vector<std::uint16_t>{0x000, 0x021, 0x1FF}));
}

// --- Names kept by --fix ---------------------------------------------------------------

TEST(tilecheck_free_original_name, never_names_a_file_that_is_there) {
    // The names are tried as ORIG, ORIG2, ORIG3 and so on, and the first free one is taken, even
    // in a gap below a later number. A name counts as taken by anything that bears it, a directory
    // too. Those of picture 15 don't block picture 5, though they end alike.
    const struct {
        const char* name;
        std::vector<std::string> there;
        std::string free;
    } cases[] = {
        {"none there", {"5.PCX"}, "5.ORIG.PCX"},
        {"the first taken", {"5.PCX", "5.ORIG.PCX"}, "5.ORIG2.PCX"},
        {"two taken", {"5.PCX", "5.ORIG.PCX", "5.ORIG2.PCX"}, "5.ORIG3.PCX"},
        {"a gap", {"5.PCX", "5.ORIG.PCX", "5.ORIG3.PCX"}, "5.ORIG2.PCX"},
        {"another picture's", {"15.PCX", "15.ORIG.PCX", "5.PCX"}, "5.ORIG.PCX"},
        {"a directory of the name", {"5.PCX", "5.ORIG.PCX/"}, "5.ORIG2.PCX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop, so that each case starts from its own directory and not from the
        // files of the one before.
        const scratch_directory dir;
        for (const std::string& name : c.there) {
            // A slash at the end marks a directory in the table. It is cut off before the
            // directory is made.
            if (name.ends_with("/")) {
                fs::create_directory(dir / name.substr(0, name.size() - 1));
            } else {
                write_file(dir / name, bytes{1});
            }
        }
        EXPECT_EQ(free_original_name((dir / "5.PCX").string()), (dir / c.free).string());
    }
}

TEST(tilecheck_free_original_name, a_dangling_link_is_taken) {
    const scratch_directory dir;
    // The link's target doesn't exist, so a test that follows links, such as fs::exists, would
    // call the name free. Writing to it could then go through the link to nowhere.PCX. 5.PCX
    // itself isn't there either: the answer depends on the names to be kept, not on the picture.
    fs::create_symlink("nowhere.PCX", dir / "5.ORIG.PCX");
    EXPECT_EQ(free_original_name((dir / "5.PCX").string()), (dir / "5.ORIG2.PCX").string());
}

}  // namespace
