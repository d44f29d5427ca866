// The pictures as real paint programs meet them, and a real game through both programs.
//
// Each paint program is driven by a script in tests/interop/ that holds all of its
// commands; the table below says what each of its routes does to the tile values. A
// tool's jobs run in one go (one GIMP start), the first time one of its tests needs them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/constants.hpp"
#include "model/pcx_decoder.hpp"
#include "model/pcx_file.hpp"
#include "model/rom_images.hpp"
#include "model/tile_sheet.hpp"
#include "model/tilecheck_words.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace model;
using namespace tilecheck_words;

const fs::path drivers = INTEROP_DRIVERS;
const fs::path sample_rom = INTEROP_SAMPLE_ROM;
const fs::path game_rom = INTEROP_GAME_ROM;
const fs::path jsnes_dump = INTEROP_JSNES_DUMP;
const fs::path jsnes_modules = INTEROP_JSNES_MODULES;
const fs::path chr_ram_sample = INTEROP_CHR_RAM_SAMPLE;
const fs::path chr_ram_dump = INTEROP_CHR_RAM_DUMP;

constexpr int status_refused_picture = 10;

// The sample's picture that the edits go into: its CHR page, the one with the graphics.
constexpr int edited_page = 5;

// --- The edits -------------------------------------------------------------------------

// Lines across tile borders in every value, drawn in this order (the last one wins where
// two cross); the last one runs out of the tile sheet into the part that no page holds.
constexpr std::array edit_lines{
    line{3, 10, 20, 10, 1},       // across the tiles 0, 1 and 2 of tile row 1
    line{15, 2, 15, 19, 2},       // down through tile rows 0 to 2, crossing the first line
    line{60, 37, 75, 37, 3},      // across three tiles of tile row 4
    line{20, 24, 20, 44, 0},      // erasing, down through tile rows 3 to 5
    line{250, 120, 262, 120, 3},  // from the last tile of the sheet out of it
};

// A slanted line in blue across five tiles, for a tool to draw with antialiasing; as the
// drivers take lines.
constexpr std::string_view slanted_line = "40,50,70,61,1";

// --- Test images ----------------------------------------------------------------------

// A page whose tiles use the values 0, 2 and 3 only: the smallest picture in which a
// tool that numbers the colours it finds has a gap to close.
bytes gap_rom() {
    bytes rom = complete_rom(1, 0);
    std::fill(rom.begin() + rom_header_size, rom.end(), std::uint8_t{0});
    for (std::size_t tile = 0; tile < sheet_tiles; tile += 3) {
        const std::size_t start = rom_header_size + tile * tile_bytes;
        const bool three = tile % 2 == 0;  // plane 0 as plane 1, or empty
        for (std::size_t row = 0; row < tile_side; ++row) {
            const auto pattern = static_cast<std::uint8_t>(0xFFU >> (row % 4));
            rom[start + row] = three ? pattern : std::uint8_t{0};
            rom[start + plane_distance + row] = pattern;
        }
    }
    return rom;
}

// --- The pictures of tilegrab ------------------------------------------------------------

std::string picture_name(int page) {
    return std::to_string(page) + ".PCX";
}

// Runs tilegrab on `rom` saved as `rom_name` in `directory`: the pictures of every page.
void grab(const bytes& rom, const fs::path& directory, const std::string& rom_name) {
    write_file(directory / rom_name, rom);
    const program_result grabbed = run_program(tilegrab_program(), {rom_name}, directory);
    ASSERT_EQ(grabbed.status, 0) << grabbed.out;
}

// --- The paint programs -----------------------------------------------------------------

enum class reading { values, colours };
enum class outcome { keeps, refused, renumbers };
enum class source { sample, gap };
// What a route draws: the edit lines, nothing (a plain save), or the slanted line.
enum class drawing { edit, none, slanted };

// Bits per pixel and planes of a file that tileput refuses.
struct saved_layout {
    unsigned bits;
    unsigned planes;
};
constexpr saved_layout rgb_planes{8, 3};
constexpr saved_layout rgba_planes{8, 4};
constexpr saved_layout sixteen_colours{4, 1};
constexpr saved_layout four_colours_in_planes{1, 2};

struct route {
    std::string_view name;
    outcome result;
    drawing draws = drawing::edit;
    std::string_view refusal = {};    // outcome::refused: tileput's reason
    saved_layout saved = {8, 1};      // outcome::refused: the layout it was saved in
    bool mendable = true;             // outcome::refused: every pixel shows a tile colour
    source picture = source::sample;  // outcome::renumbers: the picture that shows it
    std::set<std::pair<int, int>> renumbering = {};  // outcome::renumbers: value, becomes
};

