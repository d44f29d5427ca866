// The layouts of tilegrab and tileput as a user meets them: pictures drawn in each layout
// and packed back byte for byte, an edit of one tile reaching that tile, the guard that
// refuses a picture drawn in another layout than the one given, and the command line's
// usage errors, before anything is read or written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/constants.hpp"
#include "model/pcx_decoder.hpp"
#include "model/pcx_file.hpp"
#include "model/rom_images.hpp"
#include "model/tile_layouts.hpp"
#include "model/tile_sheet.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace model;
using names = std::set<std::string>;

constexpr int status_usage = 1;
constexpr int status_other_layout = 14;

const std::string tilegrab_options = "Options:\n" + std::string(layout_option_lines) +
                                     std::string(colour_option_lines) +
                                     std::string(png_option_lines) +
                                     std::string(help_option_line);
const std::string tileput_options =
    "Options:\n" + std::string(layout_option_lines) +
    "--any-layout  = pack a picture that looks drawn in another layout all\n"
    "                the same.\n" +
    std::string(colour_option_lines) + std::string(png_option_lines) +
    std::string(help_option_line);

// The pictures of `image` made for the tests: the sample, the game the interop tests
// fetch (when it is there) and made-up ones.
struct test_image {
    std::string name;
    bytes image;
};

std::vector<test_image> test_images() {
    std::vector<test_image> images{{"sample", read_file(LAYOUT_SAMPLE_ROM)},
                                   {"made up", complete_rom(2, 3, 9)}};
    if (fs::exists(LAYOUT_GAME_ROM)) {
        images.push_back({"game", read_file(LAYOUT_GAME_ROM)});
    }
    return images;
}

// "--layout tables" and "--layout=tables" by turns.
std::vector<std::string> with_layout(std::vector<std::string> arguments, layout l, bool joined) {
    if (joined) {
        arguments.push_back("--layout=" + name_of(l));
    } else {
        arguments.insert(arguments.end(), {"--layout", name_of(l)});
    }
    return arguments;
}

// A picture file as tilegrab writes one, of these pixels.
bytes picture_file(const picture& pixels) {
    bytes file = tilegrab_header();
    for (std::size_t y = 0; y < height; ++y) {
        file = joined(file, run_length(std::span(pixels).subspan(y * width, width)));
    }
    return joined(file, tilegrab_trailer());
}

// The tiles in which two images differ, page by page.
std::vector<std::size_t> differing_tiles(const bytes& a, const bytes& b) {
    std::vector<std::size_t> tiles;
    for (std::size_t at = rom_header_size; at + tile_bytes <= a.size(); at += tile_bytes) {
        if (!std::equal(a.begin() + static_cast<std::ptrdiff_t>(at),
                        a.begin() + static_cast<std::ptrdiff_t>(at + tile_bytes),
                        b.begin() + static_cast<std::ptrdiff_t>(at))) {
            tiles.push_back((at - rom_header_size) / tile_bytes);
        }
    }
    return tiles;
}

// tilegrab in a layout prints what it prints without one and draws each page where the
// model places its tiles; tileput in the same layout gives the image back byte for byte.
TEST(layouts, round_trip_every_image_byte_for_byte) {
    bool joined = false;
    for (const test_image& test : test_images()) {
        const int pages = page_count(test.image);
        for (const layout l : layouts) {
            SCOPED_TRACE(test.name + " in " + name_of(l));
            const scratch_directory dir;
            write_file(dir / "GAME.NES", test.image);
            const auto grabbed =
                run_program(tilegrab_program(), with_layout({"GAME.NES"}, l, joined), dir.path());
            joined = !joined;
            EXPECT_EQ(grabbed.status, 0);
            const scratch_directory plain;
            write_file(plain / "GAME.NES", test.image);
            EXPECT_EQ(grabbed.out, run_program(tilegrab_program(), {"GAME.NES"}, plain.path()).out);
            for (int n = 1; n <= pages; ++n) {
                const written_picture drawn =
                    decode_written(read_file(dir / (std::to_string(n) + ".PCX")));
                ASSERT_EQ(drawn.fault, "") << "picture " << n;
                ASSERT_EQ(drawn.pixels, picture_in(l, test.image, n)) << "picture " << n;
            }
            const auto packed = run_program(
                tileput_program(), with_layout({"GAME.NES", std::to_string(pages)}, l, joined),
                dir.path());
            EXPECT_EQ(packed.out, tileput_success(test.image, pages, "GAME.NES"));
            EXPECT_EQ(packed.status, 0);
            EXPECT_TRUE(holds(dir / "GAME.NES", test.image));
            EXPECT_TRUE(holds(dir / "BACKUP.NES", test.image));
        }
    }
}

