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
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "program_runner.hpp"
#include "test_images.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

const fs::path drivers = INTEROP_DRIVERS;
const fs::path sample_rom = INTEROP_SAMPLE_ROM;
const fs::path game_rom = INTEROP_GAME_ROM;

constexpr std::size_t tile_size = 8;
constexpr int status_refused_picture = 10;

// The sample's picture that the edits go into: its CHR page, the one with the graphics.
constexpr int edited_page = 5;

// --- Pictures and pages, worked out here on their own --------------------------------

using picture = std::vector<std::uint8_t>;  // 320 x 200 values, row-major

std::size_t page_start(int page) {
    return test_header_size + static_cast<std::size_t>(page - 1) * test_page_size;
}

int page_count(const bytes& rom) {
    return static_cast<int>((rom.size() - test_header_size) / test_page_size);
}

struct bit_place {
    std::size_t plane0;  // offset in the ROM image; plane 1 lies plane_distance further
    std::uint8_t mask;
};

// Where the pixel (x, y) of the tile sheet of `page` keeps its two bits.
bit_place place_of(int page, std::size_t x, std::size_t y) {
    const std::size_t tile = (y / tile_size) * tiles_per_row + x / tile_size;
    return {page_start(page) + tile * tile_bytes + y % tile_size,
            static_cast<std::uint8_t>(0x80U >> (x % tile_size))};
}

std::uint8_t value_in(const bytes& rom, int page, std::size_t x, std::size_t y) {
    const bit_place at = place_of(page, x, y);
    const int low = (rom[at.plane0] & at.mask) != 0 ? 1 : 0;
    const int high = (rom[at.plane0 + plane_distance] & at.mask) != 0 ? 2 : 0;
    return static_cast<std::uint8_t>(low + high);
}

void set_value(bytes& rom, int page, std::size_t x, std::size_t y, std::uint8_t value) {
    const bit_place at = place_of(page, x, y);
    const auto set_bit = [&](std::size_t offset, bool on) {
        rom[offset] =
            static_cast<std::uint8_t>(on ? rom[offset] | at.mask : rom[offset] & ~at.mask);
    };
    set_bit(at.plane0, (value & 1U) != 0);
    set_bit(at.plane0 + plane_distance, (value & 2U) != 0);
}

// The picture that tilegrab writes for `page`: the tile sheet at the top left, 0 elsewhere.
picture picture_of(const bytes& rom, int page) {
    picture pixels(width * height, 0);
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (std::size_t x = 0; x < sheet_width; ++x) {
            pixels[y * width + x] = value_in(rom, page, x, y);
        }
    }
    return pixels;
}

// --- The edits -------------------------------------------------------------------------

// A one-pixel line, horizontal or vertical, both ends included, in a tile value.
struct line {
    std::size_t x0, y0, x1, y1;
    std::uint8_t value;
};

// Lines across tile borders in every value, drawn in this order (the last one wins where
// two cross); the last one runs out of the tile sheet into the part that no page holds.
constexpr std::array edit_lines{
    line{3, 10, 20, 10, 1},       // across the tiles 0, 1 and 2 of tile row 1
    line{15, 2, 15, 19, 2},       // down through tile rows 0 to 2, crossing the first line
    line{60, 37, 75, 37, 3},      // across three tiles of tile row 4
    line{20, 24, 20, 44, 0},      // erasing, down through tile rows 3 to 5
    line{250, 120, 262, 120, 3},  // from the last tile of the sheet out of it
};

std::string lines_argument(std::span<const line> lines) {
    std::ostringstream text;
    for (const line& l : lines) {
        if (&l != lines.data()) {
            text << ' ';
        }
        text << l.x0 << ',' << l.y0 << ',' << l.x1 << ',' << l.y1 << ',' << int{l.value};
    }
    return text.str();
}

template <typename Visit>
void for_each_pixel(const line& l, Visit visit) {
    for (std::size_t y = l.y0; y <= l.y1; ++y) {
        for (std::size_t x = l.x0; x <= l.x1; ++x) {
            visit(x, y);
        }
    }
}