struct paint_tool {
    std::string_view name;
    std::vector<std::string> driver;
    std::string probe;  // a shell command that prints the version, and fails without it
    reading read_as;
    std::string_view read_info = {};  // reading::values: what the read route says of a picture
    std::vector<route> routes;
};

constexpr std::string_view not_8_bits = model::reason(model::outcome::bad_depth);
constexpr std::string_view not_1_plane = model::reason(model::outcome::bad_planes);

const std::vector<paint_tool>& paint_tools() {
    using value_pairs = std::set<std::pair<int, int>>;
    const value_pairs gap_closes{{0, 0}, {2, 1}, {3, 2}};
    const value_pairs blue_green_swap{{0, 0}, {1, 2}, {2, 1}, {3, 3}};
    static const std::vector<paint_tool> tools{
        {.name = "pillow",
         .driver = {"/usr/bin/python3", (drivers / "pillow.py").string()},
         .probe = "/usr/bin/python3 -c 'import PIL; print(\"Pillow\", PIL.__version__)'",
         .read_as = reading::values,
         .read_info = "P 320 200 256",  // palette mode, 256 entries
         .routes = {{.name = "draw", .result = outcome::keeps},
                    {.name = "rgb",
                     .result = outcome::refused,
                     .refusal = not_1_plane,
                     .saved = rgb_planes}}},
        {.name = "gimp",
         .driver = {"bash", (drivers / "gimp.sh").string()},
         .probe = "gimp --version",
         .read_as = reading::values,
         .read_info = "2 320 200 256",  // Indexed, 256 entries
         .routes = {{.name = "pencil", .result = outcome::keeps},
                    {.name = "rgb",
                     .result = outcome::refused,
                     .refusal = not_1_plane,
                     .saved = rgb_planes},
                    {.name = "indexed",
                     .result = outcome::refused,
                     .refusal = not_8_bits,
                     .saved = sixteen_colours},
                    {.name = "rgb-custom-palette", .result = outcome::keeps}}},
        {.name = "graphicsmagick",
         .driver = {"bash", (drivers / "graphicsmagick.sh").string()},
         .probe = "command -v gm >/dev/null && gm version | head -n 1",
         .read_as = reading::colours,
         .routes = {{.name = "map", .result = outcome::keeps},
                    // Antialiasing is on, but straight lines on whole pixels get none.
                    {.name = "draw",
                     .result = outcome::refused,
                     .refusal = not_1_plane,
                     .saved = rgb_planes},
                    {.name = "antialias",
                     .result = outcome::refused,
                     .draws = drawing::slanted,
                     .refusal = not_1_plane,
                     .saved = rgb_planes,
                     .mendable = false},
                    {.name = "colors",
                     .result = outcome::renumbers,
                     .draws = drawing::none,
                     .picture = source::gap,
                     .renumbering = gap_closes}}},
        {.name = "netpbm",
         .driver = {"bash", (drivers / "netpbm.sh").string()},
         .probe = "command -v ppmdraw >/dev/null && command -v ppmtopcx >/dev/null && "
                  "pcxtoppm -version 2>&1 | grep -o 'Netpbm [0-9.]*$'",
         .read_as = reading::colours,
         .routes = {{.name = "stdpalette", .result = outcome::keeps},
                    {.name = "default",
                     .result = outcome::refused,
                     .refusal = not_8_bits,
                     .saved = four_colours_in_planes},
                    {.name = "8bit",
                     .result = outcome::renumbers,
                     .draws = drawing::none,
                     .picture = source::gap,
                     .renumbering = gap_closes}}},
        {.name = "imagemagick",
         .driver = {"bash", (drivers / "imagemagick.sh").string()},
         .probe = "/usr/bin/convert-im6.q16 -version | grep -m 1 '^Version: ImageMagick'",
         .read_as = reading::colours,
         .routes =
             {{.name = "copy", .result = outcome::keeps, .draws = drawing::none},
              {.name = "draw",
               .result = outcome::refused,
               .refusal = not_1_plane,
               .saved = rgba_planes},
              {.name = "palette", .result = outcome::renumbers, .renumbering = blue_green_swap},
              {.name = "remap", .result = outcome::renumbers, .renumbering = blue_green_swap}}},
    };
    return tools;
}

const paint_tool& tool_named(std::string_view name) {
    const auto& tools = paint_tools();
    return *std::find_if(tools.begin(), tools.end(),
                         [&](const paint_tool& tool) { return tool.name == name; });
}