// One tile drawn over in the picture of a layout changes that tile of the page alone: the
// first, one inside the first pattern table, one inside the second and the last.
TEST(layouts, an_edit_of_one_tile_reaches_exactly_that_tile) {
    const bytes original = complete_rom(1, 1, 5);
    for (const layout l : layouts) {
        for (const std::size_t tile :
             {std::size_t{0x000}, std::size_t{0x03F}, std::size_t{0x123}, std::size_t{0x1FF}}) {
            SCOPED_TRACE(name_of(l) + " tile " + std::to_string(tile));
            const scratch_directory dir;
            write_file(dir / "GAME.NES", original);
            ASSERT_EQ(
                run_program(tilegrab_program(), with_layout({"GAME.NES"}, l, false), dir.path())
                    .status,
                0);
            picture drawn = picture_in(l, original, 3);
            const corner at = corner_of(l, tile);
            for (std::size_t y = at.y; y < at.y + tile_side; ++y) {
                for (std::size_t x = at.x; x < at.x + tile_side; ++x) {
                    drawn[y * width + x] = static_cast<std::uint8_t>((x + y) % 4);
                }
            }
            write_file(dir / "3.PCX", picture_file(drawn));
            const auto result =
                run_program(tileput_program(), with_layout({"GAME.NES", "3"}, l, true), dir.path());
            EXPECT_EQ(result.out, tileput_success(original, 3, "GAME.NES"));
            EXPECT_EQ(result.status, 0);
            const bytes packed = read_file(dir / "GAME.NES");
            EXPECT_EQ(differing_tiles(packed, original),
                      std::vector<std::size_t>{2 * sheet_tiles + tile});
            EXPECT_EQ(packed, with_picture_in(l, original, 3, drawn));
        }
    }
}

// A directory with an image and its pictures drawn in one layout.
struct drawn_directory {
    const scratch_directory dir;
    const bytes image;

    drawn_directory(bytes drawn_image, layout drawn_in) : image(std::move(drawn_image)) {
        write_file(dir / "GAME.NES", image);
        const auto result =
            run_program(tilegrab_program(), with_layout({"GAME.NES"}, drawn_in, false), dir.path());
        EXPECT_EQ(result.status, 0);
    }
};

// Drawn in one layout, packed as another: refused on the picture's own line, BACKUP.NES
// written as the image is, the image as it was; --any-layout packs it all the same.
TEST(layouts, the_guard_refuses_a_picture_drawn_in_another_layout) {
    const struct {
        layout drawn_in;
        layout given;
    } cases[] = {{layout::tables, layout::rows}, {layout::rows, layout::tall}};
    for (const auto& c : cases) {
        SCOPED_TRACE("drawn in " + name_of(c.drawn_in) + ", packed as " + name_of(c.given));
        const drawn_directory drawn(complete_rom(1, 2, 11), c.drawn_in);
        // Picture 1 in the given layout, so that the guard stops at picture 2.
        write_file(drawn.dir / "1.PCX", picture_file(picture_in(c.given, drawn.image, 1)));
        const auto result = run_program(
            tileput_program(), with_layout({"GAME.NES", "3"}, c.given, false), drawn.dir.path());
        EXPECT_EQ(result.out, tileput_through_dumping(drawn.image, 3) + tileput_loading_lines(1) +
                                  "Loading 2.PCX...Failed!\n2.PCX looks drawn in layout " +
                                  name_of(c.drawn_in) + ": pack it with --layout " +
                                  name_of(c.drawn_in) + "; --any-layout packs it in layout " +
                                  name_of(c.given) + " all the same");
        EXPECT_EQ(result.status, status_other_layout);
        EXPECT_TRUE(holds(drawn.dir / "GAME.NES", drawn.image));
        EXPECT_TRUE(holds(drawn.dir / "BACKUP.NES", drawn.image));

        const auto anyway = run_program(
            tileput_program(), with_layout({"GAME.NES", "3", "--any-layout"}, c.given, true),
            drawn.dir.path());
        EXPECT_EQ(anyway.out, tileput_success(drawn.image, 3, "GAME.NES"));
        EXPECT_EQ(anyway.status, 0);
        bytes expected = drawn.image;
        for (int n = 2; n <= 3; ++n) {
            expected =
                with_picture_in(c.given, expected, n, picture_in(c.drawn_in, drawn.image, n));
        }
        EXPECT_TRUE(holds(drawn.dir / "GAME.NES", expected));
    }
}

