// The desktop paint programs as a user meets them: a picture of tilegrab's, PCX or PNG,
// opened in the program on a screen of its own (Xvfb), a few pixels drawn with the
// program's own tools and colours, the picture saved in its format, then tilecheck and
// tileput on what the program saved (both with --png on a PNG).
//
// The drivers in tests/desktop/ hold every click and key and wait for what the screen
// shows; this file says what each route must come to. Each route runs in a folder of
// its own in the build tree (the program's home and settings included), kept with its
// screenshot when the route fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/constants.hpp"
#include "model/png_file.hpp"
#include "model/tile_sheet.hpp"
#include "model/tilecheck_words.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace model;
using namespace tilecheck_words;

const fs::path drivers = DESKTOP_DRIVERS;
const fs::path sample_rom = DESKTOP_SAMPLE_ROM;
const fs::path work_folder = DESKTOP_WORK;

// The driver's word for a tool it lacks or a program that cannot start here.
constexpr int driver_cannot_run = 77;

constexpr int edited_page = 5;  // the sample's character page
const std::string picture_name = "5.PCX";
const std::string png_picture_name = "5.PNG";
const std::string rom_name = "GAME.NES";
constexpr std::string_view not_1_plane = "Only 256 color PCX files supported!";

// A few pixels across tile borders, in blue and cyan: four across the border between
// tiles $020 and $021, four down across the border between tiles $022 and $042.
constexpr std::array edit_lines{
    line{6, 10, 9, 10, 1},
    line{23, 14, 23, 17, 3},
};

// --- The pictures ---------------------------------------------------------------------------

enum class source { sample, no_blue };

// The sample with the blue taken out of its character page: a page without value 1, into
// which the edit brings a colour the page did not use.
bytes no_blue_rom() {
    bytes rom = read_file(sample_rom);
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (std::size_t x = 0; x < sheet_width; ++x) {
            if (value_in(rom, edited_page, x, y) == 1) {
                set_value(rom, edited_page, x, y, 0);
            }
        }
    }
    return rom;
}

bytes rom_of(source picture) {
    return picture == source::sample ? read_file(sample_rom) : no_blue_rom();
}

// "x,y,value ..." for every pixel of the lines, as the drivers take them.
std::string pixels_argument(std::span<const line> lines) {
    std::string text;
    for (const line& l : lines) {
        for_each_pixel(l, [&](std::size_t x, std::size_t y) {
            text.append(text.empty() ? "" : " ")
                .append(std::to_string(x) + "," + std::to_string(y) + "," +
                        std::to_string(l.value));
        });
    }
    return text;
}

// "value,x,y ...": for each value the lines draw, a pixel of the picture in that value
// that the lines leave alone, for a program that picks its colours from the picture.
std::string picks_argument(const picture& pixels, std::span<const line> lines) {
    const picture drawn = with_lines(pixels, lines);
    std::set<std::uint8_t> values;
    for (const line& l : lines) {
        values.insert(l.value);
    }
    std::string text;
    for (const std::uint8_t value : values) {
        for (std::size_t i = 0; i < sheet_height * width; ++i) {
            if (i % width < sheet_width && pixels[i] == value && drawn[i] == value) {
                text.append(text.empty() ? "" : " ")
                    .append(std::to_string(value) + "," + std::to_string(i % width) + "," +
                            std::to_string(i / width));
                break;
            }
        }
    }
    return text;
}

// --- What the programs save --------------------------------------------------------------

enum class outcome {
    as_drawn,     // the values as they were, the drawn pixels in theirs
    colour_cube,  // renumbered into a 6 x 6 x 6 colour cube of the program's own
    dithered,     // spread over several entries of the cube
    rgb,          // exact colours, no palette: three PCX planes, or PNG's RGBA
};

// What tilegrab writes and the program saves.
enum class picture_format { pcx, png };

struct desktop_route {
    std::string_view name;
    std::string_view program;  // the driver tests/desktop/PROGRAM.sh
    std::string_view route;    // what the driver does to save
    picture_format format;
    source picture;
    bool edits;  // draws the edit lines, or saves the picture as it opened
    outcome result;
};

void PrintTo(const desktop_route& r, std::ostream* os) {
    *os << r.name;
}