// One run of a tool's driver over all its jobs: every sample picture read, every route
// taken. Kept for the rest of the test program.
struct tool_run {
    scratch_directory directory;
    bytes sample;
    bytes gap;
    std::optional<std::string> missing;  // why the tool's tests are skipped
    std::string version;
    program_result result;

    [[nodiscard]] fs::path read_of(int page) const {
        return directory / ("read-" + std::to_string(page));
    }
    [[nodiscard]] fs::path route_output(const route& r) const {
        return directory / ("route-" + std::string(r.name) + ".pcx");
    }
    // The route's output as the tool itself reads it back, for the slanted line.
    [[nodiscard]] fs::path route_colours(const route& r) const {
        return directory / ("route-" + std::string(r.name) + ".ppm");
    }
};

std::string lines_of(drawing draws) {
    switch (draws) {
        case drawing::edit:
            return lines_argument(edit_lines);
        case drawing::slanted:
            return std::string(slanted_line);
        case drawing::none:
            break;
    }
    return {};
}

std::unique_ptr<tool_run> take_routes(const paint_tool& tool) {
    auto run = std::make_unique<tool_run>();
    if (const char* runner = std::getenv("TILES_RUNNER"); runner != nullptr && *runner != '\0') {
        run->missing = "the paint programs run natively, not under TILES_RUNNER";
        return run;
    }
    const program_result probe = run_program("bash", {"-c", tool.probe}, run->directory.path());
    if (probe.status != 0) {
        run->missing = std::string(tool.name) + " is not installed (tools/test.sh installs it)";
        return run;
    }
    run->version = probe.out.substr(0, probe.out.find('\n'));

    run->sample = read_file(sample_rom);
    run->gap = gap_rom();
    fs::create_directory(run->directory / "sample");
    fs::create_directory(run->directory / "gap");
    grab(run->sample, run->directory / "sample", "SAMPLE.NES");
    grab(run->gap, run->directory / "gap", "GAP.NES");

    std::vector<std::string> jobs = tool.driver;
    for (int page = 1; page <= page_count(run->sample); ++page) {
        jobs.insert(jobs.end(), {"read", (run->directory / "sample" / picture_name(page)).string(),
                                 run->read_of(page).string(), ""});
    }
    for (const route& r : tool.routes) {
        const fs::path input = r.picture == source::gap
                                   ? run->directory / "gap" / picture_name(1)
                                   : run->directory / "sample" / picture_name(edited_page);
        jobs.insert(jobs.end(), {std::string(r.name), input.string(), run->route_output(r).string(),
                                 lines_of(r.draws)});
        if (r.draws == drawing::slanted) {
            jobs.insert(jobs.end(), {"read", run->route_output(r).string(),
                                     run->route_colours(r).string(), ""});
        }
    }
    const std::string program = jobs.front();
    jobs.erase(jobs.begin());
    run->result = run_program(program, jobs, run->directory.path());
    return run;
}

const tool_run& routes_of(const paint_tool& tool) {
    static std::map<std::string_view, std::unique_ptr<tool_run>> runs;
    auto& run = runs[tool.name];
    if (!run) {
        run = take_routes(tool);
    }
    return *run;
}

// Reads a binary PPM (P6) file as the tools write it: width, height and the RGB bytes.
struct rgb_picture {
    std::size_t width = 0;
    std::size_t height = 0;
    bytes rgb;
};

std::optional<rgb_picture> read_ppm(const fs::path& path) {
    const bytes file = read_file(path);
    std::istringstream header(std::string(file.begin(), file.end()));
    std::string magic;
    rgb_picture ppm;
    int maximum = 0;
    if (!(header >> magic >> ppm.width >> ppm.height >> maximum) || magic != "P6" ||
        maximum != 255) {
        return std::nullopt;
    }
    const auto data = static_cast<std::size_t>(header.tellg()) + 1;  // one white space
    ppm.rgb.assign(file.begin() + static_cast<std::ptrdiff_t>(data), file.end());
    return ppm;
}

std::string driver_report(const tool_run& run) {
    return "driver status " + std::to_string(run.result.status) + "\n" + run.result.err;
}

// --- Every picture opens with its values ------------------------------------------------

class paint_tool_reads : public testing::TestWithParam<std::string_view> {};