// The ROM image with the lines' pixels set in the tile sheet of `page`, straight into
// the tiles' bits; pixels outside the sheet belong to no page.
bytes with_lines(bytes rom, int page, std::span<const line> lines) {
    for (const line& l : lines) {
        for_each_pixel(l, [&](std::size_t x, std::size_t y) {
            if (x < sheet_width && y < sheet_height) {
                set_value(rom, page, x, y, l.value);
            }
        });
    }
    return rom;
}

// The byte ranges in which two images of one length differ, for failure messages.
std::string differences(const bytes& expected, const bytes& actual) {
    if (expected.size() != actual.size()) {
        return "lengths " + std::to_string(expected.size()) + " and " +
               std::to_string(actual.size());
    }
    std::ostringstream text;
    int shown = 0;
    for (std::size_t i = 0; i < expected.size() && shown < 20; ++i) {
        if (expected[i] != actual[i]) {
            const std::size_t in_page = (i - test_header_size) % test_page_size;
            text << "byte " << i << " (page " << (i - test_header_size) / test_page_size + 1
                 << ", tile " << in_page / tile_bytes << ") expected " << int{expected[i]}
                 << " got " << int{actual[i]} << "\n";
            ++shown;
        }
    }
    return text.str();
}

// --- Test images ----------------------------------------------------------------------