const std::vector<desktop_route>& desktop_routes() {
    static const std::vector<desktop_route> routes{
        {"grafx2_resave", "grafx2", "save-as", picture_format::pcx, source::sample, false,
         outcome::as_drawn},
        {"grafx2_resave_no_blue", "grafx2", "save-as", picture_format::pcx, source::no_blue, false,
         outcome::as_drawn},
        {"grafx2_edit", "grafx2", "save-as", picture_format::pcx, source::sample, true,
         outcome::as_drawn},
        {"grafx2_edit_no_blue", "grafx2", "save-as", picture_format::pcx, source::no_blue, true,
         outcome::as_drawn},
        {"mtpaint_resave", "mtpaint", "save", picture_format::pcx, source::sample, false,
         outcome::as_drawn},
        {"mtpaint_resave_no_blue", "mtpaint", "save", picture_format::pcx, source::no_blue, false,
         outcome::as_drawn},
        {"mtpaint_edit", "mtpaint", "save", picture_format::pcx, source::sample, true,
         outcome::as_drawn},
        {"mtpaint_edit_no_blue", "mtpaint", "save", picture_format::pcx, source::no_blue, true,
         outcome::as_drawn},
        {"kolourpaint_256_colours", "kolourpaint", "256", picture_format::pcx, source::sample, true,
         outcome::colour_cube},
        {"kolourpaint_256_colours_dithered", "kolourpaint", "256-dithered", picture_format::pcx,
         source::sample, true, outcome::dithered},
        {"kolourpaint_24_bit", "kolourpaint", "24-bit", picture_format::pcx, source::sample, true,
         outcome::rgb},
        {"grafx2_png_resave", "grafx2", "save-as", picture_format::png, source::sample, false,
         outcome::as_drawn},
        {"grafx2_png_edit", "grafx2", "save-as", picture_format::png, source::sample, true,
         outcome::as_drawn},
        {"grafx2_png_edit_no_blue", "grafx2", "save-as", picture_format::png, source::no_blue, true,
         outcome::as_drawn},
        {"mtpaint_png_resave", "mtpaint", "save", picture_format::png, source::sample, false,
         outcome::as_drawn},
        {"mtpaint_png_edit", "mtpaint", "save", picture_format::png, source::sample, true,
         outcome::as_drawn},
        {"mtpaint_png_edit_no_blue", "mtpaint", "save", picture_format::png, source::no_blue, true,
         outcome::as_drawn},
        {"kolourpaint_png_256_colours", "kolourpaint", "png-256", picture_format::png,
         source::sample, true, outcome::colour_cube},
        {"kolourpaint_png_256_colours_dithered", "kolourpaint", "png-256-dithered",
         picture_format::png, source::sample, true, outcome::dithered},
        {"kolourpaint_png_24_bit", "kolourpaint", "png-24-bit", picture_format::png, source::sample,
         true, outcome::rgb},
    };
    return routes;
}

// --- tilecheck's words ----------------------------------------------------------------------

using palette = std::array<rgb, 256>;

// The cube's entries nearest the tile colours: black, #000099, #009900, #009999.
constexpr std::array<std::uint8_t, 4> cube_value_of{0, 3, 18, 21};

// The words on a picture whose tile colours `shows` were saved as the cube's values.
picture_words colour_cube_words(const bytes& rom, const picture& shows,
                                std::span<const std::uint16_t> tiles) {
    const palette colours = model::colour_cube();
    picture values(shows.size());
    std::transform(shows.begin(), shows.end(), values.begin(),
                   [](std::uint8_t colour) { return cube_value_of.at(colour); });
    const auto value_at = [&](std::size_t x, std::size_t y) { return values[y * width + x]; };

    std::string lines = look_line(picture_name);
    std::array<bool, 256> used{};
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (std::size_t x = 0; x < sheet_width; ++x) {
            used.at(value_at(x, y)) = true;
        }
    }
    for (unsigned value = 0; value < used.size(); ++value) {
        const std::uint8_t shown = tile_colour_of(colours.at(value));
        if (used.at(value) && shown != value) {
            lines += renumbered_line(value, shown);
        }
    }
    lines += changing_colour_line(spots_where([&](std::size_t x, std::size_t y) {
        const std::uint8_t value = value_at(x, y);
        const std::uint8_t shown = tile_colour_of(colours.at(value));
        return shown != no_tile_colour && shown != (value < 4 ? value : 0);
    }));
    const auto off = spots_where([&](std::size_t x, std::size_t y) { return value_at(x, y) >= 4; });
    lines += off_values_line(off) + spot_lines(edited_page, off, [&](std::size_t x, std::size_t y) {
                 std::string tail = ", value ";
                 return tail.append(std::to_string(value_at(x, y)))
                     .append(" (")
                     .append(colour_text(colours.at(value_at(x, y))))
                     .append(")");
             });
    lines +=
        outside_line(outside_of(shows)) +
        as_packed_line(changed_tiles(rom, with_picture(rom, edited_page, values), edited_page)) +
        can_mend_lines(tiles);
    return {verdict::look, lines};
}