TEST_P(paint_tool_reads, every_sample_picture_with_exactly_its_values) {
    const paint_tool& tool = tool_named(GetParam());
    const tool_run& run = routes_of(tool);
    if (run.missing) {
        GTEST_SKIP() << *run.missing;
    }
    RecordProperty("version", run.version);
    ASSERT_EQ(run.result.status, 0) << driver_report(run);

    for (int page = 1; page <= page_count(run.sample); ++page) {
        SCOPED_TRACE("picture " + picture_name(page));
        const picture expected = picture_of(run.sample, page);
        if (tool.read_as == reading::values) {
            const bytes info = read_file(run.read_of(page).string() + ".info");
            EXPECT_EQ(std::string(info.begin(), info.end()), std::string(tool.read_info) + "\n");
            EXPECT_TRUE(read_file(run.read_of(page)) == expected);
            continue;
        }
        const std::optional<rgb_picture> seen = read_ppm(run.read_of(page));
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->width, width);
        EXPECT_EQ(seen->height, height);
        ASSERT_EQ(seen->rgb.size(), width * height * 3);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& colour = tile_colours[expected[i]];
            if (!std::equal(colour.begin(), colour.end(),
                            seen->rgb.begin() + static_cast<std::ptrdiff_t>(3 * i))) {
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0U) << "pixels not in the colour of their value";
    }
}