// A page whose tiles use the values 0, 2 and 3 only: the smallest picture in which a
// tool that numbers the colours it finds has a gap to close.
bytes gap_rom() {
    bytes rom = complete_rom(1, 0);
    std::fill(rom.begin() + test_header_size, rom.end(), std::uint8_t{0});
    for (std::size_t tile = 0; tile < 512; tile += 3) {
        const std::size_t start = test_header_size + tile * tile_bytes;
        const bool three = tile % 2 == 0;  // plane 0 as plane 1, or empty
        for (std::size_t row = 0; row < tile_size; ++row) {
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

struct route {
    std::string_view name;
    outcome result;
    bool draws = true;                // the edit lines go in; a plain save otherwise
    std::string_view refusal = {};    // outcome::refused: tileput's reason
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

constexpr std::string_view not_8_bits = "Only 8bits/pixel PCX files supported!";
constexpr std::string_view not_1_plane = "Only 256 color PCX files supported!";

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
                    {.name = "rgb", .result = outcome::refused, .refusal = not_1_plane}}},
        {.name = "gimp",
         .driver = {"bash", (drivers / "gimp.sh").string()},
         .probe = "gimp --version",
         .read_as = reading::values,
         .read_info = "2 320 200 256",  // Indexed, 256 entries
         .routes = {{.name = "pencil", .result = outcome::keeps},
                    {.name = "rgb", .result = outcome::refused, .refusal = not_1_plane},
                    {.name = "indexed", .result = outcome::refused, .refusal = not_8_bits},
                    {.name = "rgb-custom-palette", .result = outcome::keeps}}},
        {.name = "graphicsmagick",
         .driver = {"bash", (drivers / "graphicsmagick.sh").string()},
         .probe = "command -v gm >/dev/null && gm version | head -n 1",
         .read_as = reading::colours,
         .routes = {{.name = "map", .result = outcome::keeps},
                    {.name = "draw", .result = outcome::refused, .refusal = not_1_plane},
                    {.name = "colors",
                     .result = outcome::renumbers,
                     .draws = false,
                     .picture = source::gap,
                     .renumbering = gap_closes}}},
        {.name = "netpbm",
         .driver = {"bash", (drivers / "netpbm.sh").string()},
         .probe = "command -v ppmdraw >/dev/null && command -v ppmtopcx >/dev/null && "
                  "pcxtoppm -version 2>&1 | grep -o 'Netpbm [0-9.]*$'",
         .read_as = reading::colours,
         .routes = {{.name = "stdpalette", .result = outcome::keeps},
                    {.name = "default", .result = outcome::refused, .refusal = not_8_bits},
                    {.name = "8bit",
                     .result = outcome::renumbers,
                     .draws = false,
                     .picture = source::gap,
                     .renumbering = gap_closes}}},
        {.name = "imagemagick",
         .driver = {"bash", (drivers / "imagemagick.sh").string()},
         .probe = "/usr/bin/convert-im6.q16 -version | grep -m 1 '^Version: ImageMagick'",
         .read_as = reading::colours,
         .routes =
             {{.name = "copy", .result = outcome::keeps, .draws = false},
              {.name = "draw", .result = outcome::refused, .refusal = not_1_plane},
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
};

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
                                 r.draws ? lines_argument(edit_lines) : ""});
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

constexpr std::array<std::array<std::uint8_t, 3>, 4> tile_colours{{
    {0x00, 0x00, 0x00},  // black
    {0x00, 0x00, 0xAA},  // blue
    {0x00, 0xAA, 0x00},  // green
    {0x00, 0xAA, 0xAA},  // cyan
}};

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

class paint_tool_route : public testing::TestWithParam<route_case> {};

// A directory with the ROM image and its pictures, the one of `page` replaced by `edited`.
struct packed {
    program_result result;
    bytes rom;
    bytes backup;
};

packed pack(const bytes& rom, int page, const fs::path& edited) {
    scratch_directory directory;
    const std::string rom_name = "GAME.NES";
    grab(rom, directory.path(), rom_name);
    fs::copy_file(edited, directory / picture_name(page), fs::copy_options::overwrite_existing);
    packed done;
    done.result = run_program(tileput_program(), {rom_name, std::to_string(page_count(rom))},
                              directory.path());
    done.rom = read_file(directory / rom_name);
    if (fs::exists(directory / "BACKUP.NES")) {
        done.backup = read_file(directory / "BACKUP.NES");
    }
    return done;
}

TEST_P(paint_tool_route, packed_by_tileput) {
    const paint_tool& tool = tool_named(GetParam().tool);
    const route& way = *GetParam().way;
    const tool_run& run = routes_of(tool);
    if (run.missing) {
        GTEST_SKIP() << *run.missing;
    }
    RecordProperty("version", run.version);
    ASSERT_EQ(run.result.status, 0) << driver_report(run);
    ASSERT_TRUE(fs::exists(run.route_output(way))) << driver_report(run);

    const bool on_gap = way.picture == source::gap;
    const bytes& rom = on_gap ? run.gap : run.sample;
    const int page = on_gap ? 1 : edited_page;
    const int count = page_count(rom);
    const bytes intended = way.draws ? with_lines(rom, page, edit_lines) : rom;
    ASSERT_TRUE(!way.draws || intended != rom) << "the lines change no tile";
    const packed done = pack(rom, page, run.route_output(way));
    EXPECT_TRUE(done.backup == rom);

    switch (way.result) {
        case outcome::keeps:
            EXPECT_EQ(done.result.out, tileput_success(rom, count, "GAME.NES"));
            EXPECT_EQ(done.result.status, 0);
            EXPECT_TRUE(done.rom == intended) << differences(intended, done.rom);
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
            EXPECT_EQ(done.result.out, tileput_success(rom, count, "GAME.NES"));
            EXPECT_EQ(done.result.status, 0);
            std::set<std::pair<int, int>> seen;
            for (std::size_t y = 0; y < sheet_height; ++y) {
                for (std::size_t x = 0; x < sheet_width; ++x) {
                    seen.emplace(value_in(intended, page, x, y), value_in(done.rom, page, x, y));
                }
            }
            EXPECT_EQ(seen, way.renumbering);
            break;
        }
    }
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
    bytes file(128, 0);
    file[0] = 0x0A;
    file[1] = 5;
    file[2] = 1;
    file[3] = 8;
    file[8] = (width - 1) & 0xFF;
    file[9] = (width - 1) >> 8;
    file[10] = (height - 1) & 0xFF;
    file[11] = (height - 1) >> 8;
    file[65] = 1;
    file[66] = width & 0xFF;
    file[67] = width >> 8;
    file.insert(file.end(), pixels.begin(), pixels.end());
    file.push_back(0x0C);
    for (std::size_t entry = 0; entry < 256; ++entry) {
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
    picture edited = picture_of(rom, page);
    for (const line& l : edit_lines) {
        for_each_pixel(l, [&](std::size_t x, std::size_t y) { edited[y * width + x] = l.value; });
    }
    write_file(directory / picture_name(page), plain_pcx(edited));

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

}  // namespace
