// tilecheck on pictures in the layouts that desktop paint programs save, made here: the
// sample's character page grabbed, edited, saved the way a program saves it, then checked,
// mended with --fix and packed by tileput.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/constants.hpp"
#include "model/pcx_file.hpp"
#include "model/tile_sheet.hpp"
#include "model/tilecheck_words.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace model;
using namespace tilecheck_words;

// The repository's sample, found from this file: the test program has no path for it.
const fs::path sample_rom = TILECHECK_SAMPLE_ROM;

constexpr int edited_page = 5;  // the sample's character page
const std::string picture_name = "5.PCX";
const std::string rom_name = "GAME.NES";

// Lines in every value across tile borders, all inside the tile sheet.
constexpr std::array edit_lines{
    line{3, 10, 20, 10, 1},       // across the tiles 0, 1 and 2 of tile row 1
    line{15, 2, 15, 19, 2},       // down through tile rows 0 to 2, crossing the first line
    line{60, 37, 75, 37, 3},      // across three tiles of tile row 4
    line{20, 24, 20, 44, 0},      // erasing, down through tile rows 3 to 5
    line{200, 100, 255, 100, 2},  // to the sheet's right edge
};

// --- A small PCX writer -------------------------------------------------------------------

using palette = std::array<rgb, 256>;

constexpr const auto& cga = cga_colours;

// The header as tilegrab writes it, for 8 bits a pixel in `planes` planes.
bytes pcx_header(std::uint8_t planes, std::uint8_t encoding) {
    return with_byte(with_byte(tilegrab_header(), planes_at, planes), encoding_at, encoding);
}

// The image data, each scan line its planes one after the other, coded or stored.
void append_image(bytes& file, std::uint8_t encoding, const std::vector<picture>& planes) {
    for (std::size_t y = 0; y < height; ++y) {
        for (const picture& plane : planes) {
            const auto row = std::span(plane).subspan(y * width, width);
            if (encoding == stored_encoding) {
                file.insert(file.end(), row.begin(), row.end());
            } else {
                const bytes codes = run_length(row);
                file.insert(file.end(), codes.begin(), codes.end());
            }
        }
    }
}

// 256 colours: the values in one plane, the palette after the mark at the end.
bytes indexed_pcx(const picture& values, const palette& colours) {
    bytes file = pcx_header(1, run_length_encoding);
    append_image(file, run_length_encoding, {values});
    file.push_back(palette_marker);
    for (const rgb& colour : colours) {
        file.insert(file.end(), colour.begin(), colour.end());
    }
    return file;
}

// RGB: red, green and blue planes of each pixel's colour.
bytes rgb_pcx(std::uint8_t encoding, const std::vector<rgb>& colours) {
    std::vector<picture> planes(3, picture(width * height));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            planes[channel][i] = colours[i].at(channel);
        }
    }
    bytes file = pcx_header(3, encoding);
    std::fill_n(file.begin() + header_palette_at, header_palette_bytes, std::uint8_t{0});
    append_image(file, encoding, planes);
    return file;
}

// --- What the programs save --------------------------------------------------------------

// tilegrab's palette: the 16 colours, then black.
palette tilegrab_palette() {
    palette colours{};
    std::copy(cga.begin(), cga.end(), colours.begin());
    return colours;
}

// tilegrab's palette with blue and green swapped, as a 6-bit palette (each channel's
// low two bits dropped: 0xAA is 0xA8).
palette six_bit_swapped_palette() {
    palette colours = tilegrab_palette();
    std::swap(colours[1], colours[2]);
    for (rgb& colour : colours) {
        for (std::uint8_t& channel : colour) {
            channel = static_cast<std::uint8_t>(channel & 0xFCU);
        }
    }
    return colours;
}

// tilegrab's palette with black and blue swapped.
palette black_second_palette() {
    palette colours = tilegrab_palette();
    std::swap(colours[0], colours[1]);
    return colours;
}

palette entry_255_changed_palette() {
    palette colours = tilegrab_palette();
    colours[255] = {0xFF, 0x00, 0xFF};
    return colours;
}

// Pillow's im.putpalette([0] * 768): every entry black.
palette zeroed_palette() {
    return palette{};
}

// tilegrab's palette with blue in entry 2 as well as in entry 1.
palette blue_twice_palette() {
    palette colours = tilegrab_palette();
    colours[2] = colours[1];
    return colours;
}