std::vector<std::string_view> tool_names() {
    std::vector<std::string_view> names;
    for (const paint_tool& tool : paint_tools()) {
        names.push_back(tool.name);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(tools, paint_tool_reads, testing::ValuesIn(tool_names()),
                         [](const auto& param) { return std::string(param.param); });

// --- Every route, packed by tileput -----------------------------------------------------

struct route_case {
    std::string_view tool;
    const route* way;
};

void PrintTo(const route_case& c, std::ostream* os) {
    *os << c.tool << " " << c.way->name;
}

class paint_tool_route : public testing::TestWithParam<route_case> {
  protected:
    void SetUp() override {
        run = &routes_of(tool_named(GetParam().tool));
        if (run->missing) {
            GTEST_SKIP() << *run->missing;
        }
        RecordProperty("version", run->version);
        ASSERT_EQ(run->result.status, 0) << driver_report(*run);
        ASSERT_TRUE(fs::exists(run->route_output(tested_route()))) << driver_report(*run);
    }

    [[nodiscard]] static const route& tested_route() { return *GetParam().way; }
    [[nodiscard]] const bytes& tested_rom() const {
        return tested_route().picture == source::gap ? run->gap : run->sample;
    }
    [[nodiscard]] static int tested_page() {
        return tested_route().picture == source::gap ? 1 : edited_page;
    }
    // The ROM image with the edit the route draws; unknown for the slanted line.
    [[nodiscard]] std::optional<bytes> intended_rom() const {
        switch (tested_route().draws) {
            case drawing::edit:
                return with_lines(tested_rom(), tested_page(), edit_lines);
            case drawing::none:
                return tested_rom();
            case drawing::slanted:
                break;
        }
        return std::nullopt;
    }

    const tool_run* run = nullptr;
};

// The ROM image and its pictures in `directory`, the one of `page` replaced by `edited`.
void lay_out(const bytes& rom, int page, const fs::path& edited, const fs::path& directory) {
    grab(rom, directory, "GAME.NES");
    fs::copy_file(edited, directory / picture_name(page), fs::copy_options::overwrite_existing);
}

struct packed {
    program_result result;
    bytes rom;
    bytes backup;
};

packed pack(const bytes& rom, int page, const fs::path& edited) {
    scratch_directory directory;
    lay_out(rom, page, edited, directory.path());
    packed done;
    done.result = run_program(tileput_program(), {"GAME.NES", std::to_string(page_count(rom))},
                              directory.path());
    done.rom = read_file(directory / "GAME.NES");
    if (fs::exists(directory / "BACKUP.NES")) {
        done.backup = read_file(directory / "BACKUP.NES");
    }
    return done;
}

TEST_P(paint_tool_route, packed_by_tileput) {
    const route& way = tested_route();
    const bytes& rom = tested_rom();
    const int page = tested_page();
    const int count = page_count(rom);
    const std::optional<bytes> intended = intended_rom();
    ASSERT_TRUE(way.draws != drawing::edit || *intended != rom) << "the lines change no tile";
    const packed done = pack(rom, page, run->route_output(way));
    EXPECT_TRUE(done.backup == rom);

    switch (way.result) {
        case outcome::keeps:
            ASSERT_TRUE(intended.has_value());
            EXPECT_EQ(done.result.out, tileput_success(rom, count, "GAME.NES"));
            EXPECT_EQ(done.result.status, 0);
            EXPECT_TRUE(done.rom == *intended) << differences(*intended, done.rom);
            break;
        case outcome::refused:
            EXPECT_EQ(done.result.out, tileput_through_dumping(rom, count) +
                                           tileput_loading_lines(page - 1) + "Loading " +
                                           picture_name(page) + "...Failed!\n" +
                                           std::string(way.refusal));
            EXPECT_EQ(done.result.status, status_refused_picture);
            EXPECT_TRUE(done.rom == rom) << differences(rom, done.rom);
            break;
        case outcome::renumbers: {
            // Accepted without a word, and every tile value stands for another one.
            ASSERT_TRUE(intended.has_value());
            EXPECT_EQ(done.result.out, tileput_success(rom, count, "GAME.NES"));
            EXPECT_EQ(done.result.status, 0);
            std::set<std::pair<int, int>> seen;
            for (std::size_t y = 0; y < sheet_height; ++y) {
                for (std::size_t x = 0; x < sheet_width; ++x) {
                    seen.emplace(value_in(*intended, page, x, y), value_in(done.rom, page, x, y));
                }
            }
            EXPECT_EQ(seen, way.renumbering);
            break;
        }
    }
}

// --- Every route, checked by tilecheck ----------------------------------------------------

// What the route's picture shows: each pixel's tile colour (no_tile_colour for none of
// the four) and, when the tool read it back, each pixel's colour.
struct shown_picture {
    picture tile_colour;
    std::optional<rgb_picture> colours;
};

// The edit drawn into the page's picture; for the slanted line, the tool's own reading of
// what it saved.
std::optional<shown_picture> shown_by(const tool_run& run, const route& way, const bytes& rom,
                                      int page) {
    switch (way.draws) {
        case drawing::edit:
            return shown_picture{with_lines(picture_of(rom, page), edit_lines), std::nullopt};
        case drawing::none:
            return shown_picture{picture_of(rom, page), std::nullopt};
        case drawing::slanted:
            break;
    }
    std::optional<rgb_picture> colours = read_ppm(run.route_colours(way));
    if (!colours || colours->rgb.size() != 3 * width * height) {
        return std::nullopt;
    }
    picture tile_colour(width * height);
    for (std::size_t i = 0; i < tile_colour.size(); ++i) {
        tile_colour[i] =
            tile_colour_of({colours->rgb[3 * i], colours->rgb[3 * i + 1], colours->rgb[3 * i + 2]});
    }
    return shown_picture{std::move(tile_colour), std::move(colours)};
}

// The values the route's file holds: those of the colours, renumbered as the route does.
picture saved_values(const picture& shows, const route& way) {
    std::array<std::uint8_t, 256> becomes{};
    for (std::size_t value = 0; value < becomes.size(); ++value) {
        becomes.at(value) = static_cast<std::uint8_t>(value);
    }
    for (const auto& [value, renumbered] : way.renumbering) {
        becomes.at(static_cast<std::size_t>(value)) = static_cast<std::uint8_t>(renumbered);
    }
    picture values(shows.size());
    std::transform(shows.begin(), shows.end(), values.begin(),
                   [&](std::uint8_t colour) { return becomes.at(colour); });
    return values;
}

// "value V shows ...", for each value of the tile sheet whose colour is another tile
// colour, in the order of the values.
std::string renumbered_lines(const picture& values, const picture& shows) {
    std::array<bool, 256> used{};
    std::array<std::uint8_t, 256> shown{};
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (std::size_t x = 0; x < sheet_width; ++x) {
            used.at(values[y * width + x]) = true;
            shown.at(values[y * width + x]) = shows[y * width + x];
        }
    }
    std::string lines;
    for (unsigned value = 0; value < used.size(); ++value) {
        if (used.at(value) && shown.at(value) != value) {
            lines += renumbered_line(value, shown.at(value));
        }
    }
    return lines;
}

// tilecheck's words on the route's picture as the route saved it.
picture_words words_before_fix(const route& way, const bytes& rom, int page,
                               const std::optional<bytes>& intended, const shown_picture& shown) {
    const std::string name = picture_name(page);
    const picture& shows = shown.tile_colour;
    const std::vector<std::uint16_t> after_fix =
        intended ? changed_tiles(rom, *intended, page) : std::vector<std::uint16_t>{};
    switch (way.result) {
        case outcome::keeps:
            return as_drawn(name, after_fix, outside_of(shows));
        case outcome::renumbers: {
            const picture values = saved_values(shows, way);
            const auto changing = spots_where([&](std::size_t x, std::size_t y) {
                return values[y * width + x] != shows[y * width + x];
            });
            return {verdict::look,
                    look_line(name) + renumbered_lines(values, shows) +
                        changing_colour_line(changing) + outside_line(outside_of(values)) +
                        as_packed_line(changed_tiles(rom, with_picture(rom, page, values), page)) +
                        can_mend_lines(after_fix)};
        }
        case outcome::refused:
            break;
    }
    std::string lines = refusal_line(name, way.refusal) +
                        meaning_line(way.saved.bits, way.saved.planes) +
                        outside_line(outside_of(shows));
    if (way.mendable) {
        return {verdict::refused, lines + can_mend_lines(after_fix)};
    }
    const auto unmapped = spots_where(
        [&](std::size_t x, std::size_t y) { return shows[y * width + x] == no_tile_colour; });
    const auto colour = [&](std::size_t x, std::size_t y) {
        const auto at =
            shown.colours->rgb.begin() + static_cast<std::ptrdiff_t>(3 * (y * width + x));
        std::string tail = " (";
        return tail.append(colour_text({at[0], at[1], at[2]})).append(")");
    };
    return {verdict::refused,
            lines + cannot_mend_line(unmapped) + spot_lines(page, unmapped, colour)};
}

// ... and on the picture as --fix wrote it, after the line that says what it mended.
picture_words words_after_fix(const route& way, const bytes& rom, int page, const bytes& intended,
                              const shown_picture& shown) {
    const std::string name = picture_name(page);
    const std::string what = way.result == outcome::renumbers
                                 ? std::string("renumbered colours")
                                 : "tileput refused it (" + std::string(way.refusal) + ")";
    picture_words words =
        as_drawn(name, changed_tiles(rom, intended, page), outside_of(shown.tile_colour));
    words.lines = mended_line(name, what, std::to_string(page) + ".ORIG.PCX") + words.lines;
    return words;
}

bool fix_mends(const route& way) {
    return way.result == outcome::renumbers || (way.result == outcome::refused && way.mendable);
}

TEST_P(paint_tool_route, checked_and_mended_by_tilecheck) {
    const route& way = tested_route();
    const bytes& rom = tested_rom();
    const int page = tested_page();
    const int pages = page_count(rom);
    const std::optional<bytes> intended = intended_rom();
    const std::optional<shown_picture> shown = shown_by(*run, way, rom, page);
    ASSERT_TRUE(shown.has_value()) << "no reading of " << run->route_colours(way);
    if (way.draws == drawing::slanted) {
        ASSERT_TRUE(
            std::count(shown->tile_colour.begin(), shown->tile_colour.end(), no_tile_colour) != 0)
            << "the slanted line has no antialiased pixel";
    }

    scratch_directory directory;
    lay_out(rom, page, run->route_output(way), directory.path());
    const picture_words before = words_before_fix(way, rom, page, intended, *shown);
    const program_result checked = run_program(tilecheck_program(), {"GAME.NES"}, directory.path());
    EXPECT_EQ(pictures_part(checked.out), expected_pictures(pages, page, before));
    EXPECT_EQ(checked.status, status_of(before.kind));

    const std::set<std::string> files = files_in(directory.path());
    const bytes saved = read_file(run->route_output(way));
    const program_result fixed =
        run_program(tilecheck_program(), {"GAME.NES", "--fix"}, directory.path());
    if (!fix_mends(way)) {
        // Nothing to mend, or nothing it can mend: the same words, and not a file written.
        EXPECT_EQ(pictures_part(fixed.out), expected_pictures(pages, page, before, 0));
        EXPECT_EQ(fixed.status, status_of(before.kind));
        EXPECT_EQ(files_in(directory.path()), files);
        EXPECT_TRUE(read_file(directory / picture_name(page)) == saved);
        return;
    }
    ASSERT_TRUE(intended.has_value());
    const picture_words after = words_after_fix(way, rom, page, *intended, *shown);
    EXPECT_EQ(pictures_part(fixed.out), expected_pictures(pages, page, after, 1));
    EXPECT_EQ(fixed.status, status_of(after.kind));
    const std::string kept = std::to_string(page) + ".ORIG.PCX";
    std::set<std::string> files_after = files;
    files_after.insert(kept);
    EXPECT_EQ(files_in(directory.path()), files_after);
    EXPECT_TRUE(read_file(directory / kept) == saved);

    const program_result put =
        run_program(tileput_program(), {"GAME.NES", std::to_string(pages)}, directory.path());
    EXPECT_EQ(put.out, tileput_success(rom, pages, "GAME.NES"));
    EXPECT_EQ(put.status, 0);
    const bytes written = read_file(directory / "GAME.NES");
    EXPECT_TRUE(written == *intended) << differences(*intended, written);
}

std::vector<route_case> route_cases() {
    std::vector<route_case> cases;
    for (const paint_tool& tool : paint_tools()) {
        for (const route& way : tool.routes) {
            cases.push_back({tool.name, &way});
        }
    }
    return cases;
}

std::string route_case_name(const testing::TestParamInfo<route_case>& info) {
    std::string name = std::string(info.param.tool) + "_" + std::string(info.param.way->name);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(routes, paint_tool_route, testing::ValuesIn(route_cases()),
                         route_case_name);

// --- A real game ------------------------------------------------------------------------

// A picture file as a simple paint program may save one: 8 bits, one plane, every pixel
// a code of its own (values below 0xC0 need no run).
bytes plain_pcx(const picture& pixels) {
    bytes file = joined(header({.resolution = 0, .palette_info = 0}, {}), pixels);
    file.push_back(palette_marker);
    for (std::size_t entry = 0; entry < palette_bytes / entry_bytes; ++entry) {
        const auto& colour = tile_colours[entry % tile_colours.size()];
        file.insert(file.end(), colour.begin(), colour.end());
    }
    return file;
}

class escape_from_pong : public testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(game_rom)) {
            GTEST_SKIP() << game_rom << " is missing: tools/fetch_efp.sh could not fetch it";
        }
        rom = read_file(game_rom);
        grab(rom, directory.path(), rom_name);
    }

    const std::string rom_name = "EFP.NES";
    scratch_directory directory;
    bytes rom;
};