// A page whose tiles are all alike packs alike in every layout: a drawing on it passes in
// whatever layout it is given, and packs in that one.
TEST(layouts, the_guard_is_silent_on_uniform_pages) {
    bytes image = complete_rom(1, 1, 2);
    const bytes tile{0x00, 0x18, 0x3C, 0x7E, 0x7E, 0x3C, 0x18, 0x00,
                     0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
    for (std::size_t at = page_start(1); at < page_start(2); at += tile_bytes) {
        std::ranges::copy(tile, image.begin() + static_cast<std::ptrdiff_t>(at));
    }
    for (const layout drawn_in : layouts) {
        for (const layout given : layouts) {
            SCOPED_TRACE("drawn in " + name_of(drawn_in) + ", packed as " + name_of(given));
            const scratch_directory dir;
            write_file(dir / "GAME.NES", image);
            picture drawn = picture_in(drawn_in, image, 1);
            for (const std::size_t t : {0x001U, 0x011U, 0x021U, 0x100U, 0x120U, 0x1FEU, 0x0F0U,
                                        0x0A5U, 0x15AU, 0x033U, 0x044U, 0x187U}) {
                const corner at = corner_of(drawn_in, t);
                for (std::size_t i = 0; i < tile_side; ++i) {
                    drawn[(at.y + i) * width + at.x + i] = 2;
                }
            }
            write_file(dir / "1.PCX", picture_file(drawn));
            const auto result = run_program(
                tileput_program(), with_layout({"GAME.NES", "1"}, given, false), dir.path());
            EXPECT_EQ(result.out, tileput_success(image, 1, "GAME.NES"));
            EXPECT_EQ(result.status, 0);
            EXPECT_TRUE(holds(dir / "GAME.NES", with_picture_in(given, image, 1, drawn)));
        }
    }
}

// The count is the second argument that is no option, wherever the options stand.
TEST(layouts, options_stand_anywhere_after_the_name) {
    const bytes image = complete_rom(1, 1, 4);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"GAME.NES", "--layout", "tables", "2"},
          std::vector<std::string>{"GAME.NES", "2", "--layout", "tables"},
          std::vector<std::string>{"--layout=tables", "GAME.NES", "2"}}) {
        SCOPED_TRACE(arguments.front() + " " + arguments.at(1));
        const drawn_directory drawn(image, layout::tables);
        write_file(drawn.dir / "1.PCX",
                   picture_file(picture_in(layout::tables, bytes(image.size()), 1)));
        const auto result = run_program(tileput_program(), arguments, drawn.dir.path());
        EXPECT_EQ(result.out, tileput_success(image, 2, "GAME.NES"));
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(holds(drawn.dir / "GAME.NES", with_page(image, 1, bytes(page_size, 0))));
    }
}

struct usage_case {
    const char* program;  // "tilegrab" or "tileput"
    std::vector<std::string> arguments;
    std::string said;  // the line before the options
};