picture_words rgb_words(const picture& shows, std::span<const std::uint16_t> tiles) {
    return {verdict::refused, refusal_line(picture_name, not_1_plane) + meaning_line(8, 3) +
                                  outside_line(outside_of(shows)) + can_mend_lines(tiles)};
}

// --- tileput --png's words -------------------------------------------------------------------

// Per channel, how near a PNG pixel's colour must be to a tile colour to be read as it.
constexpr int png_nearness = 0x08;

bool near_a_tile_colour(const rgb& colour) {
    return std::ranges::any_of(tile_colours, [&](const rgb& tile) {
        return std::ranges::all_of(std::array<std::size_t, 3>{0, 1, 2}, [&](std::size_t c) {
            return std::abs(int{colour.at(c)} - int{tile.at(c)}) <= png_nearness;
        });
    });
}

// A saved picture's values and the colour each value shows.
struct saved_colours {
    std::vector<std::uint8_t> values;
    std::vector<rgb> colours;

    [[nodiscard]] const rgb& at(std::size_t x, std::size_t y) const {
        return colours.at(values.at(y * width + x));
    }
};

// The tile colours `shows` saved as the cube's values.
saved_colours cube_colours(const picture& shows) {
    saved_colours saved{.values = picture(shows.size()), .colours = {}};
    std::transform(shows.begin(), shows.end(), saved.values.begin(),
                   [](std::uint8_t colour) { return cube_value_of.at(colour); });
    const palette cube = model::colour_cube();
    saved.colours.assign(cube.begin(), cube.end());
    return saved;
}

// A saved 8-bit palette picture's own values and palette.
saved_colours colours_of_saved(const bytes& saved) {
    const read_png_picture read = read_png(saved);
    EXPECT_EQ(read.fault, "");
    saved_colours colours{.values = {}, .colours = std::vector<rgb>(256, rgb{})};
    colours.values.assign(read.samples.begin(), read.samples.end());
    for (std::size_t i = 0; i < colours.colours.size() && 3 * i + 2 < read.palette.size(); ++i) {
        colours.colours[i] = {read.palette[3 * i], read.palette[3 * i + 1],
                              read.palette[3 * i + 2]};
    }
    return colours;
}

// tileput --png's refusal of the first tile-sheet pixel, row by row, whose colour lies near
// none of the four tile colours.
std::string stray_colour_refusal(const saved_colours& saved) {
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (std::size_t x = 0; x < sheet_width; ++x) {
            if (!near_a_tile_colour(saved.at(x, y))) {
                return "Tile " + tile_text(tile_of(x, y)) + " at " + std::to_string(x) + "," +
                       std::to_string(y) + " shows " + colour_text(saved.at(x, y)) +
                       ", none of the four tile colours!";
            }
        }
    }
    return "no pixel in another colour";
}

// tilecheck --png on the same picture: tileput's refusal, read by colour, and every
// tile-sheet pixel near none of the four colours, which --fix cannot mend.
picture_words stray_colour_words(const saved_colours& saved) {
    const std::vector<spot> stray = spots_where(
        [&](std::size_t x, std::size_t y) { return !near_a_tile_colour(saved.at(x, y)); });
    return {verdict::refused, refusal_line(png_picture_name, stray_colour_refusal(saved)) +
                                  std::string(read_by_colour) + cannot_mend_line(stray) +
                                  spot_lines(edited_page, stray, [&](std::size_t x, std::size_t y) {
                                      return " (" + colour_text(saved.at(x, y)) + ")";
                                  })};
}