// tilegrab's palette with entries 0 to 3 in the game's colours, to preview it: sky, brick,
// peach and white.
palette sky_preview_palette() {
    palette colours = tilegrab_palette();
    colours[0] = {0x5C, 0x94, 0xFC};
    colours[1] = {0xC8, 0x4C, 0x0C};
    colours[2] = {0xFC, 0xBC, 0xB0};
    colours[3] = {0xFF, 0xFF, 0xFF};
    return colours;
}

// A preview with black and a colour near the tile colour green among entries 1 to 3: the
// backdrop, black, a dark green and peach.
palette backdrop_black_palette() {
    palette colours = sky_preview_palette();
    colours[1] = {0x00, 0x00, 0x00};
    colours[2] = {0x00, 0x94, 0x10};
    colours[3] = {0xFC, 0xBC, 0xB0};
    return colours;
}

// A re-save that says "colour" in the palette info and has no resolution.
void grafx2_header(bytes& file) {
    file = with_word(file, palette_info_at, 1);
    file = with_word(file, resolution_at, 0);
    file = with_word(file, resolution_at + 2, 0);
}

// A re-save with the header's 16 colours all black.
void mtpaint_header(bytes& file) {
    std::fill_n(file.begin() + header_palette_at, header_palette_bytes, std::uint8_t{0});
}

rgb exact_colour(std::uint8_t tile_colour, std::size_t /*x*/, std::size_t /*y*/) {
    return tile_colours.at(tile_colour);
}

// 0xAA comes back as 0xA9 on every other pixel, as after a colour conversion.
rgb drifting_colour(std::uint8_t tile_colour, std::size_t x, std::size_t y) {
    rgb colour = tile_colours.at(tile_colour);
    if ((x + y) % 2 == 1) {
        for (std::uint8_t& channel : colour) {
            channel = channel == 0xAA ? std::uint8_t{0xA9} : channel;
        }
    }
    return colour;
}

enum class layout { indexed, rgb_coded, rgb_stored };

struct variant_case {
    std::string_view name;
    layout saved;
    // layout::indexed: the value each tile colour is saved as, the palette, the header's
    // changes from tilegrab's.
    std::array<std::uint8_t, 4> value_of = {0, 1, 2, 3};
    palette (*colours)() = tilegrab_palette;
    void (*header_changes)(bytes& file) = nullptr;
    // layout::rgb_*: the colour each tile colour is saved in at (x, y).
    rgb (*colour_at)(std::uint8_t tile_colour, std::size_t x, std::size_t y) = exact_colour;
    std::string_view refusal = {};                  // tileput's reason, when it refuses the file
    std::vector<std::string_view> renumbered = {};  // the values whose colour is another's
    // A palette that does not tell the values by colour, so that they count as they are:
    // the lines on it, and whether they make the picture one to look at.
    std::vector<std::string_view> palette_lines = {};
    bool collapsed = false;
};

void PrintTo(const variant_case& c, std::ostream* os) {
    *os << c.name;
}

constexpr std::string_view not_1_plane = "Only 256 color PCX files supported!";

const std::vector<variant_case>& variant_cases() {
    static const std::vector<variant_case> cases{
        {.name = "kolourpaint_256_colours",
         .saved = layout::indexed,
         .value_of = {0, 3, 18, 21},  // black, #000099, #009900, #009999 of the cube
         .colours = model::colour_cube,
         .renumbered = {"  value 3 shows blue; tileput packs it as 3 (cyan)\n",
                        "  value 18 shows green; tileput packs it as 0 (black)\n",
                        "  value 21 shows cyan; tileput packs it as 0 (black)\n"}},
        {.name = "kolourpaint_24_bit_colour", .saved = layout::rgb_coded, .refusal = not_1_plane},
        {.name = "lazpaint_24_bit_stored_drifting",
         .saved = layout::rgb_stored,
         .colour_at = drifting_colour,
         .refusal = not_1_plane},
        {.name = "grafx2_resave",
         .saved = layout::indexed,
         .colours = entry_255_changed_palette,
         .header_changes = grafx2_header},
        {.name = "mtpaint_resave", .saved = layout::indexed, .header_changes = mtpaint_header},
        {.name = "six_bit_palette_renumbered",
         .saved = layout::indexed,
         .value_of = {0, 2, 1, 3},
         .colours = six_bit_swapped_palette,
         .renumbered = {"  value 1 shows green; tileput packs it as 1 (blue)\n",
                        "  value 2 shows blue; tileput packs it as 2 (green)\n"}},
        // Black as 1: the black around the tile sheet is nothing drawn.
        // Values the colours cannot tell apart: --fix would merge them, so it leaves them.
        {.name = "pillow_zeroed_palette",
         .saved = layout::indexed,
         .colours = zeroed_palette,
         .palette_lines = {"  values 0, 1, 2 and 3 all show black: --fix cannot tell them "
                           "apart, so the values count as they are\n"},
         .collapsed = true},
        {.name = "blue_in_two_entries",
         .saved = layout::indexed,
         .colours = blue_twice_palette,
         .palette_lines = {"  values 1 and 2 both show blue: --fix cannot tell them apart, so "
                           "the values count as they are\n"},
         .collapsed = true},
        {.name = "preview_in_the_game_s_colours",
         .saved = layout::indexed,
         .colours = sky_preview_palette,
         .palette_lines = {"  note: the palette shows values 0 to 3 as #5C94FC, #C84C0C, "
                           "#FCBCB0, #FFFFFF; a preview in other colours, so the values count as "
                           "they are\n"}},
        {.name = "preview_with_black_and_near_green",
         .saved = layout::indexed,
         .colours = backdrop_black_palette,
         .palette_lines = {"  note: the palette shows values 0 to 3 as #5C94FC, #000000, "
                           "#009410, #FCBCB0; a preview in other colours, so the values count as "
                           "they are\n"}},
        {.name = "renumbered_black_not_0",
         .saved = layout::indexed,
         .value_of = {1, 0, 2, 3},
         .colours = black_second_palette,
         .renumbered = {"  value 0 shows blue; tileput packs it as 0 (black)\n",
                        "  value 1 shows black; tileput packs it as 1 (blue)\n"}},
    };
    return cases;
}