// Each usage error, and --help beside other arguments: the line that says what is wrong
// and the program's options, status 1, before anything is read or written.
TEST(layouts, usage_errors_come_before_anything_is_read_or_written) {
    const usage_case cases[] = {
        {"tilegrab", {"GAME.NES", "--layout"}, "--layout needs a layout's name\n"},
        {"tilegrab", {"GAME.NES", "--layout="}, "--layout needs a layout's name\n"},
        {"tilegrab", {"GAME.NES", "--layout", "grid"}, "Unknown layout: grid\n"},
        {"tilegrab", {"GAME.NES", "--layout=Tables"}, "Unknown layout: Tables\n"},
        {"tilegrab", {"GAME.NES", "--layout", "--help"}, "Unknown layout: --help\n"},
        {"tilegrab",
         {"GAME.NES", "--layout", "rows", "--layout=tables"},
         "--layout is given twice\n"},
        {"tilegrab", {"GAME.NES", "--any-layout"}, "Unknown option: --any-layout\n"},
        {"tilegrab", {"GAME.NES", "--fix"}, "Unknown option: --fix\n"},
        {"tilegrab", {"--layouts", "GAME.NES"}, "Unknown option: --layouts\n"},
        {"tilegrab", {"GAME.NES", "--help"}, "--help goes alone, with no other argument\n"},
        {"tileput",
         {"GAME.NES", "--layout", "tables", "48", "--layuot"},
         "Unknown option: --layuot\n"},
        {"tileput", {"GAME.NES", "2", "--layout"}, "--layout needs a layout's name\n"},
        {"tileput", {"GAME.NES", "2", "--layout", "8X16"}, "Unknown layout: 8X16\n"},
        {"tileput",
         {"GAME.NES", "2", "--layout=8x16", "--layout", "8x16"},
         "--layout is given twice\n"},
        {"tileput",
         {"GAME.NES", "2", "--any-layout", "--any-layout"},
         "--any-layout is given twice\n"},
        {"tileput", {"GAME.NES", "2", "--fix"}, "Unknown option: --fix\n"},
        {"tilegrab", {"GAME.NES", "--colors"}, "--colors needs its colours\n"},
        {"tileput", {"GAME.NES", "2", "--colors="}, "--colors needs its colours\n"},
        {"tilegrab", {"GAME.NES", "--nes-palette"}, "--nes-palette needs a file's name\n"},
        {"tileput",
         {"GAME.NES", "2", "--nes-palette=a.pal", "--nes-palette", "a.pal"},
         "--nes-palette is given twice\n"},
        {"tilegrab", {"GAME.NES", "--colours", "0F,16,27,30"}, "Unknown option: --colours\n"},
        {"tileput", {"--help", "GAME.NES", "2"}, "--help goes alone, with no other argument\n"},
        {"tilegrab", {"GAME.NES", "--png", "--png"}, "--png is given twice\n"},
        {"tileput", {"--png", "GAME.NES", "2", "--png"}, "--png is given twice\n"},
        {"tileput", {"GAME.NES", "2", "--png=yes"}, "Unknown option: --png=yes\n"},
        {"tilegrab", {"GAME.NES", "--PNG"}, "Unknown option: --PNG\n"},
    };
    for (const usage_case& c : cases) {
        std::string line = c.program;
        for (const std::string& argument : c.arguments) {
            line += " " + argument;
        }
        SCOPED_TRACE(line);
        const bool grab = std::string_view(c.program) == "tilegrab";
        const scratch_directory dir;
        const bytes image = complete_rom(1, 1);
        write_file(dir / "GAME.NES", image);
        grab_pictures(dir.path(), image);
        const auto result =
            run_program(grab ? tilegrab_program() : tileput_program(), c.arguments, dir.path());
        EXPECT_EQ(result.out, std::string(grab ? tilegrab_banner : tileput_banner) + c.said +
                                  (grab ? tilegrab_options : tileput_options));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, status_usage);
        EXPECT_TRUE(holds(dir / "GAME.NES", image));
        EXPECT_EQ(files_in(dir.path()), (names{"GAME.NES", "1.PCX", "2.PCX", "3.PCX"}));
    }
}

// --help alone prints the options, status 0; the usage texts stay as they were.
TEST(layouts, help_alone_prints_the_options) {
    const scratch_directory dir;
    const auto grab = run_program(tilegrab_program(), {"--help"}, dir.path());
    EXPECT_EQ(grab.out, std::string(tilegrab_banner) + tilegrab_options);
    EXPECT_EQ(grab.status, 0);
    const auto put = run_program(tileput_program(), {"--help"}, dir.path());
    EXPECT_EQ(put.out, std::string(tileput_banner) + tileput_options);
    EXPECT_EQ(put.status, 0);
    EXPECT_EQ(files_in(dir.path()), names{});
    // Without the name, or the count, the usage text as ever.
    const auto no_name = run_program(tilegrab_program(), {"--layout", "tables"}, dir.path());
    EXPECT_EQ(no_name.out, std::string(tilegrab_banner) + "Usage: TILEGRAB <filename>");
    EXPECT_EQ(no_name.status, status_usage);
    const auto no_count =
        run_program(tileput_program(), {"GAME.NES", "--layout", "tables"}, dir.path());
    EXPECT_TRUE(no_count.out.starts_with(std::string(tileput_banner) +
                                         "Usage: TILEPUT <filename> <number>\n"));
    EXPECT_EQ(no_count.status, status_usage);
}

}  // namespace