// IHDR's colour type: after the signature, IHDR's length and type, the width, the height
// and the bit depth.
constexpr std::size_t colour_type_at = 25;

// --- The routes -----------------------------------------------------------------------------

// A route's ROM image, the picture before and after the edit, and what tilecheck says of
// the edit drawn.
struct edit {
    bytes rom;
    int pages = 0;
    std::vector<line> lines;
    picture before;
    picture shows;  // each pixel's tile colour after the edit
    bytes intended;
    std::vector<std::uint16_t> tiles;  // those that the edit changes
    picture_words drawn;               // tilecheck on a picture that packs as drawn
};

edit edit_of(const desktop_route& r) {
    edit e;
    e.rom = rom_of(r.picture);
    e.pages = page_count(e.rom);
    if (r.edits) {
        e.lines.assign(edit_lines.begin(), edit_lines.end());
    }
    e.before = picture_of(e.rom, edited_page);
    e.shows = with_lines(e.before, e.lines);
    e.intended = with_lines(e.rom, edited_page, e.lines);
    e.tiles = changed_tiles(e.rom, e.intended, edited_page);
    e.drawn = as_drawn(picture_name, e.tiles, outside_of(e.shows));
    return e;
}

// Pixels that the edit draws in the value they have already.
std::size_t pixels_unchanged(const edit& e) {
    std::size_t unchanged = 0;
    for (const line& l : e.lines) {
        for_each_pixel(l, [&](std::size_t x, std::size_t y) {
            unchanged += e.before[y * width + x] == l.value ? 1U : 0U;
        });
    }
    return unchanged;
}

class saved_by : public testing::TestWithParam<desktop_route> {
  protected:
    void SetUp() override {
        if (under_emulator()) {
            GTEST_SKIP() << "the paint programs run natively, not under TILES_RUNNER";
        }
        folder = work_folder / std::string(GetParam().name);
        fs::remove_all(folder);
        fs::create_directories(pictures());
    }

    // A route that passed leaves nothing behind; one that failed keeps its folder: the
    // pictures, the program's home and the screenshot of the step that failed.
    void TearDown() override {
        if (!HasFailure()) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    }

    [[nodiscard]] fs::path pictures() const { return folder / "pictures"; }
    [[nodiscard]] static bool png() { return GetParam().format == picture_format::png; }
    [[nodiscard]] fs::path picture_file() const {
        return pictures() / (png() ? png_picture_name : picture_name);
    }
    // --png for a PNG route.
    [[nodiscard]] static std::vector<std::string> format_options() {
        return png() ? std::vector<std::string>{"--png"} : std::vector<std::string>{};
    }

    [[nodiscard]] program_result check(const std::vector<std::string>& options = {}) const {
        std::vector<std::string> arguments{rom_name};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return run_program(tilecheck_program(), arguments, pictures());
    }

    // tilecheck on a picture that packs as drawn; then tileput packs the edit exactly.
    void expect_as_drawn(const edit& e) const {
        const program_result checked = check();
        EXPECT_EQ(pictures_part(checked.out), expected_pictures(e.pages, edited_page, e.drawn));
        EXPECT_EQ(checked.status, status_of(e.drawn.kind));
        expect_packed(e);
    }

    // tilecheck's words on the picture as saved; --fix writes it again as tilegrab does,
    // keeps the saved one, and tileput packs the edit exactly.
    void expect_mended(const edit& e, const picture_words& words, const std::string& what) const {
        const bytes saved = read_file(picture_file());
        const program_result checked = check();
        EXPECT_EQ(pictures_part(checked.out), expected_pictures(e.pages, edited_page, words));
        EXPECT_EQ(checked.status, status_of(words.kind));

        const program_result fixed = check({"--fix"});
        const picture_words mended{e.drawn.kind,
                                   mended_line(picture_name, what, "5.ORIG.PCX") + e.drawn.lines};
        EXPECT_EQ(pictures_part(fixed.out), expected_pictures(e.pages, edited_page, mended, 1));
        EXPECT_EQ(fixed.status, status_of(e.drawn.kind));
        std::set<std::string> files = grabbed_files;
        files.insert("5.ORIG.PCX");
        EXPECT_EQ(files_in(pictures()), files);
        EXPECT_TRUE(read_file(pictures() / "5.ORIG.PCX") == saved);
        expect_packed(e);
    }