TEST_F(escape_from_pong, goes_back_unchanged_without_edits) {
    const int pages = page_count(rom);
    ASSERT_EQ(pages, 2);
    for (int page = 1; page <= pages; ++page) {
        EXPECT_TRUE(fs::exists(directory / picture_name(page))) << picture_name(page);
    }
    const program_result checked = run_program(tilecheck_program(), {rom_name}, directory.path());
    EXPECT_EQ(pictures_part(checked.out),
              expected_pictures(pages, 1, as_drawn(picture_name(1), {}, {})));
    EXPECT_EQ(checked.status, status_as_drawn);

    const program_result put =
        run_program(tileput_program(), {rom_name, std::to_string(pages)}, directory.path());
    EXPECT_EQ(put.out, tileput_success(rom, pages, rom_name));
    EXPECT_EQ(put.status, 0);
    EXPECT_TRUE(read_file(directory / rom_name) == rom);
    EXPECT_TRUE(read_file(directory / "BACKUP.NES") == rom);
}

TEST_F(escape_from_pong, an_edited_page_changes_only_its_own_bytes) {
    constexpr int page = 2;
    const bytes intended = with_lines(rom, page, edit_lines);
    ASSERT_TRUE(intended != rom);  // the lines do change some tiles of the game
    const picture edited = with_lines(picture_of(rom, page), edit_lines);
    write_file(directory / picture_name(page), plain_pcx(edited));

    const picture_words words =
        as_drawn(picture_name(page), changed_tiles(rom, intended, page), outside_of(edited));
    const program_result checked = run_program(tilecheck_program(), {rom_name}, directory.path());
    EXPECT_EQ(pictures_part(checked.out), expected_pictures(page_count(rom), page, words));
    EXPECT_EQ(checked.status, status_of(words.kind));

    const program_result put =
        run_program(tileput_program(), {rom_name, std::to_string(page)}, directory.path());
    EXPECT_EQ(put.out, tileput_success(rom, page, rom_name));
    EXPECT_EQ(put.status, 0);
    const bytes written = read_file(directory / rom_name);
    EXPECT_TRUE(written == intended) << differences(intended, written);
    EXPECT_TRUE(std::equal(rom.begin(), rom.begin() + static_cast<std::ptrdiff_t>(page_start(page)),
                           written.begin()))
        << "a byte before the edited page changed";
    EXPECT_TRUE(read_file(directory / "BACKUP.NES") == rom);
}