// --- The expected words ---------------------------------------------------------------------

// The values an indexed file of the case holds for the tile colours `shows`.
picture values_of(const variant_case& c, const picture& shows) {
    picture values(shows.size());
    std::transform(shows.begin(), shows.end(), values.begin(),
                   [&](std::uint8_t colour) { return c.value_of.at(colour); });
    return values;
}

// The file of the case for a picture whose pixels show the tile colours `shows`.
bytes saved_file(const variant_case& c, const picture& shows) {
    if (c.saved != layout::indexed) {
        std::vector<rgb> colours(shows.size());
        for (std::size_t i = 0; i < shows.size(); ++i) {
            colours[i] = c.colour_at(shows[i], i % width, i / width);
        }
        return rgb_pcx(c.saved == layout::rgb_stored ? stored_encoding : run_length_encoding,
                       colours);
    }
    bytes file = indexed_pcx(values_of(c, shows), c.colours());
    if (c.header_changes != nullptr) {
        c.header_changes(file);
    }
    return file;
}

struct expected_words {
    picture_words before;  // on the file as saved
    bool mends = false;    // --fix writes the picture again
    picture_words after;   // on the file as --fix wrote it
};

// The edit as tilecheck reports a picture that packs as drawn.
struct edit_words {
    std::vector<std::uint16_t> tiles;  // the tiles it changes
    picture_words words;
};

expected_words mended_words(picture_words before, std::string_view what, const edit_words& edited) {
    return {
        std::move(before),
        true,
        {edited.words.kind, mended_line(picture_name, what, "5.ORIG.PCX") + edited.words.lines}};
}

expected_words refused_words(const variant_case& c, const edit_words& edited) {
    return mended_words({verdict::refused, refusal_line(picture_name, c.refusal) +
                                               meaning_line(8, 3) + can_mend_lines(edited.tiles)},
                        "tileput refused it (" + std::string(c.refusal) + ")", edited);
}

// On a palette that does not tell the values by colour: tileput packs the edit as drawn,
// and --fix leaves the file as it is.
expected_words values_as_they_are_words(const variant_case& c, const edit_words& edited) {
    std::string lines;
    for (const std::string_view line : c.palette_lines) {
        lines += line;
    }
    picture_words words{verdict::look,
                        look_line(picture_name) + lines + as_packed_line(edited.tiles)};
    if (!c.collapsed) {
        // A note under the verdict line.
        words = edited.words;
        words.lines.insert(words.lines.find('\n') + 1, lines);
    }
    return {words, false, words};
}