    // Colours between the tile colours: reported, nothing that --fix can mend, and left
    // as saved.
    void expect_left_as_it_is(const edit& e) const {
        const bytes saved = read_file(picture_file());
        const picture_words look{verdict::look, look_line(picture_name)};
        // The pictures before it and its verdict line; the summary, without and with --fix.
        const std::string head_and_summary = expected_pictures(e.pages, edited_page, look);
        const std::size_t summary_at =
            head_and_summary.rfind('\n', head_and_summary.size() - 2) + 1;
        const std::string head = head_and_summary.substr(0, summary_at);
        const std::string summary = head_and_summary.substr(summary_at);
        const std::string summary_fixed =
            expected_pictures(e.pages, edited_page, look, 0).substr(summary_at);

        const program_result checked = check();
        const std::string part = pictures_part(checked.out);
        EXPECT_TRUE(part.starts_with(head) && part.ends_with(summary)) << checked.out;
        EXPECT_NE(part.find("\n  --fix cannot mend it: "), std::string::npos) << checked.out;
        EXPECT_EQ(checked.status, status_look);

        const program_result fixed = check({"--fix"});
        EXPECT_EQ(pictures_part(fixed.out),
                  part.substr(0, part.size() - summary.size()) + summary_fixed);
        EXPECT_EQ(fixed.status, status_look);
        EXPECT_EQ(files_in(pictures()), grabbed_files);
        EXPECT_TRUE(read_file(picture_file()) == saved);
    }

    [[nodiscard]] program_result put(const edit& e) const {
        std::vector<std::string> arguments{rom_name, std::to_string(e.pages)};
        const std::vector<std::string> options = format_options();
        arguments.insert(arguments.end(), options.begin(), options.end());
        return run_program(tileput_program(), arguments, pictures());
    }

    void expect_packed(const edit& e) const {
        const program_result put_run = put(e);
        const std::string words = tileput_success(e.rom, e.pages, rom_name);
        EXPECT_EQ(put_run.out, png() ? as_png_words(words) : words);
        EXPECT_EQ(put_run.status, 0);
        const bytes written = read_file(pictures() / rom_name);
        EXPECT_TRUE(written == e.intended) << differences(e.intended, written);
    }

    // A PNG that keeps its palette, the four colours still in entries 0 to 3.
    void expect_palette_kept(const edit& e) const {
        const read_png_picture read = read_png(read_file(picture_file()));
        ASSERT_EQ(read.fault, "");
        EXPECT_EQ(read.colour_type, palette_type);
        const bytes four = cga_palette(4 * entry_bytes);
        ASSERT_GE(read.palette.size(), four.size());
        EXPECT_TRUE(std::equal(four.begin(), four.end(), read.palette.begin()));
        expect_packed(e);
    }

    // tileput --png refuses the picture on its Loading line, and the ROM image stays as
    // it was.
    void expect_refused(const edit& e, const std::string& reason) const {
        const program_result put_run = put(e);
        EXPECT_EQ(put_run.out, as_png_words(tileput_through_dumping(e.rom, e.pages) +
                                            tileput_loading_lines(e.pages - 1)) +
                                   "Loading " + png_picture_name + "...Failed!\n" + reason);
        EXPECT_EQ(put_run.status, status_refused);
        EXPECT_TRUE(holds(pictures() / rom_name, e.rom));
        EXPECT_TRUE(holds(pictures() / "BACKUP.NES", e.rom));
    }