// --- CHR-RAM games in an emulator ---------------------------------------------------------

// A game without CHR pages run for some frames in jsnes, headless, and the picture unit's
// pattern memory dumped, as a user dumps it from an emulator before running tilefind.
class jsnes : public testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(jsnes_modules / "installed.json")) {
            GTEST_SKIP() << "jsnes is missing: tools/jsnes.sh could not install it into "
                         << jsnes_modules;
        }
        if (run_program("node", {"--version"}, directory.path()).status != 0) {
            GTEST_SKIP() << "node cannot be run: tools/jsnes.sh could not install it";
        }
    }

    // The pattern memory after `frames` frames of the game, from its copy GAME.NES.
    bytes dump_after(const fs::path& game, int frames) {
        fs::copy_file(game, directory / "GAME.NES", fs::copy_options::overwrite_existing);
        const program_result run = run_program("node",
                                               {jsnes_dump.string(), jsnes_modules.string(),
                                                "GAME.NES", std::to_string(frames), "PPU.BIN"},
                                               directory.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        return read_file(directory / "PPU.BIN");
    }

    [[nodiscard]] program_result find() const {
        return run_program(tilefind_program(), {"GAME.NES", "PPU.BIN"}, directory.path());
    }

    scratch_directory directory;
};

constexpr int status_not_found = 15;
constexpr std::size_t pattern_memory = 8192;