expected_words indexed_words(const variant_case& c, const bytes& rom, const picture& shows,
                             const edit_words& edited) {
    if (!c.palette_lines.empty()) {
        return values_as_they_are_words(c, edited);
    }
    const palette colours = c.colours();
    const picture values = values_of(c, shows);
    const auto value_at = [&](std::size_t x, std::size_t y) { return values[y * width + x]; };
    const auto changing = spots_where([&](std::size_t x, std::size_t y) {
        const std::uint8_t value = value_at(x, y);
        const std::uint8_t shown = tile_colour_of(colours.at(value));
        return shown != no_tile_colour && shown != (value < 4 ? value : 0);
    });
    const auto off = spots_where([&](std::size_t x, std::size_t y) { return value_at(x, y) >= 4; });
    if (c.renumbered.empty() && off.empty()) {
        return {edited.words, false, edited.words};
    }
    std::string lines = look_line(picture_name);
    for (const std::string_view renumbered : c.renumbered) {
        lines += renumbered;
    }
    lines += changing_colour_line(changing);
    std::vector<std::string> mended;
    if (!c.renumbered.empty()) {
        mended.emplace_back("renumbered colours");
    }
    if (!off.empty()) {
        const auto value_and_colour = [&](std::size_t x, std::size_t y) {
            std::string tail = ", value ";
            return tail.append(std::to_string(value_at(x, y)))
                .append(" (")
                .append(colour_text(colours.at(value_at(x, y))))
                .append(")");
        };
        lines += off_values_line(off) + spot_lines(edited_page, off, value_and_colour);
        mended.emplace_back("values 4 to 255");
    }
    lines +=
        outside_line(outside_of(shows)) +
        as_packed_line(changed_tiles(rom, with_picture(rom, edited_page, values), edited_page)) +
        can_mend_lines(edited.tiles);
    return mended_words({verdict::look, lines},
                        mended.size() == 1 ? mended[0] : mended[0] + ", " + mended[1], edited);
}

expected_words words_of(const variant_case& c, const bytes& rom, const picture& shows,
                        const bytes& intended) {
    const std::vector<std::uint16_t> tiles = changed_tiles(rom, intended, edited_page);
    const edit_words edited{tiles, as_drawn(picture_name, tiles, outside_of(shows))};
    return c.refusal.empty() ? indexed_words(c, rom, shows, edited) : refused_words(c, edited);
}

// --- The runs ---------------------------------------------------------------------------------

class tilecheck_paint_layouts : public testing::TestWithParam<variant_case> {};

TEST_P(tilecheck_paint_layouts, checked_mended_and_packed_as_drawn) {
    const variant_case& c = GetParam();
    const bytes rom = read_file(sample_rom);
    const int pages = page_count(rom);
    const picture shows = with_lines(picture_of(rom, edited_page), edit_lines);
    const bytes intended = with_lines(rom, edited_page, edit_lines);
    ASSERT_TRUE(intended != rom) << "the edit changes no tile";

    scratch_directory directory;
    write_file(directory / rom_name, rom);
    const program_result grabbed = run_program(tilegrab_program(), {rom_name}, directory.path());
    ASSERT_EQ(grabbed.status, 0) << grabbed.out;
    const bytes saved = saved_file(c, shows);
    write_file(directory / picture_name, saved);

    const expected_words words = words_of(c, rom, shows, intended);
    const program_result checked = run_program(tilecheck_program(), {rom_name}, directory.path());
    EXPECT_EQ(pictures_part(checked.out), expected_pictures(pages, edited_page, words.before));
    EXPECT_EQ(checked.status, status_of(words.before.kind));

    const std::set<std::string> files = files_in(directory.path());
    const program_result fixed =
        run_program(tilecheck_program(), {rom_name, "--fix"}, directory.path());
    EXPECT_EQ(pictures_part(fixed.out),
              expected_pictures(pages, edited_page, words.after, words.mends ? 1 : 0));
    EXPECT_EQ(fixed.status, status_of(words.after.kind));
    std::set<std::string> files_after = files;
    if (words.mends) {
        files_after.insert("5.ORIG.PCX");
        EXPECT_TRUE(read_file(directory / "5.ORIG.PCX") == saved);
    } else {
        EXPECT_TRUE(read_file(directory / picture_name) == saved);
    }
    EXPECT_EQ(files_in(directory.path()), files_after);

    const program_result put =
        run_program(tileput_program(), {rom_name, std::to_string(edited_page)}, directory.path());
    EXPECT_EQ(put.out, tileput_success(rom, edited_page, rom_name));
    EXPECT_EQ(put.status, 0);
    const bytes written = read_file(directory / rom_name);
    EXPECT_TRUE(written == intended) << differences(intended, written);
}

std::string variant_case_name(const testing::TestParamInfo<variant_case>& info) {
    return std::string(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(saved_by, tilecheck_paint_layouts, testing::ValuesIn(variant_cases()),
                         variant_case_name);

}  // namespace