    // tilecheck --png's words on the picture as saved, and, where the PCX route runs it,
    // --fix's: a picture read by colour packs as it shows or is refused for a colour, so
    // --fix has nothing it can mend and leaves the folder as it was.
    void expect_png_checked(const edit& e, const picture_words& words, bool fix) const {
        const program_result checked = check(format_options());
        EXPECT_EQ(pictures_part(checked.out),
                  expected_pictures(e.pages, edited_page, words, std::nullopt, picture_kind::png));
        EXPECT_EQ(checked.status, status_of(words.kind));
        if (!fix) {
            return;
        }
        const bytes saved = read_file(picture_file());
        const program_result fixed = check({"--png", "--fix"});
        EXPECT_EQ(pictures_part(fixed.out),
                  expected_pictures(e.pages, edited_page, words, 0, picture_kind::png));
        EXPECT_EQ(fixed.status, status_of(words.kind));
        EXPECT_EQ(files_in(pictures()), grabbed_files);
        EXPECT_TRUE(read_file(picture_file()) == saved);
    }

    // What tilecheck --png and tileput --png make of each save: a palette whose entries 0
    // to 3 are still the four colours is read by its values, exact colours by colour, both
    // packed as drawn; the cube's colours lie outside the PNG tolerance and refuse the
    // picture.
    void expect_png_route(const edit& e, outcome result) const {
        const bytes saved = read_file(picture_file());
        const picture_words drawn = as_drawn(png_picture_name, e.tiles, outside_of(e.shows));
        switch (result) {
            case outcome::as_drawn:
                expect_png_checked(e, read_as(drawn, read_by_values), false);
                expect_palette_kept(e);
                break;
            case outcome::rgb:
                ASSERT_GT(saved.size(), colour_type_at);
                EXPECT_EQ(saved[colour_type_at], rgba_type);
                expect_png_checked(e, read_as(drawn, read_by_colour), true);
                expect_packed(e);
                break;
            case outcome::colour_cube:
            case outcome::dithered: {
                const saved_colours shown = result == outcome::colour_cube
                                                ? cube_colours(e.shows)
                                                : colours_of_saved(saved);
                expect_png_checked(e, stray_colour_words(shown), true);
                expect_refused(e, stray_colour_refusal(shown));
                break;
            }
        }
    }

    fs::path folder;
    std::set<std::string> grabbed_files;  // the folder after tilegrab
};

TEST_P(saved_by, checked_and_packed) {
    const desktop_route& r = GetParam();
    const edit e = edit_of(r);
    ASSERT_EQ(pixels_unchanged(e), 0U) << "every pixel drawn must change, to be seen";
    if (r.edits) {
        ASSERT_EQ(e.tiles, (std::vector<std::uint16_t>{0x020, 0x021, 0x022, 0x042}));
    }
    write_file(pictures() / rom_name, e.rom);
    std::vector<std::string> grab_arguments{rom_name};
    const std::vector<std::string> options = format_options();
    grab_arguments.insert(grab_arguments.end(), options.begin(), options.end());
    const program_result grabbed = run_program(tilegrab_program(), grab_arguments, pictures());
    ASSERT_EQ(grabbed.status, 0) << grabbed.out;
    grabbed_files = files_in(pictures());

    const program_result driven = run_program(
        "bash",
        {(drivers / (std::string(r.program) + ".sh")).string(), (folder / "shots").string(),
         (folder / "home").string(), picture_file().string(), std::string(r.route),
         pixels_argument(e.lines), picks_argument(e.before, e.lines)},
        folder);
    if (driven.status == driver_cannot_run) {
        GTEST_SKIP() << r.program << " cannot be run here: " << driven.err;
    }
    ASSERT_EQ(driven.status, 0) << driven.err;
    // Saved over the picture: no copy under another name, no backup beside it.
    EXPECT_EQ(files_in(pictures()), grabbed_files);

    if (png()) {
        expect_png_route(e, r.result);
        return;
    }
    switch (r.result) {
        case outcome::as_drawn:
            expect_as_drawn(e);
            break;
        case outcome::colour_cube:
            expect_mended(e, colour_cube_words(e.rom, e.shows, e.tiles),
                          "renumbered colours, values 4 to 255");
            break;
        case outcome::rgb:
            expect_mended(e, rgb_words(e.shows, e.tiles),
                          "tileput refused it (" + std::string(not_1_plane) + ")");
            break;
        case outcome::dithered:
            expect_left_as_it_is(e);
            break;
    }
}

std::string route_name(const testing::TestParamInfo<desktop_route>& info) {
    return std::string(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(desktop, saved_by, testing::ValuesIn(desktop_routes()), route_name);

}  // namespace