const std::string tilefind_start =
    "TILEFIND v1.0 - where the tiles of a PPU dump lie in a ROM image\n"
    "Allocating 16400 bytes of memory...Ok\n"
    "Dumping file to memory...Ok\n"
    "Validating...Ok\n"
    "Reading the PPU dump...Ok\n"
    "CODE: 16384 bytes, CHR: 0 bytes (as reported by NES file)\n";

// The sample's start-up routine copies its tiles into CHR RAM and then only waits: after
// half a second the pattern memory holds all of them, and it is the dump committed beside
// the sample (which the README's report is made from). tilefind finds every tile: the
// ground tiles on the grid, the sprites off it (their repeated tiles at each place), and
// the font, stored one plane deep, written with plane 1 the same and with plane 1 empty.
TEST_F(jsnes, the_chr_ram_samples_tiles_are_all_found) {
    const bytes dump = dump_after(chr_ram_sample, 30);
    ASSERT_EQ(dump.size(), pattern_memory);
    EXPECT_TRUE(dump == read_file(chr_ram_dump))
        << "run tools/jsnes_dump.js on sample/CHRRAM.NES and commit its dump as CHRRAM.PPU";

    const program_result found = find();
    EXPECT_EQ(found.out,
              tilefind_start +
                  "Looking for 116 non-blank tiles of PPU $0000-$1FFF in the 16384 bytes behind "
                  "the header\n"
                  "PPU $0010-$00BF (11 tiles): file offset $000420, 1.PCX tiles $041-$04B\n"
                  "PPU $0210-$05FF (63 tiles, 1-bit): file offset $000818, 1.PCX from its byte "
                  "$0808\n"
                  "PPU $1000-$10FF (16 tiles): file offset $002118, 2.PCX from its byte $0108, "
                  "8 bytes off the tile grid\n"
                  "PPU $1000-$101F (2 tiles): file offset $002138, 2.PCX from its byte $0128, "
                  "8 bytes off the tile grid\n"
                  "PPU $1020-$103F (2 tiles): file offset $002118, 2.PCX from its byte $0108, "
                  "8 bytes off the tile grid\n"
                  "PPU $1100-$11FF (16 tiles): file offset $002413, 2.PCX from its byte $0403, "
                  "3 bytes off the tile grid\n"
                  "PPU $1300-$139F (10 tiles, 1-bit): file offset $000890, 1.PCX from its byte "
                  "$0880\n"
                  "Isolated matches (a tile alone, not listed): 2\n"
                  "Isolated 1-bit matches (8 bytes alone, too few to count as found): 1\n"
                  "Found 116 of 116 non-blank tiles: 11 on the tile grid, 32 off it, 73 stored "
                  "1-bit\n");
    EXPECT_EQ(found.err, "");
    EXPECT_EQ(found.status, 0);
}

// The game the tests fetch keeps no CHR pages either. Its pattern memory, the same from
// the first half second on, holds three tiles of one colour (its walls, left out) and its
// ball, stored one plane deep once in the program: a lone 8-byte match, too weak to count.
TEST_F(jsnes, the_games_ball_is_a_lone_1_bit_match) {
    if (!fs::exists(game_rom)) {
        GTEST_SKIP() << game_rom << " is missing: tools/fetch_efp.sh could not fetch it";
    }
    const bytes early = dump_after(game_rom, 30);
    EXPECT_TRUE(dump_after(game_rom, 300) == early);

    const program_result found = find();
    EXPECT_EQ(found.out,
              tilefind_start +
                  "Looking for 1 non-blank tile of PPU $0000-$1FFF in the 16384 bytes behind the "
                  "header\n"
                  "No run of 2 tiles or more found\n"
                  "Isolated 1-bit matches (8 bytes alone, too few to count as found): 1\n"
                  "Not found, likely compressed or built at run time:\n"
                  "PPU $0040-$004F (1 tile)\n"
                  "Found 0 of 1 non-blank tile: 0 on the tile grid, 0 off it, 0 stored 1-bit\n");
    EXPECT_EQ(found.status, status_not_found);
}

}  // namespace
