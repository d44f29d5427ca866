// The built tilecheck as a user meets it: run in a fresh directory beside a ROM image, with
// pictures written by the built tilegrab or made here the way paint programs save them,
// checked by the exact bytes it prints, its status and the files it leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/constants.hpp"
#include "model/pcx_file.hpp"
#include "model/png_file.hpp"
#include "model/rom_images.hpp"
#include "model/tile_layouts.hpp"
#include "model/tile_sheet.hpp"
#include "model/tilecheck_words.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace model;
using names = std::set<std::string>;

constexpr std::string_view banner = "TILECHECK v1.0 - what a paint program did to the pictures\n";
const std::string usage =
    "Usage: TILECHECK <filename> [<number>] [--layout NAME] [--fix]\n"
    "                 [--colors COLOURS] [--nes-palette FILE] [--png]\n\n"
    "number        = amount of PCX files to check, 1.PCX, 2.PCX etc.;\n"
    "                without it, the picture of every page.\n" +
    std::string(layout_option_lines) + std::string(colour_option_lines) +
    std::string(png_option_lines) +
    "--fix         = mend the pictures whose colours tell their tile values,\n"
    "                keeping each as it was saved as N.ORIG.PCX\n"
    "                (N.ORIG.PNG with --png).\n" +
    std::string(help_option_line);
// Cut off tileput's output before the rest is compared with tilecheck's, as the two banners
// differ.
constexpr std::string_view tileput_banner =
    "TILEPUT v1.0 - PCX pictures back into NES tile pages\n";
// Expected when a picture wants a look and none is refused.
constexpr int status_look = 6;
// Expected when tileput would refuse one of the checked pictures.
constexpr int status_refused = 10;

// --- The files a run leaves ------------------------------------------------------------

// A file's bytes and when it was last written; nothing for what is not a file.
struct file_state {
    // No value marks a directory or other non-file, which keeps it distinct from an empty file,
    // whose value is an empty vector.
    std::optional<bytes> contents;
    // Stays at the clock's epoch for what is not a file, so two directories of one name compare
    // equal.
    fs::file_time_type written;

    bool operator==(const file_state&) const = default;
};

// Every name in a directory, with the state of the files.
using directory_state = std::map<std::string, file_state>;

// Looks at the top level alone and keys the map by file name. Two of these snapshots, taken before
// and after a run, are what same_state and run_tilecheck compare.
directory_state state_of(const fs::path& directory) {
    directory_state state;
    for (const auto& entry : fs::directory_iterator(directory)) {
        file_state file;
        if (entry.is_regular_file()) {
            file = {read_file(entry.path()), fs::last_write_time(entry.path())};
        }
        state.emplace(entry.path().filename().string(), std::move(file));
    }
    return state;
}

// Names the first difference rather than printing megabytes.
testing::AssertionResult same_state(const directory_state& before, const directory_state& after) {
    // This pass finds names that are gone and files that differ; the pass below it finds names
    // that are new. Both are needed, since neither map need contain the other's names.
    for (const auto& [name, file] : before) {
        const auto now = after.find(name);
        if (now == after.end()) {
            return testing::AssertionFailure() << name << " is gone";
        }
        // Contents come before the time, so a file with other bytes is reported as changed rather
        // than as written again.
        if (now->second.contents != file.contents) {
            return testing::AssertionFailure() << name << " has changed";
        }
        // Catches a program that writes the same bytes back: the contents agree, but the time has
        // moved.
        if (now->second.written != file.written) {
            return testing::AssertionFailure() << name << " was written again";
        }
    }
    for (const auto& [name, file] : after) {
        // Names present in both snapshots were compared above, so being absent before is the one
        // thing left to look for.
        if (!before.contains(name)) {
            return testing::AssertionFailure() << name << " was written";
        }
    }
    return testing::AssertionSuccess();
}

// The digits at the start of `name`, and what follows them.
std::pair<std::string_view, std::string_view> number_and_rest(std::string_view name) {
    // "5.ORIG.PCX" splits into "5" and ".ORIG.PCX", "GAME.NES" into "" and the whole name. A name
    // of digits alone gives npos, which is turned into the full length so that the rest is empty.
    // Both parts are views into `name`, so the text behind it must outlive them.
    const auto digits = name.find_first_not_of("0123456789");
    const auto split = digits == std::string_view::npos ? name.size() : digits;
    return {name.substr(0, split), name.substr(split)};
}

bool is_picture_extension(std::string_view extension) {
    return extension == ".PCX" || extension == ".PNG";
}

// "5.PCX", "5.PNG"
bool is_picture_name(std::string_view name) {
    const auto [number, rest] = number_and_rest(name);
    return !number.empty() && is_picture_extension(rest);
}

// "5.ORIG.PCX", "5.ORIG2.PCX", ...; "5.ORIG.PNG", ...
bool is_kept_original(std::string_view name) {
    const auto [number, rest] = number_and_rest(name);
    constexpr std::string_view mark = ".ORIG";
    if (number.empty() || !rest.starts_with(mark)) {
        return false;
    }
    const auto [count, end] = number_and_rest(rest.substr(mark.size()));
    return is_picture_extension(end) && !count.starts_with("0") && count != "1";
}

// The option may stand anywhere among the arguments but must be spelled exactly so. A run with
// "--FIX" or "--fx" is therefore held to the strict rule that nothing in the directory changes.
bool asks_to_fix(const std::vector<std::string>& arguments) {
    return std::ranges::find(arguments, "--fix") != arguments.end();
}

// Runs tilecheck in `directory`. Without --fix it must leave every name and every byte
// there as it was; with --fix it may only replace pictures ("5.PCX", "5.PNG") and add kept
// originals ("5.ORIG.PCX", "5.ORIG2.PCX", "5.ORIG.PNG"), so the ROM image is never touched.
program_result run_tilecheck(const fs::path& directory, const std::vector<std::string>& arguments,
                             const run_options& options = {}) {
    const directory_state before = state_of(directory);
    program_result result = run_program(tilecheck_program(), arguments, directory, options);
    const directory_state after = state_of(directory);
    EXPECT_EQ(result.err, "");
    if (!asks_to_fix(arguments)) {
        EXPECT_TRUE(same_state(before, after));
        return result;
    }
    for (const auto& [name, file] : before) {
        if (!is_picture_name(name)) {
            EXPECT_TRUE(after.contains(name) && after.at(name) == file)
                << name << " changed in a run with --fix";
        }
    }
    for (const auto& [name, file] : after) {
        EXPECT_TRUE(before.contains(name) || is_kept_original(name))
            << name << " written by a run with --fix";
    }
    return result;
}

// --- The pictures ----------------------------------------------------------------------

using colour = rgb;

// The colours tileput gives to values 1 and 2. The tests swap them in a palette to make a
// renumbered picture.
constexpr colour blue = tile_colours[1];
constexpr colour green = tile_colours[2];

// Works on its own copy of the palette, so calls can be nested to change several entries. An entry
// is three bytes: that of value 200 begins at byte 600, and the palette has to reach that far.
bytes with_entry(bytes palette, std::size_t value, colour shown) {
    std::ranges::copy(shown, palette.begin() + static_cast<std::ptrdiff_t>(3 * value));
    return palette;
}

void draw(bytes& picture, std::size_t x, std::size_t y, std::uint8_t value) {
    // Pixels are stored row by row: 8,7 in a picture 320 wide is index 7 * 320 + 8 = 2248. at()
    // throws beyond the last pixel, but an x of 320 or more would land in a later row.
    picture.at(y * width + x) = value;
}

void fill_tile(bytes& picture, std::size_t tile, std::uint8_t value) {
    // The column comes from the remainder and the row from the whole quotient, both taken before
    // the multiplication. With 32 tiles in a row, tile $1FF (511) is column 31 of row 15, so its
    // pixels run from 248,120 to 255,127.
    const std::size_t left = tile % tiles_per_row * tile_side;
    const std::size_t top = tile / tiles_per_row * tile_side;
    for (std::size_t y = top; y < top + tile_side; ++y) {
        for (std::size_t x = left; x < left + tile_side; ++x) {
            draw(picture, x, y, value);
        }
    }
}

// The character page of the test image as a picture: tiles $001 to $003 filled with the
// values 1 to 3, a cyan diagonal in tile $010, the last tile green, black elsewhere.
bytes drawn_picture() {
    bytes picture(pixel_count, 0);
    fill_tile(picture, 0x001, 1);
    fill_tile(picture, 0x002, 2);
    fill_tile(picture, 0x003, 3);
    for (std::size_t i = 0; i < tile_side; ++i) {
        // Tile $010 is the 17th of the first row, so its left edge is 16 * 8 = 128 and the
        // diagonal goes from 128,0 to 135,7. The plain multiplication holds because the tile lies
        // in row 0.
        draw(picture, 0x010 * tile_side + i, i, 3);
    }
    fill_tile(picture, 0x1FF, 2);
    return picture;
}

// The edit the user means: values 1 and 3 in the four tiles that meet at 8,8, and a blue
// pixel in the last tile. Tiles $000, $001, $020, $021 and $1FF change.
bytes edited_picture() {
    bytes picture = drawn_picture();
    // The pixels around the corner at 8,8 fall into four tiles: 7,7 is the last pixel of $000, 8,7
    // is in $001, 7,8 in $020 and 8,8 in $021. Three of those tiles were black and $001 was filled
    // with value 1, so each of the four values drawn here differs from what it replaces.
    draw(picture, 7, 7, 1);
    draw(picture, 8, 7, 3);
    draw(picture, 7, 8, 3);
    draw(picture, 8, 8, 1);
    // The last pixel of the tile sheet. Its tile was filled with 2, so a 1 there changes tile
    // $1FF, and a sheet read one row or column short would miss it.
    draw(picture, 255, 127, 1);
    return picture;
}
// Neighbouring tile numbers are joined into ranges and single ones stand alone. This text must
// follow edited_picture(): another tile touched there changes the count and the list.
constexpr std::string_view edited_tiles = "5 tiles changed: $000-$001, $020-$021, $1FF";

// Five pixels drawn outside the tile sheet, the first at 256,40.
bytes drawn_outside() {
    bytes picture = drawn_picture();
    for (std::size_t x = 256; x < 260; ++x) {
        draw(picture, x, 40, 3);
    }
    draw(picture, 10, 150, 2);
    return picture;
}

// Two pixels of value 200 in tile $040, at 5,20 and 6,20.
bytes with_two_of_value_200() {
    bytes picture = drawn_picture();
    draw(picture, 5, 20, 200);
    draw(picture, 6, 20, 200);
    return picture;
}

bytes swapped_values(bytes picture, std::uint8_t one, std::uint8_t other) {
    for (std::uint8_t& value : picture) {
        // Both tests look at the old value within one expression, so a pixel turned from `one`
        // into `other` is not turned back. Values other than these two pass through unchanged.
        value = value == one ? other : value == other ? one : value;
    }
    return picture;
}

// --- PCX files, written plainly --------------------------------------------------------

// The header of a file of that layout, with the CGA colours in its palette.
bytes pcx_header(const file_layout& layout) {
    return header(layout, cga_palette(header_palette_bytes));
}

// A file of 8 bits per pixel in one plane, of any size, with `palette` at its end.
bytes indexed_file(const bytes& values, const bytes& palette, std::size_t picture_width = width,
                   std::size_t picture_height = height) {
    // xmax and ymax are the last column and row, hence the 1 taken off: a picture of 160 x 100
    // gets 159 and 99. `values` must hold at least picture_width * picture_height bytes.
    bytes file = pcx_header({.bytes_per_line = static_cast<unsigned>(picture_width),
                             .xmax = static_cast<unsigned>(picture_width - 1),
                             .ymax = static_cast<unsigned>(picture_height - 1)});
    for (std::size_t y = 0; y < picture_height; ++y) {
        // Rows are coded one at a time, so no run reaches from one scan line into the next.
        file =
            joined(file, run_length(std::span(values).subspan(y * picture_width, picture_width)));
    }
    // The marker byte goes straight before the palette; the two together are the trailer that one
    // of the tests cuts off again.
    file.push_back(palette_marker);
    return joined(file, palette);
}

// The same stored byte for byte, without run-length codes (encoding 0).
bytes stored_file(const bytes& values, const bytes& palette) {
    // The values go in as they are, so a value of 0xC0 or more stays a single byte that looks like
    // a run code to a reader that ignores the encoding.
    bytes file = pcx_header({.encoding = 0});
    file = joined(file, values);
    file.push_back(palette_marker);
    return joined(file, palette);
}

// RGB colour, 8 bits per pixel in 3 planes: each scan line a red, a green and a blue row,
// each value in its colour of `shown`.
bytes rgb_file(const bytes& values, const value_colours& shown = tile_colours) {
    bytes file = pcx_header({.planes = 3});
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t plane = 0; plane < 3; ++plane) {
            bytes row(width);
            for (std::size_t x = 0; x < width; ++x) {
                row[x] = shown.at(values[y * width + x]).at(plane);
            }
            file = joined(file, run_length(row));
        }
    }
    return file;
}

// 16 colours, 4 bits per pixel in one plane, the colours in the header, values 0 to 3 in
// their colours of `shown`.
bytes sixteen_colour_file(const bytes& values, const value_colours& shown = tile_colours) {
    bytes file = header({.bits = 4}, with_value_colours(cga_palette(header_palette_bytes), shown));
    for (std::size_t y = 0; y < height; ++y) {
        bytes row(width / 2);
        for (std::size_t x = 0; x < width; x += 2) {
            const std::size_t at = y * width + x;
            row[x / 2] = static_cast<std::uint8_t>(values[at] << 4U | values[at + 1]);
        }
        file = joined(file, run_length(row));
    }
    return file;
}

// What ImageMagick makes of the edited picture: values 1 and 2 swapped, and the palette
// entries with them, so that every pixel shows its colour still.
bytes renumbered_file() {
    // The palette has to change together with the pixels. A pixel of value 1 is stored as 2, and
    // entry 2 now holds blue, so it looks as before; tileput goes by the value and would make it
    // green.
    const bytes palette = with_entry(with_entry(cga_palette(), 1, green), 2, blue);
    return indexed_file(swapped_values(edited_picture(), 1, 2), palette);
}

// What tilecheck reports on the renumbered picture; with what --fix would make of it,
// unless --fix has just failed to mend it.
std::string renumbered_report(bool offers_fix = true) {
    std::string report =
        "5.PCX: look at it before tileput packs it\n"
        "  value 1 shows green; tileput packs it as 1 (blue)\n"
        "  value 2 shows blue; tileput packs it as 2 (green)\n"
        "  5 tiles would look otherwise in the game than in the picture, the first tile $000 "
        "at 7,7\n"
        "  as tileput packs it, 6 tiles changed: $000-$002, $020-$021, $1FF\n";
    if (offers_fix) {
        report +=
            "  --fix can mend it: every tile-sheet pixel shows one of the four tile colours\n"
            "  after --fix, " +
            std::string(edited_tiles) + "\n";
    }
    return report;
}

// --- ROM images ------------------------------------------------------------------------

// Two PRG banks of noise, as code looks, and the drawn character page: five pages.
bytes test_rom() {
    // Two PRG banks of 16384 bytes fill pages 1 to 4 of 8192 bytes, which makes the single CHR
    // bank page 5. The name 5.PCX and the page map in the expected reports depend on this.
    return with_page(complete_rom(2, 1), 5, packed_page(drawn_picture()));
}

// The image as the user means it to be after the edit.
bytes intended_rom() {
    // Made straight from the edited pixels without a picture file in between, so it can serve as
    // the measure for what tilecheck and tileput make of such files.
    return with_page(test_rom(), 5, packed_page(edited_picture()));
}

// A directory with the test image as GAME.NES and the pictures tilegrab makes of it, with
// `options` (such as --colors) when given.
struct game_directory {
    const scratch_directory dir;
    const bytes rom = test_rom();

    explicit game_directory(const std::vector<std::string>& options = {}) {
        write_file(dir / "GAME.NES", rom);
        if (options.empty()) {
            grab_pictures(dir.path(), rom);
            return;
        }
        std::vector<std::string> arguments{"GAME.NES"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const program_result grabbed = run_program(tilegrab_program(), arguments, dir.path());
        EXPECT_EQ(grabbed.status, 0) << grabbed.out;
    }
};

// --- What tilecheck prints -------------------------------------------------------------

std::string through_reading(std::uint64_t size) {
    // Worded like tileput_through_reading() apart from the banner. The test that runs both
    // programs on the same failures holds the two to each other.
    return std::string(banner) + "Allocating " + std::to_string(size) +
           " bytes of memory...Ok\n"
           "Allocating memory for pcx buffer...Ok\n"
           "Dumping file to memory...Ok\n";
}

// Up to the info line, with tileput's words, for `count` pictures of `image`.
std::string through_info_line(const bytes& image, std::size_t count) {
    // Bytes 4 and 5 of the header are the PRG and CHR counts: 2 and 1 give 32768 and 8192 bytes.
    // Unlike tileput's output there is no backup line after the validation, as the ROM image is
    // not written. `count` is the number of pictures checked, which can be smaller than the number
    // of pages.
    return through_reading(image.size()) +
           "Validating...Ok\nCODE: " + std::to_string(image[4] * prg_unit) +
           " bytes, CHR: " + std::to_string(image[5] * chr_unit) +
           " bytes PCX: " + std::to_string(count) + " file(s)\n";
}

constexpr std::string_view five_page_map =
    "Pictures 1.PCX to 4.PCX: program data (PRG)\n"
    "Picture 5.PCX: character data (CHR)\n";

// How tilecheck --png says a PNG picture was read.
constexpr std::string_view by_values = tilecheck_words::read_by_values;
constexpr std::string_view by_colour = tilecheck_words::read_by_colour;

// With `png`, the PNG pictures as tilegrab --png writes them, each read by values.
std::string as_drawn(std::size_t first, std::size_t last, bool png = false) {
    std::string lines;
    for (std::size_t n = first; n <= last; ++n) {
        lines +=
            std::to_string(n) + (png ? ".PNG" : ".PCX") + ": packs as drawn, no tile changed\n";
        lines += png ? by_values : "";
    }
    return lines;
}

// The report on the test image when picture n reads `lines` and every other of the five
// packs as drawn; with `png`, of the PNG pictures.
std::string report_with(std::size_t n, const std::string& lines, const std::string& summary,
                        bool png = false) {
    std::string head = through_info_line(test_rom(), 5) + std::string(five_page_map);
    head = png ? as_png_words(head) : head;
    return head + as_drawn(1, n - 1, png) + lines + as_drawn(n + 1, 5, png) + summary;
}

// --- The ROM image ---------------------------------------------------------------------

// The usage text alone, or under the line that says which argument is wrong.
TEST(tilecheck_rom, usage_for_no_argument_or_an_unknown_option) {
    const struct {
        std::vector<std::string> arguments;
        std::string said;  // before the usage text
    } cases[] = {
        {{}, ""},
        {{"GAME.NES", "-fix"}, ""},
        {{"GAME.NES", "--fx"}, "Unknown option: --fx\n"},
        {{"GAME.NES", "5", "--fx"}, "Unknown option: --fx\n"},
        {{"GAME.NES", "--fix", "--"}, "Unknown option: --\n"},
        {{"GAME.NES", "--FIX"}, "Unknown option: --FIX\n"},
        {{"GAME.NES", "--any-layout"}, "Unknown option: --any-layout\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.arguments.size()) + " argument(s)" +
                     (c.arguments.empty() ? "" : ", the last " + c.arguments.back()));
        const game_directory game;
        const auto result = run_tilecheck(game.dir.path(), c.arguments);
        EXPECT_EQ(result.out, std::string(banner) + c.said + std::string(usage));
        EXPECT_EQ(result.status, 1);
    }
}

// --help alone is the usage text, status 0; beside other arguments, or with the layout's
// usage errors, the usage text under the line that says what is wrong, status 1.
TEST(tilecheck_rom, help_and_the_layout_options_usage_errors) {
    const struct {
        std::vector<std::string> arguments;
        std::string said;
        int status;
    } cases[] = {
        {{"--help"}, "", 0},
        {{"GAME.NES", "--help"}, "--help goes alone, with no other argument\n", 1},
        {{"GAME.NES", "--layout"}, "--layout needs a layout's name\n", 1},
        {{"GAME.NES", "5", "--layout", "8X16"}, "Unknown layout: 8X16\n", 1},
        {{"GAME.NES", "--layout=rows", "--fix", "--layout=tables"}, "--layout is given twice\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const game_directory game;
        const auto result = run_tilecheck(game.dir.path(), c.arguments);
        EXPECT_EQ(result.out, std::string(banner) + c.said + std::string(usage));
        EXPECT_EQ(result.status, c.status);
    }
}

// What tilecheck prints after its banner is what tileput prints after its own, and the
// status is the same.
TEST(tilecheck_rom, failures_read_as_tileput_prints_them) {
    const bytes complete = complete_rom(2, 1);
    const std::string not_nes = "This is not a valid .NES file";
    // Matched byte for byte against both programs, spelling included.
    const std::string bad_prg = "This ROM might be damaged, PRG is zero or to big!";
    const std::string bad_size = "The header of this ROM has been damaged or edited!";
    // One row for each way a run can end before a picture is looked at. The status is 1 when the
    // file cannot be opened, 4 when the image is not accepted and 5 when the count asks for more
    // pages than there are.
    const struct {
        const char* name;
        std::optional<bytes> image;  // none: no file GAME.NES
        std::string count;           // "" for none
        std::string ending;          // after the read of the image
        int status;
        bool directory = false;  // GAME.NES is a directory
    } cases[] = {
        {"no such file", std::nullopt, "", "", 1},
        {"no such file, a count", std::nullopt, "3", "", 1},
        {"a directory of the name", std::nullopt, "", "", 1, true},
        {"not an iNES image", with_byte(complete, 3, 0), "", "Validating...Failed!\n" + not_nes, 4},
        {"empty file", bytes{}, "1", "Validating...Failed!\n" + not_nes, 4},
        {"PRG count 0", with_byte(complete, 4, 0), "", "Validating...Failed!\n" + bad_prg, 4},
        {"PRG count 33", with_byte(complete, 4, 33), "1", "Validating...Failed!\n" + bad_prg, 4},
        {"shorter than the announced data", make_rom(2, 1, 2 * prg_unit + chr_unit - 17), "",
         "Validating...Failed!\n" + bad_size, 4},
        {"a count above the pages", complete, "6",
         "Validating...Failed!\nOnly 5 PCX file(s) will fit in this ROM.", 5},
        {"a count far above the pages", complete, "99999999999",
         "Validating...Failed!\nOnly 5 PCX file(s) will fit in this ROM.", 5},
    };
    for (const auto& c : cases) {
        // Each failure is expected to read the same with --fix, and the ROM image must stay as it
        // was in both runs.
        for (const bool fix : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fix ? ", --fix" : ""));
            const scratch_directory dir;
            // The pictures come from an intact image instead of the case's own, because
            // grab_pictures throws when tilegrab fails. With them in place a missing picture
            // cannot be what ends the run.
            grab_pictures(dir.path(), complete_rom(2, 1, 2));
            if (c.image) {
                write_file(dir / "GAME.NES", *c.image);
            }
            if (c.directory) {
                fs::create_directory(dir / "GAME.NES");
            }
            std::vector<std::string> arguments{"GAME.NES"};
            if (!c.count.empty()) {
                arguments.push_back(c.count);
            }
            if (fix) {
                arguments.emplace_back("--fix");
            }
            // An image that can be opened is read before it is judged, so the reading lines stand
            // before the ending. A missing file and a directory of that name both stop at the
            // open, with nothing but the banner before the message.
            const std::string expected =
                c.image ? through_reading(c.image->size()) + c.ending
                        : std::string(banner) + "Sorry, cannot open file : GAME.NES";
            const auto result = run_tilecheck(dir.path(), arguments);
            EXPECT_EQ(result.out, expected);
            EXPECT_EQ(result.status, c.status);

            // Runs second, in the same directory: tilecheck has just been shown to leave the ROM
            // image alone, so both programs meet the same one. Where the case has no count,
            // tileput is given 1.
            const auto tileput = run_program(
                tileput_program(), {"GAME.NES", c.count.empty() ? "1" : c.count}, dir.path());
            // Must hold before the next line, which cuts a fixed number of characters off
            // tileput's output and would otherwise compare from the wrong place.
            ASSERT_TRUE(tileput.out.starts_with(tileput_banner));
            EXPECT_EQ(result.out.substr(banner.size()), tileput.out.substr(tileput_banner.size()));
            EXPECT_EQ(result.status, tileput.status);
        }
    }
}

// --- The verdicts ----------------------------------------------------------------------

struct verdict_case {
    const char* name;
    // Called after the pictures have been made, so it has to change only what the case is about;
    // what it leaves alone packs as drawn.
    std::function<void(const fs::path&)> prepare;  // in a game_directory
    std::size_t picture;                           // the one that reads `lines`
    std::string lines;
    // The line end is left off because check_verdicts() continues the line with ", 0 mended by
    // --fix" in the second run.
    std::string summary;  // without its line end
    int status;
    // Marks a case whose report and files would change under --fix, so check_verdicts() stops
    // after the plain run. Left out, it is false and the case has to stay the same with --fix too.
    bool mendable = false;  // --fix mends it; the tests of --fix run it
};

// Runs each case, then once more with --fix, which must change nothing in any that it
// cannot mend; the pictures grabbed and checked with `options`.
void check_verdicts(std::span<const verdict_case> cases,
                    const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{"GAME.NES"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<std::string> fixing_arguments = arguments;
    fixing_arguments.emplace_back("--fix");
    const bool png = std::ranges::find(options, "--png") != options.end();
    for (const verdict_case& c : cases) {
        SCOPED_TRACE(c.name);
        const game_directory game(options);
        c.prepare(game.dir.path());
        const auto result = run_tilecheck(game.dir.path(), arguments);
        EXPECT_EQ(result.out, report_with(c.picture, c.lines, c.summary + "\n", png));
        EXPECT_EQ(result.status, c.status);
        if (c.mendable) {
            continue;
        }
        const directory_state before = state_of(game.dir.path());
        const auto fixing = run_tilecheck(game.dir.path(), fixing_arguments);
        EXPECT_EQ(fixing.out,
                  report_with(c.picture, c.lines, c.summary + ", 0 mended by --fix\n", png));
        EXPECT_EQ(fixing.status, c.status);
        EXPECT_TRUE(same_state(before, state_of(game.dir.path())));
    }
}

// A named pipe (FIFO) that nobody writes to: opened for reading the usual way, it waits for
// ever.
void make_pipe_at(const fs::path& path) {
    if (mkfifo(path.c_str(), 0644) != 0) {
        throw std::runtime_error("mkfifo " + path.string());
    }
}

// The drawn cases go to picture 5, the character page, whose tiles are known. Pages 1 to 4 are
// noise.
void write_picture(const fs::path& dir, const bytes& file) {
    write_file(dir / "5.PCX", file);
}

TEST(tilecheck_report, pictures_that_pack_as_drawn) {
    const verdict_case cases[] = {
        {"as tilegrab wrote them", [](const fs::path&) {}, 5,
         "5.PCX: packs as drawn, no tile changed\n",
         "5 picture(s): 5 unchanged, 0 edited, 0 to look at, 0 refused by tileput", 0},
        {"written again with other codes",
         [](const fs::path& dir) {
             write_picture(dir, indexed_file(drawn_picture(), cga_palette()));
         },
         5, "5.PCX: packs as drawn, no tile changed\n",
         "5 picture(s): 5 unchanged, 0 edited, 0 to look at, 0 refused by tileput", 0},
        {"values 1 and 3 drawn across tile borders",
         [](const fs::path& dir) {
             write_picture(dir, indexed_file(edited_picture(), cga_palette()));
         },
         5, "5.PCX: packs as drawn, " + std::string(edited_tiles) + "\n",
         "5 picture(s): 4 unchanged, 1 edited, 0 to look at, 0 refused by tileput", 0},
        {"without a palette at its end",
         [](const fs::path& dir) {
             const bytes file = indexed_file(drawn_picture(), cga_palette());
             write_picture(dir, cut(file, file.size() - pcx_trailer_bytes));
         },
         5,
         "5.PCX: packs as drawn, no tile changed\n"
         "  note: it has no palette at its end, so its colours could not be checked; the "
         "values count as they are\n",
         "5 picture(s): 5 unchanged, 0 edited, 0 to look at, 0 refused by tileput", 0},
        // A run code to tileput below the tile sheet: the values it shifts are all dropped.
        {"stored, read otherwise outside the tile sheet only",
         [](const fs::path& dir) {
             bytes picture = drawn_picture();
             draw(picture, 300, 150, 0xC5);
             write_picture(dir, stored_file(picture, cga_palette()));
         },
         5,
         "5.PCX: packs as drawn, no tile changed\n"
         "  note: saved without run-length codes (encoding 0): tileput reads other values "
         "from 300,150 on, outside the tile sheet only\n",
         "5 picture(s): 5 unchanged, 0 edited, 0 to look at, 0 refused by tileput", 0},
    };
    check_verdicts(cases);
}

TEST(tilecheck_report, pictures_to_look_at) {
    bytes antialiased = drawn_picture();
    const bytes soft_palette =
        with_entry(with_entry(cga_palette(), 200, {0x40, 0x40, 0x8F}), 201, {0x60, 0x60, 0xC0});
    for (std::size_t x = 4; x < 12; ++x) {
        draw(antialiased, x, 19, 200);
        draw(antialiased, x, 20, 1);
        draw(antialiased, x, 21, 201);
    }
    const bytes outside = drawn_outside();
    const bytes unknown_colours = with_two_of_value_200();
    const bytes with_palette = indexed_file(unknown_colours, cga_palette());
    const bytes without_palette = cut(with_palette, with_palette.size() - pcx_trailer_bytes);
    const std::string soft_tiles =
        "    page 5 tile $040: 8 pixels, the first at 4,19, value 200 (#40408F)\n"
        "    page 5 tile $041: 8 pixels, the first at 8,19, value 200 (#40408F)\n";

    const verdict_case cases[] = {
        {"renumbered, values 1 and 2 swapped with their palette entries",
         [](const fs::path& dir) { write_picture(dir, renumbered_file()); }, 5, renumbered_report(),
         "5 picture(s): 4 unchanged, 0 edited, 1 to look at, 0 refused by tileput", status_look,
         true},
        {"an antialiased line of values 4 to 255 in none of the tile colours",
         [&](const fs::path& dir) { write_picture(dir, indexed_file(antialiased, soft_palette)); },
         5,
         "5.PCX: look at it before tileput packs it\n"
         "  16 tile-sheet pixels in 2 tiles have values 4 to 255, which tileput packs as 0 "
         "(black):\n" +
             soft_tiles +
             "  as tileput packs it, 2 tiles changed: $040-$041\n"
             "  --fix cannot mend it: those pixels show none of the four tile colours\n",
         "5 picture(s): 4 unchanged, 0 edited, 1 to look at, 0 refused by tileput", status_look},
        {"values 4 to 255 without a palette at the end",
         [&](const fs::path& dir) { write_picture(dir, without_palette); }, 5,
         "5.PCX: look at it before tileput packs it\n"
         "  2 tile-sheet pixels in 1 tile have values 4 to 255, which tileput packs as 0 "
         "(black):\n"
         "    page 5 tile $040: 2 pixels, the first at 5,20, value 200\n"
         "  as tileput packs it, no tile changed\n"
         "  --fix cannot mend it: it has no palette at its end, so its colours are not known\n",
         "5 picture(s): 4 unchanged, 0 edited, 1 to look at, 0 refused by tileput", status_look},
        {"pixels drawn outside the tile sheet",
         [&](const fs::path& dir) { write_picture(dir, indexed_file(outside, cga_palette())); }, 5,
         "5.PCX: look at it before tileput packs it\n"
         "  5 pixels drawn outside the tile sheet, the first at 256,40; tileput drops them\n"
         "  as tileput packs it, no tile changed\n",
         "5 picture(s): 4 unchanged, 0 edited, 1 to look at, 0 refused by tileput", status_look},
        {"the edit saved under another name, newer",
         [](const fs::path& dir) {
             write_file(dir / "5.PCX.pcx", indexed_file(edited_picture(), cga_palette()));
             fs::last_write_time(dir / "5.PCX",
                                 fs::last_write_time(dir / "5.PCX.pcx") - std::chrono::hours(1));
         },
         5,
         "5.PCX: look at it before tileput packs it\n"
         "  as tileput packs it, no tile changed\n"
         "  5.PCX.pcx is newer than 5.PCX and may hold the edit: tileput reads only 5.PCX\n",
         "5 picture(s): 4 unchanged, 0 edited, 1 to look at, 0 refused by tileput", status_look},
        {"an older copy under another name is no edit",
         [](const fs::path& dir) {
             write_file(dir / "5.PCX.pcx", indexed_file(edited_picture(), cga_palette()));
             fs::last_write_time(dir / "5.PCX.pcx",
                                 fs::last_write_time(dir / "5.PCX") - std::chrono::hours(1));
         },
         5, "5.PCX: packs as drawn, no tile changed\n",
         "5 picture(s): 5 unchanged, 0 edited, 0 to look at, 0 refused by tileput", 0},
    };
    check_verdicts(cases);
}

TEST(tilecheck_report, pictures_tileput_refuses) {
    const bytes cut_short = cut(indexed_file(drawn_picture(), cga_palette()), 1000);
    const verdict_case cases[] = {
        {"RGB colour, 8 bits in 3 planes",
         [](const fs::path& dir) { write_picture(dir, rgb_file(edited_picture())); }, 5,
         "5.PCX: tileput refuses it: Only 256 color PCX files supported!\n"
         "  saved in RGB colour (8 bits per pixel in 3 planes); tileput reads 256-colour "
         "pictures, 8 bits per pixel in 1 plane\n"
         "  --fix can mend it: every tile-sheet pixel shows one of the four tile colours\n"
         "  after --fix, " +
             std::string(edited_tiles) + "\n",
         "5 picture(s): 4 unchanged, 0 edited, 0 to look at, 1 refused by tileput", status_refused,
         true},
        {"16 colours, 4 bits in one plane with the header's palette",
         [](const fs::path& dir) { write_picture(dir, sixteen_colour_file(edited_picture())); }, 5,
         "5.PCX: tileput refuses it: Only 8bits/pixel PCX files supported!\n"
         "  saved with 16 colours or fewer (4 bits per pixel in 1 plane); tileput reads "
         "256-colour pictures, 8 bits per pixel in 1 plane\n"
         "  --fix can mend it: every tile-sheet pixel shows one of the four tile colours\n"
         "  after --fix, " +
             std::string(edited_tiles) + "\n",
         "5 picture(s): 4 unchanged, 0 edited, 0 to look at, 1 refused by tileput", status_refused,
         true},
        {"missing", [](const fs::path& dir) { fs::remove(dir / "3.PCX"); }, 3,
         "3.PCX: tileput refuses it: Couldn't find file: 3.PCX\n",
         "5 picture(s): 4 unchanged, 0 edited, 0 to look at, 1 refused by tileput", status_refused},
        {"missing, the edit saved under another name",
         [](const fs::path& dir) { fs::rename(dir / "5.PCX", dir / "5.PCX.pcx"); }, 5,
         "5.PCX: tileput refuses it: Couldn't find file: 5.PCX\n"
         "  5.PCX.pcx may hold this picture: tileput reads only 5.PCX\n",
         "5 picture(s): 4 unchanged, 0 edited, 0 to look at, 1 refused by tileput", status_refused},
        {"another size",
         [](const fs::path& dir) {
             write_picture(dir,
                           indexed_file(bytes(std::size_t{160} * 100, 1), cga_palette(), 160, 100));
         },
         5,
         "5.PCX: tileput refuses it: Only 320*200 PCX files supported!\n"
         "  saved at 160 x 100 pixels; tileput reads pictures of 320 x 200\n"
         "  --fix cannot mend it: it is not 320 x 200 pixels\n",
         "5 picture(s): 4 unchanged, 0 edited, 0 to look at, 1 refused by tileput", status_refused},
        {"cut short", [&](const fs::path& dir) { write_picture(dir, cut_short); }, 5,
         "5.PCX: tileput refuses it: PCX file is damaged, it ends too early!\n"
         "  cut short: the file ends before its last row\n"
         "  --fix cannot mend it: the file ends before its last row\n",
         "5 picture(s): 4 unchanged, 0 edited, 0 to look at, 1 refused by tileput", status_refused},
        // A paint program that kept its own format: the PNG signature's "G" (71) stands
        // where the bits per pixel are.
        {"a PNG picture under the picture's name",
         [](const fs::path& dir) {
             bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
             std::fill_n(std::back_inserter(png), 392, std::uint8_t{0x4A});
             write_picture(dir, png);
         },
         5,
         "5.PCX: tileput refuses it: Only 8bits/pixel PCX files supported!\n"
         "  not a PCX picture as paint programs save one; perhaps another format saved under "
         "a .PCX name\n"
         "  --fix cannot mend it: it is no kind of PCX picture that --fix can read\n",
         "5 picture(s): 4 unchanged, 0 edited, 0 to look at, 1 refused by tileput", status_refused},
        // Its header read on its own: the file is not read whole.
        {"16 colours in a file too large to be a picture",
         [](const fs::path& dir) {
             write_picture(dir, sixteen_colour_file(drawn_picture()));
             fs::resize_file(dir / "5.PCX", std::uintmax_t{65} * 1024 * 1024);
         },
         5,
         "5.PCX: tileput refuses it: Only 8bits/pixel PCX files supported!\n"
         "  saved with 16 colours or fewer (4 bits per pixel in 1 plane); tileput reads "
         "256-colour pictures, 8 bits per pixel in 1 plane\n"
         "  --fix cannot mend it: the file is too large to be a picture\n",
         "5 picture(s): 4 unchanged, 0 edited, 0 to look at, 1 refused by tileput", status_refused},
        // Runs of no pixels past the start of the file that is read: tileput reads no
        // further.
        {"codes past the start of a file too large to be read whole",
         [](const fs::path& dir) {
             constexpr std::size_t read_start = pcx_header_bytes + std::size_t{200} * 65535 * 2;
             bytes file = cut(indexed_file(drawn_picture(), cga_palette()), pcx_header_bytes);
             file.resize(read_start);
             for (std::size_t at = pcx_header_bytes; at < read_start; at += 2) {
                 file[at] = run_flag;
             }
             write_picture(dir, file);
             fs::resize_file(dir / "5.PCX", std::uintmax_t{65} * 1024 * 1024);
         },
         5,
         "5.PCX: tileput refuses it: PCX file is too large, its image goes on past 26214128 "
         "bytes!\n"
         "  its codes go on past the start of the file that is read, with runs of no pixels, "
         "which no paint program writes\n"
         "  --fix cannot mend it: the file is too large to be a picture\n",
         "5 picture(s): 4 unchanged, 0 edited, 0 to look at, 1 refused by tileput", status_refused},
        {"a window from right to left",
         [](const fs::path& dir) {
             const bytes file = indexed_file(drawn_picture(), cga_palette());
             write_picture(dir, with_word(with_word(file, xmin_at, 319), xmax_at, 0));
         },
         5,
         "5.PCX: tileput refuses it: Only 320*200 PCX files supported!\n"
         "  its header gives no size: the window's end comes before its start; tileput reads "
         "pictures of 320 x 200\n"
         "  --fix cannot mend it: it is not 320 x 200 pixels\n",
         "5 picture(s): 4 unchanged, 0 edited, 0 to look at, 1 refused by tileput", status_refused},
        {"a directory of the name",
         [](const fs::path& dir) {
             fs::remove(dir / "5.PCX");
             fs::create_directory(dir / "5.PCX");
         },
         5,
         "5.PCX: tileput refuses it: Couldn't find file: 5.PCX\n"
         "  5.PCX is a directory, not a picture\n",
         "5 picture(s): 4 unchanged, 0 edited, 0 to look at, 1 refused by tileput", status_refused},
        // Opened without waiting for a writer that never comes.
        {"a pipe of the name",
         [](const fs::path& dir) {
             fs::remove(dir / "5.PCX");
             make_pipe_at(dir / "5.PCX");
         },
         5,
         "5.PCX: tileput refuses it: Couldn't find file: 5.PCX\n"
         "  5.PCX is not a regular file but a pipe, a socket or a device\n",
         "5 picture(s): 4 unchanged, 0 edited, 0 to look at, 1 refused by tileput", status_refused},
    };
    check_verdicts(cases);
}

TEST(tilecheck_report, a_name_that_differs_in_case_only_is_found) {
    {
        const scratch_directory probe;
        // Where names differing in case mean one file, the second write lands in the first file
        // and a single name is left, so the case below could not be set up.
        write_file(probe / "a.pcx", bytes{1});
        write_file(probe / "A.PCX", bytes{2});
        if (files_in(probe.path()).size() != 2) {
            GTEST_SKIP() << "the file system does not tell 5.pcx from 5.PCX";
        }
    }
    const game_directory game;
    write_file(game.dir / "5.pcx", indexed_file(edited_picture(), cga_palette()));
    // Makes 5.PCX an hour older than the edit in 5.pcx, whatever the resolution of the file times.
    fs::last_write_time(game.dir / "5.PCX",
                        fs::last_write_time(game.dir / "5.pcx") - std::chrono::hours(1));
    const auto result = run_tilecheck(game.dir.path(), {"GAME.NES"});
    EXPECT_EQ(result.out,
              report_with(5,
                          "5.PCX: look at it before tileput packs it\n"
                          "  as tileput packs it, no tile changed\n"
                          "  5.pcx is newer than 5.PCX and may hold the edit: tileput reads only "
                          "5.PCX\n",
                          "5 picture(s): 4 unchanged, 0 edited, 1 to look at, 0 refused by "
                          "tileput\n"));
    EXPECT_EQ(result.status, status_look);
}

// --- --fix -----------------------------------------------------------------------------

TEST(tilecheck_fix, mends_a_picture_as_tilegrab_writes_the_intended_one) {
    const bytes rom = test_rom();
    const bytes intended_picture = grabbed_picture(intended_rom(), 5);
    const struct {
        const char* name;
        bytes saved;
        std::string what;
    } cases[] = {
        {"renumbered", renumbered_file(), "renumbered colours"},
        {"RGB colour", rgb_file(edited_picture()),
         "tileput refused it (Only 256 color PCX files supported!)"},
        {"16 colours", sixteen_colour_file(edited_picture()),
         "tileput refused it (Only 8bits/pixel PCX files supported!)"},
    };
    const std::string before_picture_5 =
        through_info_line(rom, 5) + std::string(five_page_map) + as_drawn(1, 4);
    const std::string mended_report = "5.PCX: packs as drawn, " + std::string(edited_tiles) + "\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const game_directory game;
        const auto& dir = game.dir;
        write_file(dir / "5.PCX", c.saved);

        const auto first = run_tilecheck(dir.path(), {"GAME.NES", "--fix"});
        EXPECT_EQ(first.out, before_picture_5 + "5.PCX: mended by --fix: " + c.what +
                                 "; the picture as saved is kept as 5.ORIG.PCX\n" + mended_report +
                                 "5 picture(s): 4 unchanged, 1 edited, 0 to look at, 0 refused "
                                 "by tileput, 1 mended by --fix\n");
        EXPECT_EQ(first.status, 0);
        EXPECT_TRUE(holds(dir / "5.ORIG.PCX", c.saved));
        EXPECT_TRUE(holds(dir / "5.PCX", intended_picture));
        EXPECT_EQ(files_in(dir.path()),
                  names({"GAME.NES", "1.PCX", "2.PCX", "3.PCX", "4.PCX", "5.PCX", "5.ORIG.PCX"}));

        // Nothing left to mend: nothing is written.
        const directory_state mended = state_of(dir.path());
        const auto again = run_tilecheck(dir.path(), {"GAME.NES", "5", "--fix"});
        EXPECT_EQ(again.out, before_picture_5 + mended_report +
                                 "5 picture(s): 4 unchanged, 1 edited, 0 to look at, 0 refused "
                                 "by tileput, 0 mended by --fix\n");
        EXPECT_EQ(again.status, 0);
        EXPECT_TRUE(same_state(mended, state_of(dir.path())));

        // Saved the same way once more, as a run stopped after keeping the original also
        // leaves it: the original kept holds these bytes already and is taken again.
        write_file(dir / "5.PCX", c.saved);
        const auto second = run_tilecheck(dir.path(), {"GAME.NES", "--fix"});
        EXPECT_EQ(second.out, before_picture_5 + "5.PCX: mended by --fix: " + c.what +
                                  "; the picture as saved is kept as 5.ORIG.PCX\n" + mended_report +
                                  "5 picture(s): 4 unchanged, 1 edited, 0 to look at, 0 refused "
                                  "by tileput, 1 mended by --fix\n");
        EXPECT_EQ(second.status, 0);
        EXPECT_TRUE(holds(dir / "5.ORIG.PCX", c.saved));
        EXPECT_FALSE(fs::exists(dir / "5.ORIG2.PCX"));

        // Saved otherwise: the first original stays, the second gets a name of its own.
        const bytes resaved = with_word(c.saved, resolution_at, 300);
        write_file(dir / "5.PCX", resaved);
        const auto third = run_tilecheck(dir.path(), {"GAME.NES", "--fix"});
        EXPECT_EQ(third.out, before_picture_5 + "5.PCX: mended by --fix: " + c.what +
                                 "; the picture as saved is kept as 5.ORIG2.PCX\n" + mended_report +
                                 "5 picture(s): 4 unchanged, 1 edited, 0 to look at, 0 refused "
                                 "by tileput, 1 mended by --fix\n");
        EXPECT_EQ(third.status, 0);
        EXPECT_TRUE(holds(dir / "5.ORIG.PCX", c.saved));
        EXPECT_TRUE(holds(dir / "5.ORIG2.PCX", resaved));
        EXPECT_TRUE(holds(dir / "5.PCX", intended_picture));

        const auto packed = run_program(tileput_program(), {"GAME.NES", "5"}, dir.path());
        EXPECT_EQ(packed.out, tileput_success(rom, 5, "GAME.NES"));
        EXPECT_EQ(packed.status, 0);
        EXPECT_TRUE(holds(dir / "GAME.NES", intended_rom()));
        EXPECT_TRUE(holds(dir / "BACKUP.NES", rom));
    }
}

TEST(tilecheck_fix, mends_only_the_pictures_the_count_reaches) {
    const game_directory game;
    const auto& dir = game.dir;
    // Read before the file is replaced: it is what the mended picture must equal again.
    const bytes grabbed = read_file(dir / "2.PCX");
    // The same pixels saved in RGB colour. Mending restores them exactly, so picture 2 then counts
    // as unchanged, and the summary has three unchanged and one mended.
    write_file(dir / "2.PCX", rgb_file(picture_of(game.rom, 2)));
    // Could be mended, but lies beyond the count of 3, so it must stay as it is and get no kept
    // original.
    write_file(dir / "5.PCX", renumbered_file());
    // The count stands after the option here; the order of the two must not matter.
    const auto result = run_tilecheck(dir.path(), {"GAME.NES", "--fix", "3"});
    EXPECT_EQ(result.out,
              through_info_line(game.rom, 3) + std::string(five_page_map) + as_drawn(1, 1) +
                  "2.PCX: mended by --fix: tileput refused it (Only 256 color PCX files "
                  "supported!); the picture as saved is kept as 2.ORIG.PCX\n" +
                  as_drawn(2, 3) +
                  "3 picture(s): 3 unchanged, 0 edited, 0 to look at, 0 refused by tileput, 1 "
                  "mended by --fix\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(holds(dir / "2.PCX", grabbed));
    EXPECT_TRUE(holds(dir / "5.PCX", renumbered_file()));
    EXPECT_EQ(files_in(dir.path()),
              names({"GAME.NES", "1.PCX", "2.PCX", "3.PCX", "4.PCX", "5.PCX", "2.ORIG.PCX"}));
}

TEST(tilecheck_fix, a_file_it_cannot_write_leaves_the_picture_as_it_was) {
    const bytes saved = renumbered_file();
    const struct {
        const char* name;
        bool read_only;
        std::string not_written;
    } cases[] = {
        // Wine says a file cannot be made on a read-only mount as it says any refusal.
        {"a read-only disk", true,
         under_windows_runner() ? "5.ORIG.PCX: Permission denied"
                                : "5.ORIG.PCX: Read-only file system"},
        {"room for the original alone", false, "5.PCX: No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const scratch_directory dir;
        const small_disk disk(dir / "disk");
        if (!disk.why_not().empty()) {
            GTEST_SKIP() << disk.why_not();
        }
        const fs::path here = dir / "disk";
        const bytes rom = test_rom();
        write_file(here / "GAME.NES", rom);
        grab_pictures(here, rom);
        write_file(here / "5.PCX", saved);
        if (c.read_only) {
            disk.make_read_only();
        } else {
            constexpr std::uint64_t disk_block = 4096;
            disk.leave_free((saved.size() + disk_block - 1) / disk_block * disk_block);
        }
        const auto result = run_tilecheck(here, {"GAME.NES", "--fix"});
        EXPECT_EQ(result.out,
                  report_with(5,
                              "5.PCX: --fix could not write " + c.not_written +
                                  "; 5.PCX is as it was\n" + renumbered_report(false),
                              "5 picture(s): 4 unchanged, 0 edited, 1 to look at, 0 refused by "
                              "tileput, 0 mended by --fix\n"));
        EXPECT_EQ(result.status, 3);
        EXPECT_TRUE(holds(here / "5.PCX", saved));
        EXPECT_TRUE(holds(here / "GAME.NES", rom));
        // The picture is as it was: no copy of it is left behind.
        EXPECT_FALSE(fs::exists(here / "5.ORIG.PCX"));
    }
}

// The flush of the folder fails after the original's rename, or after the picture's: the
// file is in place all the same, and the line says so, with status 3. A kept original in
// place stays, for the next run to take again.
TEST(tilecheck_fix, a_folder_that_cannot_be_flushed_is_a_failed_write) {
    const std::string not_flushed =
        "Input/output error (the new file is in place, but the folder could not be flushed to "
        "disk)";
    const struct {
        const char* name;
        int nth;  // the flush that fails
        std::string lines;
        std::string summary;
        bool mended;
    } cases[] = {
        {"after the original's rename", 1,
         "5.PCX: --fix could not write 5.ORIG.PCX: " + not_flushed + "; 5.PCX is as it was\n" +
             renumbered_report(false),
         "5 picture(s): 4 unchanged, 0 edited, 1 to look at, 0 refused by tileput, 0 mended by "
         "--fix\n",
         false},
        {"after the picture's rename", 2,
         "5.PCX: --fix could not write 5.PCX: " + not_flushed +
             "; the picture as saved is kept as 5.ORIG.PCX\n5.PCX: packs as drawn, " +
             std::string(edited_tiles) + "\n",
         "5 picture(s): 4 unchanged, 1 edited, 0 to look at, 0 refused by tileput, 1 mended by "
         "--fix\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const folder_flush_failure failing = failing_folder_flush(c.nth);
        if (!failing.why_not.empty()) {
            GTEST_SKIP() << failing.why_not;
        }
        const game_directory plain;
        write_file(plain.dir / "5.PCX", renumbered_file());
        ASSERT_EQ(run_tilecheck(plain.dir.path(), {"GAME.NES", "--fix"}).status, 0);

        const game_directory game;
        write_file(game.dir / "5.PCX", renumbered_file());
        run_options options;
        options.environment = failing.environment;
        const auto result = run_tilecheck(game.dir.path(), {"GAME.NES", "--fix"}, options);
        EXPECT_EQ(result.out, report_with(5, c.lines, c.summary));
        EXPECT_EQ(result.status, 3);
        EXPECT_TRUE(holds(game.dir / "5.ORIG.PCX", renumbered_file()));
        EXPECT_TRUE(holds(game.dir / "5.PCX",
                          c.mended ? read_file(plain.dir / "5.PCX") : renumbered_file()));
        EXPECT_EQ(files_in(game.dir.path()), files_in(plain.dir.path()));
    }
}

// The original kept beside the mended picture takes the picture's own permission bits, as
// the mended picture does; a picture its owner may not write is refused, by root too, and
// left as it was.
TEST(tilecheck_fix, keeps_the_picture_s_mode_and_never_replaces_a_write_protected_one) {
    if (under_windows_runner()) {
        GTEST_SKIP() << "the Windows build keeps no permission bits";
    }
    const struct {
        const char* name;
        fs::perms mode;
        bool mends;
    } cases[] = {
        {"for its owner's eyes only", fs::perms::owner_read | fs::perms::owner_write, true},
        {"write-protected", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const game_directory game;
        const fs::path picture = game.dir / "5.PCX";
        write_file(picture, renumbered_file());
        fs::permissions(picture, c.mode);
        const auto result = run_tilecheck(game.dir.path(), {"GAME.NES", "--fix"});
        if (c.mends) {
            EXPECT_EQ(result.out,
                      report_with(5,
                                  "5.PCX: mended by --fix: renumbered colours; the picture as "
                                  "saved is kept as 5.ORIG.PCX\n5.PCX: packs as drawn, " +
                                      std::string(edited_tiles) + "\n",
                                  "5 picture(s): 4 unchanged, 1 edited, 0 to look at, 0 refused "
                                  "by tileput, 1 mended by --fix\n"));
            EXPECT_EQ(result.status, 0);
            EXPECT_TRUE(holds(game.dir / "5.ORIG.PCX", renumbered_file()));
            EXPECT_EQ(fs::status(game.dir / "5.ORIG.PCX").permissions(), c.mode);
        } else {
            EXPECT_EQ(result.out,
                      report_with(5,
                                  "5.PCX: --fix could not write 5.PCX: Permission denied; 5.PCX "
                                  "is as it was\n" +
                                      renumbered_report(false),
                                  "5 picture(s): 4 unchanged, 0 edited, 1 to look at, 0 refused "
                                  "by tileput, 0 mended by --fix\n"));
            EXPECT_EQ(result.status, 3);
            EXPECT_TRUE(holds(picture, renumbered_file()));
            EXPECT_FALSE(fs::exists(game.dir / "5.ORIG.PCX"));
        }
        EXPECT_EQ(fs::status(picture).permissions(), c.mode);
    }
}

// --- How many pictures -----------------------------------------------------------------

TEST(tilecheck_count, limits_the_pictures_checked_and_without_it_every_page_is) {
    // Pictures 4 and 5 are spoilt below, so these lines may appear only when the count reaches
    // that far.
    const std::string refusals =
        "4.PCX: tileput refuses it: Couldn't find file: 4.PCX\n"
        "5.PCX: tileput refuses it: Only 256 color PCX files supported!\n"
        "  saved in RGB colour (8 bits per pixel in 3 planes); tileput reads 256-colour "
        "pictures, 8 bits per pixel in 1 plane\n"
        "  --fix can mend it: every tile-sheet pixel shows one of the four tile colours\n"
        "  after --fix, " +
        std::string(edited_tiles) + "\n";
    // `count` is the number tilecheck is expected to take from the arguments. "0" and "abc" are
    // both taken as 1, "2abc" as 2 from its leading digit, and a second number after the first is
    // ignored.
    const struct {
        std::vector<std::string> arguments;
        std::size_t count;
        std::string pictures;
        std::string summary;
        int status;
    } cases[] = {
        {{"GAME.NES"},
         5,
         as_drawn(1, 3) + refusals,
         "5 picture(s): 3 unchanged, 0 edited, 0 to look at, 2 refused by tileput\n",
         status_refused},
        {{"GAME.NES", "3"},
         3,
         as_drawn(1, 3),
         "3 picture(s): 3 unchanged, 0 edited, 0 to look at, 0 refused by tileput\n",
         0},
        {{"GAME.NES", "4"},
         4,
         as_drawn(1, 3) + "4.PCX: tileput refuses it: Couldn't find file: "
                          "4.PCX\n",
         "4 picture(s): 3 unchanged, 0 edited, 0 to look at, 1 refused by tileput\n",
         status_refused},
        {{"GAME.NES", "0"},
         1,
         as_drawn(1, 1),
         "1 picture(s): 1 unchanged, 0 edited, 0 to look at, 0 refused by tileput\n",
         0},
        {{"GAME.NES", "abc"},
         1,
         as_drawn(1, 1),
         "1 picture(s): 1 unchanged, 0 edited, 0 to look at, 0 refused by tileput\n",
         0},
        {{"GAME.NES", "2abc", "5"},
         2,
         as_drawn(1, 2),
         "2 picture(s): 2 unchanged, 0 edited, 0 to look at, 0 refused by tileput\n",
         0},
        {{"GAME.NES", "--fix", "3"},
         3,
         as_drawn(1, 3),
         "3 picture(s): 3 unchanged, 0 edited, 0 to look at, 0 refused by tileput, 0 mended "
         "by --fix\n",
         0},
    };
    // One directory serves all the cases, which works because none of them changes it. The case
    // with --fix reaches only pictures 1 to 3, where there is nothing to mend.
    const game_directory game;
    fs::remove(game.dir / "4.PCX");
    write_file(game.dir / "5.PCX", rgb_file(edited_picture()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const auto result = run_tilecheck(game.dir.path(), c.arguments);
        // The map still lists all five pages when fewer pictures are checked; only the info line,
        // the reports and the summary follow the count.
        EXPECT_EQ(result.out, through_info_line(game.rom, c.count) + std::string(five_page_map) +
                                  c.pictures + c.summary);
        EXPECT_EQ(result.status, c.status);
    }
}

// --- The map of the pages --------------------------------------------------------------

TEST(tilecheck_map, tells_what_each_page_holds) {
    constexpr std::uint8_t trainer_flag = 0x04;
    const std::string trainer_line =
        "Trainer: 512 bytes before the PRG data; pages count from byte 16, so each picture "
        "begins 512 bytes (one row of tiles) before the game's own page\n";
    const struct {
        const char* name;
        bytes image;
        std::size_t pages;
        std::string map;
    } cases[] = {
        {"a trainer", with_byte(make_rom(1, 1, 512 + prg_unit + chr_unit), 6, trainer_flag), 3,
         "Picture 1.PCX: the trainer and program data (PRG)\n"
         "Picture 2.PCX: program data (PRG)\n"
         "Picture 3.PCX: program data (PRG) and character data (CHR)\n" +
             trainer_line +
             "Part-page: the last 512 bytes, after page 3, are in no picture; tileput leaves "
             "them as they are\n"},
        {"a trainer and data beyond",
         with_byte(make_rom(1, 1, 512 + prg_unit + 2 * chr_unit), 6, trainer_flag | 0x01U), 4,
         "Picture 1.PCX: the trainer and program data (PRG)\n"
         "Picture 2.PCX: program data (PRG)\n"
         "Picture 3.PCX: program data (PRG) and character data (CHR)\n"
         "Picture 4.PCX: character data (CHR) and data beyond what the header announces\n" +
             trainer_line +
             "Part-page: the last 512 bytes, after page 4, are in no picture; tileput leaves "
             "them as they are\n"},
        {"CHR count 0", complete_rom(2, 0), 4,
         "Pictures 1.PCX to 4.PCX: program data (PRG)\n"
         "CHR count 0: the game keeps its tiles in RAM, drawn there from the program pages\n"},
        {"a part-page at the end", make_rom(1, 1, prg_unit + chr_unit + 100), 3,
         "Pictures 1.PCX and 2.PCX: program data (PRG)\n"
         "Picture 3.PCX: character data (CHR)\n"
         "Part-page: the last 100 bytes, after page 3, are in no picture; tileput leaves them "
         "as they are\n"},
        {"pages beyond the announced data", make_rom(1, 1, prg_unit + 3 * chr_unit), 5,
         "Pictures 1.PCX and 2.PCX: program data (PRG)\n"
         "Picture 3.PCX: character data (CHR)\n"
         "Pictures 4.PCX and 5.PCX: data beyond what the header announces\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const scratch_directory dir;
        write_file(dir / "GAME.NES", c.image);
        grab_pictures(dir.path(), c.image);
        const auto result = run_tilecheck(dir.path(), {"GAME.NES"});
        const std::string n = std::to_string(c.pages);
        EXPECT_EQ(result.out, through_info_line(c.image, c.pages) + c.map + as_drawn(1, c.pages) +
                                  n + " picture(s): " + n +
                                  " unchanged, 0 edited, 0 to look at, 0 refused by tileput\n");
        EXPECT_EQ(result.status, 0);
    }
}

// --- Details: options, single pixels, blacks of other values, stored pictures ---

TEST(tilecheck_details, an_unknown_option_before_the_rom_name_shows_the_usage) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--fx"}, std::vector<std::string>{"--fx", "GAME.NES"}}) {
        SCOPED_TRACE(arguments.size());
        const game_directory game;
        const auto result = run_tilecheck(game.dir.path(), arguments);
        EXPECT_EQ(result.out, std::string(banner) + "Unknown option: --fx\n" + std::string(usage));
        EXPECT_EQ(result.status, 1);
    }
}

// The report when picture 5 has one pixel of value 200, shown in #40408F, at `spot`, and
// the lines of `outside` under it.
std::string one_off_value_report(const std::string& spot, const std::string& outside) {
    return report_with(5,
                       "5.PCX: look at it before tileput packs it\n"
                       "  1 tile-sheet pixel in 1 tile has a value of 4 to 255, which tileput "
                       "packs as 0 (black):\n" +
                           spot + outside +
                           "  as tileput packs it, no tile changed\n"
                           "  --fix cannot mend it: that pixel shows none of the four tile "
                           "colours\n",
                       "5 picture(s): 4 unchanged, 0 edited, 1 to look at, 0 refused by "
                       "tileput\n");
}

TEST(tilecheck_details, one_pixel_is_counted_in_the_singular) {
    const game_directory game;
    bytes picture = drawn_picture();
    draw(picture, 5, 20, 200);
    draw(picture, 300, 20, 1);
    write_file(game.dir / "5.PCX",
               indexed_file(picture, with_entry(cga_palette(), 200, {0x40, 0x40, 0x8F})));
    const auto result = run_tilecheck(game.dir.path(), {"GAME.NES"});
    EXPECT_EQ(result.out,
              one_off_value_report(
                  "    page 5 tile $040: 1 pixel at 5,20, value 200 (#40408F)\n",
                  "  1 pixel drawn outside the tile sheet, at 300,20; tileput drops it\n"));
    EXPECT_EQ(result.status, status_look);
}

// The report is what the run is for: one that does not reach its reader, after the first
// line or from the start, fails the run with status 3, once --fix has mended every picture
// it would mend.
TEST(tilecheck_details, a_lost_report_gives_status_3_after_every_mend) {
    // Every page a header can announce, each picture saved with values 1 and 2 renumbered:
    // far more report than the pipe holds.
    const bytes image = complete_rom(32, 255);
    const int pages = static_cast<int>(image.size() / page_size);
    const bytes palette = with_entry(with_entry(cga_palette(), 1, green), 2, blue);
    std::vector<bytes> saved;
    for (int n = 1; n <= pages; ++n) {
        saved.push_back(indexed_file(swapped_values(picture_of(image, n), 1, 2), palette));
    }
    const scratch_directory grabbed;
    grab_pictures(grabbed.path(), image);
    for (const lost_report_way& way : lost_report_ways()) {
        SCOPED_TRACE(way.name);
        const scratch_directory dir;
        write_file(dir / "GAME.NES", image);
        for (int n = 1; n <= pages; ++n) {
            write_file(dir / (std::to_string(n) + ".PCX"), saved[static_cast<std::size_t>(n - 1)]);
        }
        const auto result =
            run_program(tilecheck_program(), {"GAME.NES", "--fix"}, dir.path(), way.options);
        EXPECT_EQ(result.out, way.options.lines_read ? std::string(banner) : "");
        EXPECT_EQ(result.err, "Couldn't write the report: " + std::string(way.reason) + "\n");
        EXPECT_EQ(result.status, 3);
        EXPECT_TRUE(holds(dir / "GAME.NES", image));
        for (int n = 1; n <= pages; ++n) {
            const std::string name = std::to_string(n) + ".PCX";
            ASSERT_TRUE(holds(dir / (std::to_string(n) + ".ORIG.PCX"),
                              saved[static_cast<std::size_t>(n - 1)]));
            ASSERT_TRUE(holds(dir / name, read_file(grabbed / name)));
        }
        EXPECT_EQ(files_in(dir.path()).size(), 1U + 2U * static_cast<std::size_t>(pages));
    }
}

// tilegrab's palette shows the values 16 to 255 black, so a paint program offers them
// among its blacks; tileput packs them as 0, black, as they show.
TEST(tilecheck_details, black_of_another_value_packs_as_drawn) {
    const game_directory game;
    bytes picture = drawn_picture();
    // Both pixels lie in tile $001, which is filled with value 1. They pack as 0, so that tile
    // changes, but they look black both in the picture and in the game, and there is nothing to
    // warn about.
    draw(picture, 9, 1, 16);
    draw(picture, 10, 1, 255);
    for (std::size_t y = 0; y < height; ++y) {
        // A column outside the sheet in a value other than 0 that still shows black. It must not
        // be reported as drawn there, which the search for "drawn outside" below makes sure of.
        draw(picture, 300, y, 16);
    }
    write_file(game.dir / "5.PCX", indexed_file(picture, cga_palette()));
    const auto result = run_tilecheck(game.dir.path(), {"GAME.NES"});
    // The summary is left empty and only the beginning compared, so this pins the verdict on the
    // picture and not the line of totals.
    EXPECT_TRUE(
        result.out.starts_with(report_with(5, "5.PCX: packs as drawn, 1 tile changed: $001\n", "")))
        << result.out;
    EXPECT_EQ(result.out.find("drawn outside"), std::string::npos) << result.out;
    EXPECT_EQ(result.status, 0);
}

// Stored without codes, a byte of 0xC0 or more is a run code to tileput, and the values
// after it are shifted; the palette is in order all the same.
TEST(tilecheck_details, a_stored_picture_read_otherwise_is_not_called_renumbered) {
    const game_directory game;
    bytes picture = drawn_picture();
    // 200 is 0xC8, which as a run code means eight times the next byte. Two stored bytes are then
    // read as eight pixels, and from 300,5 on everything comes six pixels late.
    draw(picture, 300, 5, 200);
    // Entry 200 shows a tile colour, so read as stored the picture is in order. The difference
    // lies in how tileput reads the bytes, not in the palette.
    write_file(game.dir / "5.PCX", stored_file(picture, with_entry(cga_palette(), 200, blue)));
    const auto result = run_tilecheck(game.dir.path(), {"GAME.NES"});
    // The lines about renumbered colours begin this way, and none may appear: the shifted pixels
    // do not match their colours, but no palette entry has moved.
    EXPECT_EQ(result.out.find("  value "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  saved without run-length codes (encoding 0): tileput reads "
                              "other values from 300,5 on\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("  1 pixel drawn outside the tile sheet"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.status, status_look);
}

// --- Layouts ---------------------------------------------------------------------------

// The test image with its pictures drawn by tilegrab in layout l.
struct game_in_layout {
    const scratch_directory dir;
    const bytes rom = test_rom();

    // With `png`, the pictures as PNG files.
    explicit game_in_layout(layout l, bool png = false) {
        write_file(dir / "GAME.NES", rom);
        std::vector<std::string> arguments{"GAME.NES", "--layout", name_of(l)};
        if (png) {
            arguments.emplace_back("--png");
        }
        EXPECT_EQ(run_program(tilegrab_program(), arguments, dir.path()).status, 0);
    }
};

// In the layout it was drawn in, each picture packs as drawn; a pixel is reported by the
// page's tile number, at the place where the picture shows it.
TEST(tilecheck_layouts, read_the_sheet_in_the_layout_given) {
    const struct {
        layout l;
        std::string spot;  // tile $123's pixel (1, 2) in the tile
    } cases[] = {
        {layout::rows, "    page 5 tile $123: 1 pixel at 25,74, value 200 (#40408F)\n"},
        {layout::tables, "    page 5 tile $123: 1 pixel at 153,18, value 200 (#40408F)\n"},
        {layout::tall, "    page 5 tile $123: 1 pixel at 137,26, value 200 (#40408F)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(name_of(c.l));
        const game_in_layout game(c.l);
        const auto as_grabbed =
            run_tilecheck(game.dir.path(), {"GAME.NES", "--layout", name_of(c.l)});
        EXPECT_EQ(as_grabbed.out,
                  through_info_line(test_rom(), 5) + std::string(five_page_map) + as_drawn(1, 5) +
                      "5 picture(s): 5 unchanged, 0 edited, 0 to look at, 0 refused by tileput\n");
        EXPECT_EQ(as_grabbed.status, 0);

        picture drawn = picture_in(c.l, game.rom, 5);
        const corner at = corner_of(c.l, 0x123);
        draw(drawn, at.x + 1, at.y + 2, 200);
        write_file(game.dir / "5.PCX",
                   indexed_file(drawn, with_entry(cga_palette(), 200, {0x40, 0x40, 0x8F})));
        const auto result =
            run_tilecheck(game.dir.path(), {"--layout=" + name_of(c.l), "GAME.NES"});
        EXPECT_EQ(result.out, one_off_value_report(c.spot, ""));
        EXPECT_EQ(result.status, status_look);
    }
}

// Pictures drawn in tables, read as rows: those of the busy pages get the guard's finding,
// to look at, and --fix leaves them as they are; the nearly blank character page changes
// too few tiles for the guard to tell (two tiles of it stand elsewhere in tables).
// Renumbered colours in a picture drawn in another layout: the guard's finding, and no word
// of --fix, which leaves it as it is.
TEST(tilecheck_layouts, fix_leaves_a_renumbered_picture_in_another_layout) {
    const game_in_layout game(layout::tables);
    const bytes palette = with_entry(with_entry(cga_palette(), 1, green), 2, blue);
    write_file(
        game.dir / "1.PCX",
        indexed_file(swapped_values(picture_in(layout::tables, game.rom, 1), 1, 2), palette));
    const directory_state before = state_of(game.dir.path());
    const auto result = run_tilecheck(game.dir.path(), {"GAME.NES", "1", "--fix"});
    EXPECT_NE(result.out.find("1.PCX: look at it before tileput packs it\n  value 1 shows green; "
                              "tileput packs it as 1 (blue)\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(
        result.out.find("  1.PCX looks drawn in layout tables: pack it with --layout tables\n"),
        std::string::npos);
    EXPECT_EQ(result.out.find("--fix can"), std::string::npos);
    EXPECT_TRUE(result.out.ends_with(
        "1 picture(s): 0 unchanged, 0 edited, 1 to look at, 0 refused by tileput, 0 mended by "
        "--fix\n"));
    EXPECT_EQ(result.status, status_look);
    EXPECT_TRUE(same_state(before, state_of(game.dir.path())));
}

TEST(tilecheck_layouts, a_picture_drawn_in_another_layout_is_to_look_at) {
    for (const bool png : {false, true}) {
        SCOPED_TRACE(png ? "PNG" : "PCX");
        const std::string extension = png ? ".PNG" : ".PCX";
        const game_in_layout game(layout::tables, png);
        const directory_state before = state_of(game.dir.path());
        for (const bool fix : {false, true}) {
            SCOPED_TRACE(fix ? "--fix" : "without --fix");
            std::vector<std::string> arguments{"GAME.NES"};
            if (fix) {
                arguments.emplace_back("--fix");
            }
            if (png) {
                arguments.emplace_back("--png");
            }
            const auto result = run_tilecheck(game.dir.path(), arguments);
            for (int n = 1; n <= 4; ++n) {
                const std::string name = std::to_string(n) + extension;
                EXPECT_NE(result.out.find(name + ": look at it before tileput packs it\n" +
                                          (png ? std::string(by_values) : "") + "  " + name +
                                          " looks drawn in layout tables: pack it with --layout "
                                          "tables\n  as tileput packs it, "),
                          std::string::npos)
                    << name;
            }
            // Tile $010, drawn under tile $000 in tables, is where rows has $020.
            EXPECT_NE(result.out.find("5" + extension +
                                      ": packs as drawn, 2 tiles changed: $010, $020\n"),
                      std::string::npos);
            EXPECT_TRUE(result.out.ends_with(
                std::string(
                    "5 picture(s): 0 unchanged, 1 edited, 4 to look at, 0 refused by tileput") +
                (fix ? ", 0 mended by --fix\n" : "\n")));
            EXPECT_EQ(result.status, status_look);
            EXPECT_TRUE(same_state(before, state_of(game.dir.path())));
        }
    }
}

// --- Pictures in the colours --colors chose -------------------------------------------

// A game's four colours, no two of them too close to tell apart.
const std::string chosen_option = "#204080,#E04000,#F0C080,#FFFFFF";
constexpr value_colours chosen{
    {{0x20, 0x40, 0x80}, {0xE0, 0x40, 0x00}, {0xF0, 0xC0, 0x80}, {0xFF, 0xFF, 0xFF}}};
const std::vector<std::string> chosen_options{"--colors", chosen_option};

// tilegrab's palette at the end with values 0 to 3 in the chosen colours.
bytes chosen_palette() {
    return with_value_colours(cga_palette(), chosen);
}

// What ImageMagick makes of a picture in the chosen colours: values `one` and `other`
// swapped, and their palette entries with them.
bytes chosen_renumbered(const bytes& picture, std::uint8_t one, std::uint8_t other) {
    const bytes palette =
        with_entry(with_entry(chosen_palette(), one, chosen.at(other)), other, chosen.at(one));
    return indexed_file(swapped_values(picture, one, other), palette);
}

constexpr std::string_view chosen_can_mend =
    "  --fix can mend it: every tile-sheet pixel shows one of the four tile colours\n";

// The renumbered picture of the edit in the chosen colours, named by their RGB.
const std::string chosen_renumbered_report =
    "5.PCX: look at it before tileput packs it\n"
    "  value 1 shows #F0C080; tileput packs it as 1 (#E04000)\n"
    "  value 2 shows #E04000; tileput packs it as 2 (#F0C080)\n"
    "  5 tiles would look otherwise in the game than in the picture, the first tile $000 "
    "at 7,7\n"
    "  as tileput packs it, 6 tiles changed: $000-$002, $020-$021, $1FF\n" +
    std::string(chosen_can_mend) + "  after --fix, " + std::string(edited_tiles) + "\n";

TEST(tilecheck_colours, pictures_in_chosen_colours_checked_by_them) {
    // Values 0 and 1 swapped: value 1, the backdrop's colour now, fills the picture outside
    // the tile sheet, where it is nothing drawn; only tiles $002 and $003 hold neither.
    const std::string backdrop_swapped =
        "5.PCX: look at it before tileput packs it\n"
        "  value 0 shows #E04000; tileput packs it as 0 (#204080)\n"
        "  value 1 shows #204080; tileput packs it as 1 (#E04000)\n"
        "  510 tiles would look otherwise in the game than in the picture, the first tile $000 "
        "at 0,0\n"
        "  as tileput packs it, 510 tiles changed: $000-$001, $004-$1FF\n" +
        std::string(chosen_can_mend) + "  after --fix, " + std::string(edited_tiles) + "\n";
    bytes outside = drawn_picture();
    draw(outside, 300, 150, 1);
    const verdict_case cases[] = {
        {"as tilegrab wrote them", [](const fs::path&) {}, 5,
         "5.PCX: packs as drawn, no tile changed\n",
         "5 picture(s): 5 unchanged, 0 edited, 0 to look at, 0 refused by tileput", 0},
        {"edited in the chosen colours",
         [](const fs::path& dir) {
             write_picture(dir, indexed_file(edited_picture(), chosen_palette()));
         },
         5, "5.PCX: packs as drawn, " + std::string(edited_tiles) + "\n",
         "5 picture(s): 4 unchanged, 1 edited, 0 to look at, 0 refused by tileput", 0},
        {"renumbered as ImageMagick renumbers, values 1 and 2",
         [](const fs::path& dir) { write_picture(dir, chosen_renumbered(edited_picture(), 1, 2)); },
         5, chosen_renumbered_report,
         "5 picture(s): 4 unchanged, 0 edited, 1 to look at, 0 refused by tileput", status_look,
         true},
        {"renumbered, values 0 and 1, the backdrop outside the sheet",
         [](const fs::path& dir) { write_picture(dir, chosen_renumbered(edited_picture(), 0, 1)); },
         5, backdrop_swapped,
         "5 picture(s): 4 unchanged, 0 edited, 1 to look at, 0 refused by tileput", status_look,
         true},
        {"drawn outside the sheet in a colour other than the backdrop's",
         [&](const fs::path& dir) { write_picture(dir, indexed_file(outside, chosen_palette())); },
         5,
         "5.PCX: look at it before tileput packs it\n"
         "  1 pixel drawn outside the tile sheet, at 300,150; tileput drops it\n"
         "  as tileput packs it, no tile changed\n",
         "5 picture(s): 4 unchanged, 0 edited, 1 to look at, 0 refused by tileput", status_look},
        {"recoloured: values 0 to 3 shown in other colours still",
         [](const fs::path& dir) {
             const value_colours sky{
                 {{0x5C, 0x94, 0xFC}, {0xC8, 0x4C, 0x0C}, {0xFC, 0xBC, 0xB0}, {0, 0, 0}}};
             write_picture(dir,
                           indexed_file(edited_picture(), with_value_colours(cga_palette(), sky)));
         },
         5,
         "5.PCX: packs as drawn, " + std::string(edited_tiles) +
             "\n"
             "  note: the palette shows values 0 to 3 as #5C94FC, #C84C0C, #FCBCB0, #000000; a "
             "preview in other colours, so the values count as they are\n",
         "5 picture(s): 4 unchanged, 1 edited, 0 to look at, 0 refused by tileput", 0},
    };
    check_verdicts(cases, chosen_options);
}

// Each route --fix mends, as GIMP (RGB, or Indexed with 16 colours) and ImageMagick
// (renumbered) save the edit: mended into the picture tilegrab writes of the intended image
// in the chosen colours, which tileput packs into that image.
TEST(tilecheck_colours, fix_writes_the_chosen_colours) {
    const bytes rom = test_rom();
    const bytes intended_picture = in_value_colours(grabbed_picture(intended_rom(), 5), chosen);
    const struct {
        const char* name;
        bytes saved;
        std::string what;
    } cases[] = {
        {"ImageMagick, renumbered", chosen_renumbered(edited_picture(), 1, 2),
         "renumbered colours"},
        {"GIMP, RGB", rgb_file(edited_picture(), chosen),
         "tileput refused it (Only 256 color PCX files supported!)"},
        {"GIMP, Indexed in 16 colours", sixteen_colour_file(edited_picture(), chosen),
         "tileput refused it (Only 8bits/pixel PCX files supported!)"},
    };
    std::vector<std::string> arguments{"GAME.NES", "--colors", chosen_option, "--fix"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const game_directory game(chosen_options);
        const auto& dir = game.dir;
        write_file(dir / "5.PCX", c.saved);
        const auto fixed = run_tilecheck(dir.path(), arguments);
        EXPECT_EQ(fixed.out, report_with(5,
                                         "5.PCX: mended by --fix: " + c.what +
                                             "; the picture as saved is kept as 5.ORIG.PCX\n"
                                             "5.PCX: packs as drawn, " +
                                             std::string(edited_tiles) + "\n",
                                         "5 picture(s): 4 unchanged, 1 edited, 0 to look at, 0 "
                                         "refused by tileput, 1 mended by --fix\n"));
        EXPECT_EQ(fixed.status, 0);
        EXPECT_TRUE(holds(dir / "5.ORIG.PCX", c.saved));
        EXPECT_TRUE(holds(dir / "5.PCX", intended_picture));
        const auto packed = run_program(tileput_program(), {"GAME.NES", "5"}, dir.path());
        EXPECT_EQ(packed.status, 0) << packed.out;
        EXPECT_TRUE(holds(dir / "GAME.NES", intended_rom()));
    }
}

// Pictures grabbed without --colors, checked with it: each gets a note and is checked by
// today's colours, a renumbering found by them; --fix writes the chosen colours.
TEST(tilecheck_colours, pictures_in_today_s_colours_get_a_note) {
    const std::string note =
        "  note: it shows today's four tile colours, not the ones --colors gives, as pictures "
        "grabbed without --colors do; it is checked by them\n";
    std::string untouched;
    for (int n = 1; n <= 4; ++n) {
        untouched += std::to_string(n) + ".PCX: packs as drawn, no tile changed\n" + note;
    }
    const std::string start =
        through_info_line(test_rom(), 5) + std::string(five_page_map) + untouched;
    const game_directory game;
    const auto& dir = game.dir;
    const auto as_grabbed = run_tilecheck(dir.path(), {"GAME.NES", "--colors", chosen_option});
    EXPECT_EQ(as_grabbed.out,
              start + "5.PCX: packs as drawn, no tile changed\n" + note +
                  "5 picture(s): 5 unchanged, 0 edited, 0 to look at, 0 refused by tileput\n");
    EXPECT_EQ(as_grabbed.status, 0);

    write_file(dir / "5.PCX", renumbered_file());
    const std::string report = renumbered_report();
    const auto renumbered = run_tilecheck(dir.path(), {"GAME.NES", "--colors", chosen_option});
    EXPECT_EQ(renumbered.out,
              start + report.substr(0, report.find('\n') + 1) + note +
                  report.substr(report.find('\n') + 1) +
                  "5 picture(s): 4 unchanged, 0 edited, 1 to look at, 0 refused by tileput\n");
    EXPECT_EQ(renumbered.status, status_look);

    const auto fixed = run_tilecheck(dir.path(), {"GAME.NES", "--colors", chosen_option, "--fix"});
    EXPECT_EQ(fixed.out, start +
                             "5.PCX: mended by --fix: renumbered colours; the picture as saved "
                             "is kept as 5.ORIG.PCX\n"
                             "5.PCX: packs as drawn, " +
                             std::string(edited_tiles) +
                             "\n5 picture(s): 4 unchanged, 1 edited, 0 to look at, 0 refused by "
                             "tileput, 1 mended by --fix\n");
    EXPECT_EQ(fixed.status, 0);
    EXPECT_TRUE(holds(dir / "5.PCX", in_value_colours(grabbed_picture(intended_rom(), 5), chosen)));
}

// Two colours too close to tell apart: no guess, the values count as they are, and a note
// says why; nothing else found is status 0, and --fix leaves the picture.
TEST(tilecheck_colours, colours_too_close_are_checked_by_the_values) {
    // #204080 and #606060 lie 0x40 apart at most: a saved #405070 would stand for both.
    const std::string close_option = "#204080,#E04000,#F0C080,#606060";
    const value_colours close{
        {{0x20, 0x40, 0x80}, {0xE0, 0x40, 0x00}, {0xF0, 0xC0, 0x80}, {0x60, 0x60, 0x60}}};
    const std::string note =
        "  note: the colours of values 0 and 3, #204080 and #606060, are too close to tell "
        "apart, so the values count as they are\n";
    const bytes palette = with_value_colours(cga_palette(), close);
    const bytes swapped = with_entry(with_entry(palette, 1, close[2]), 2, close[1]);
    std::string untouched;
    for (int n = 1; n <= 4; ++n) {
        untouched += std::to_string(n) + ".PCX: packs as drawn, no tile changed\n" + note;
    }
    const std::string start =
        through_info_line(test_rom(), 5) + std::string(five_page_map) + untouched;
    const struct {
        const char* name;
        bytes saved;  // none: as tilegrab wrote it
        std::string lines;
        std::string summary;
        int status;
    } cases[] = {
        {"as tilegrab wrote it",
         {},
         "5.PCX: packs as drawn, no tile changed\n" + note,
         "5 picture(s): 5 unchanged, 0 edited, 0 to look at, 0 refused by tileput",
         0},
        {"renumbered: by its values, an edit",
         indexed_file(swapped_values(edited_picture(), 1, 2), swapped),
         "5.PCX: packs as drawn, 6 tiles changed: $000-$002, $020-$021, $1FF\n" + note,
         "5 picture(s): 4 unchanged, 1 edited, 0 to look at, 0 refused by tileput", 0},
        {"RGB", rgb_file(edited_picture(), close),
         "5.PCX: tileput refuses it: Only 256 color PCX files supported!\n"
         "  saved in RGB colour (8 bits per pixel in 3 planes); tileput reads 256-colour "
         "pictures, 8 bits per pixel in 1 plane\n"
         "  --fix cannot mend it: its colours cannot tell values 0 and 3 apart\n",
         "5 picture(s): 4 unchanged, 0 edited, 0 to look at, 1 refused by tileput", status_refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const game_directory game({"--colors", close_option});
        const auto& dir = game.dir;
        if (!c.saved.empty()) {
            write_file(dir / "5.PCX", c.saved);
        }
        const directory_state before = state_of(dir.path());
        for (const bool fix : {false, true}) {
            std::vector<std::string> arguments{"GAME.NES", "--colors", close_option};
            if (fix) {
                arguments.emplace_back("--fix");
            }
            const auto result = run_tilecheck(dir.path(), arguments);
            EXPECT_EQ(result.out,
                      start + c.lines + c.summary + (fix ? ", 0 mended by --fix\n" : "\n"));
            EXPECT_EQ(result.status, c.status);
            EXPECT_TRUE(same_state(before, state_of(dir.path())));
        }
    }
}

// The colour options' refusals, as tilegrab's: before the image is read, or for a picture
// number after "Validating...Ok"; status 1, nothing written.
TEST(tilecheck_colours, refusals_as_tilegrab_s) {
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"GAME.NES", "--colors", "0F,16,27,40"},
         std::string(banner) + "--colors 0F,16,27,40: 40 is no NES colour number (00 to 3F)\n"},
        {{"GAME.NES", "--nes-palette", "none.pal"},
         std::string(banner) +
             "--nes-palette none.pal: cannot read it: No such file or directory\n"},
        {{"GAME.NES", "3", "--colors", "6=0F,16,27,30"},
         through_reading(test_rom().size()) +
             "Validating...Ok\n--colors 6=0F,16,27,30: the image holds 5 picture(s)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const game_directory game;
        const auto result = run_tilecheck(game.dir.path(), c.arguments);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.status, 1);
    }
}

// In every layout: pictures grabbed in chosen colours pack as drawn, and one renumbered as
// ImageMagick renumbers is mended by its colours into the very file tilegrab wrote, which
// tileput packs into the same image.
TEST(tilecheck_colours, in_every_layout) {
    for (const layout l : {layout::rows, layout::tables, layout::tall}) {
        SCOPED_TRACE(name_of(l));
        const game_directory game({"--colors", chosen_option, "--layout", name_of(l)});
        const auto& dir = game.dir;
        const std::vector<std::string> arguments{"GAME.NES", "--colors", chosen_option, "--layout",
                                                 name_of(l)};
        const auto as_grabbed = run_tilecheck(dir.path(), arguments);
        EXPECT_EQ(as_grabbed.out,
                  through_info_line(test_rom(), 5) + std::string(five_page_map) + as_drawn(1, 5) +
                      "5 picture(s): 5 unchanged, 0 edited, 0 to look at, 0 refused by tileput\n");
        EXPECT_EQ(as_grabbed.status, 0);

        const bytes grabbed = read_file(dir / "1.PCX");
        write_file(dir / "1.PCX", chosen_renumbered(picture_in(l, game.rom, 1), 1, 2));
        std::vector<std::string> fixing = arguments;
        fixing.emplace_back("--fix");
        const auto fixed = run_tilecheck(dir.path(), fixing);
        EXPECT_TRUE(fixed.out.starts_with(through_info_line(test_rom(), 5) +
                                          std::string(five_page_map) +
                                          "1.PCX: mended by --fix: renumbered colours; the "
                                          "picture as saved is kept as 1.ORIG.PCX\n"
                                          "1.PCX: packs as drawn, no tile changed\n"))
            << fixed.out;
        EXPECT_EQ(fixed.status, 0);
        EXPECT_TRUE(holds(dir / "1.PCX", grabbed));
        const auto packed =
            run_program(tileput_program(), {"GAME.NES", "5", "--layout", name_of(l)}, dir.path());
        EXPECT_EQ(packed.status, 0) << packed.out;
        EXPECT_TRUE(holds(dir / "GAME.NES", game.rom));
    }
}

// --- PNG pictures (--png) --------------------------------------------------------------

void write_png_picture(const fs::path& dir, const bytes& file) {
    write_file(dir / "5.PNG", file);
}

// The picture in RGB, each value in its colour of `palette`.
bytes rgb_png(const bytes& values, const bytes& palette = cga_palette()) {
    return png_file({.colour_type = rgb_type}, colour_samples(values, palette, 3, 8));
}

// What an editor that reorders the palette saves: values 1 and 2 swapped with their
// entries, so that every pixel shows its colour still.
bytes reordered_png(const bytes& values) {
    const bytes palette = with_entry(with_entry(cga_palette(), 1, green), 2, blue);
    return palette_png(swapped_values(values, 1, 2), palette);
}

// The edit with its blue pixel in the last tile drawn in value 7, which the palette shows
// blue: packed as 0 by its value, mended to 1 by its colour.
bytes blue_seven_png() {
    bytes picture = edited_picture();
    draw(picture, 255, 127, 7);
    return palette_png(picture, with_entry(cga_palette(), 7, blue));
}

const std::string blue_seven_lines =
    "  value 7 shows blue; tileput packs it as 0 (black)\n"
    "  1 tile would look otherwise in the game than in the picture, the first tile $1FF at "
    "255,127\n"
    "  1 tile-sheet pixel in 1 tile has a value of 4 to 255, which tileput packs as 0 "
    "(black):\n"
    "    page 5 tile $1FF: 1 pixel at 255,127, value 7 (#0000AA)\n"
    "  as tileput packs it, 5 tiles changed: $000-$001, $020-$021, $1FF\n";

TEST(tilecheck_png, pictures_read_by_values_or_by_colour) {
    bytes stray = edited_picture();
    draw(stray, 77, 21, 200);
    const bytes outside = drawn_outside();
    const bytes soft = with_two_of_value_200();
    const bytes grey_palette = with_entry(cga_palette(), 200, {0x80, 0x80, 0x80});
    const std::string edited = "5.PNG: packs as drawn, " + std::string(edited_tiles) + "\n";
    const std::string one_edited =
        "5 picture(s): 4 unchanged, 1 edited, 0 to look at, 0 refused by tileput";
    const std::string one_to_look_at =
        "5 picture(s): 4 unchanged, 0 edited, 1 to look at, 0 refused by tileput";
    const std::string one_refused =
        "5 picture(s): 4 unchanged, 0 edited, 0 to look at, 1 refused by tileput";
    const verdict_case cases[] = {
        {"as tilegrab --png wrote them", [](const fs::path&) {}, 5,
         "5.PNG: packs as drawn, no tile changed\n" + std::string(by_values),
         "5 picture(s): 5 unchanged, 0 edited, 0 to look at, 0 refused by tileput", 0},
        {"edited, the palette kept",
         [](const fs::path& dir) {
             write_png_picture(dir, palette_png(edited_picture(), cga_palette()));
         },
         5, edited + std::string(by_values), one_edited, 0},
        {"the palette reordered by the editor",
         [](const fs::path& dir) { write_png_picture(dir, reordered_png(edited_picture())); }, 5,
         edited + std::string(by_colour), one_edited, 0},
        {"saved in RGB",
         [](const fs::path& dir) { write_png_picture(dir, rgb_png(edited_picture())); }, 5,
         edited + std::string(by_colour), one_edited, 0},
        {"in RGB, a tile-sheet pixel of none of the four colours",
         [&](const fs::path& dir) { write_png_picture(dir, rgb_png(stray, grey_palette)); }, 5,
         "5.PNG: tileput refuses it: Tile $049 at 77,21 shows #808080, none of the four tile "
         "colours!\n" +
             std::string(by_colour) +
             "  --fix cannot mend it: 1 tile-sheet pixel in 1 tile shows none of the four tile "
             "colours:\n"
             "    page 5 tile $049: 1 pixel at 77,21 (#808080)\n",
         one_refused, status_refused},
        {"values 4 to 255 in a tile colour",
         [](const fs::path& dir) { write_png_picture(dir, blue_seven_png()); }, 5,
         "5.PNG: look at it before tileput packs it\n" + std::string(by_values) + blue_seven_lines +
             "  --fix can mend it: every tile-sheet pixel shows one of the four tile colours\n"
             "  after --fix, " +
             std::string(edited_tiles) + "\n",
         one_to_look_at, status_look, true},
        {"values 4 to 255 in none of the colours",
         [&](const fs::path& dir) { write_png_picture(dir, palette_png(soft, grey_palette)); }, 5,
         "5.PNG: look at it before tileput packs it\n" + std::string(by_values) +
             "  2 tile-sheet pixels in 1 tile have values 4 to 255, which tileput packs as 0 "
             "(black):\n"
             "    page 5 tile $040: 2 pixels, the first at 5,20, value 200 (#808080)\n"
             "  as tileput packs it, no tile changed\n"
             "  --fix cannot mend it: those pixels show none of the four tile colours\n",
         one_to_look_at, status_look},
        {"in RGB, strokes outside the tile sheet",
         [&](const fs::path& dir) { write_png_picture(dir, rgb_png(outside)); }, 5,
         "5.PNG: look at it before tileput packs it\n" + std::string(by_colour) +
             "  5 pixels drawn outside the tile sheet, the first at 256,40; tileput drops them\n"
             "  as tileput packs it, no tile changed\n",
         one_to_look_at, status_look},
        {"a PCX picture under the PNG's name",
         [](const fs::path& dir) {
             write_png_picture(dir, indexed_file(drawn_picture(), cga_palette()));
         },
         5,
         "5.PNG: tileput refuses it: Not a PNG file!\n"
         "  not a PNG picture; perhaps another format saved under a .PNG name\n"
         "  --fix cannot mend it: its pixels could not be read\n",
         one_refused, status_refused},
        {"another size",
         [](const fs::path& dir) {
             const std::vector<std::uint16_t> samples(std::size_t{256} * 128, 0);
             write_png_picture(
                 dir, png_file({.width = 256, .height = 128, .palette = cga_palette()}, samples));
         },
         5,
         "5.PNG: tileput refuses it: Only 320*200 PNG files supported!\n"
         "  tileput reads pictures of 320 x 200\n"
         "  --fix cannot mend it: its pixels could not be read\n",
         one_refused, status_refused},
        {"missing", [](const fs::path& dir) { fs::remove(dir / "5.PNG"); }, 5,
         "5.PNG: tileput refuses it: Couldn't find file: 5.PNG\n", one_refused, status_refused},
    };
    check_verdicts(cases, {"--png"});
}

// With chosen colours that lie near each other, a colour near two of them tells no value:
// tileput --png refuses it, and tilecheck says which pixels lie near two.
TEST(tilecheck_png, a_colour_near_two_chosen_colours) {
    const std::string close_colours = "#000000,#0C0C0C,#AAAAAA,#FFFFFF";
    bytes palette = cga_palette();
    const std::array<colour, 4> close{
        {{0x00, 0x00, 0x00}, {0x0C, 0x0C, 0x0C}, {0xAA, 0xAA, 0xAA}, {0xFF, 0xFF, 0xFF}}};
    for (std::size_t value = 0; value < close.size(); ++value) {
        palette = with_entry(palette, value, close.at(value));
    }
    palette = with_entry(with_entry(palette, 200, {0x06, 0x06, 0x06}), 201, {0x80, 0x80, 0x80});
    bytes near_two = drawn_picture();
    draw(near_two, 77, 21, 200);
    bytes both = near_two;
    draw(both, 78, 21, 201);
    const std::string refused =
        "5.PNG: tileput refuses it: Tile $049 at 77,21 shows #060606, near two of the four tile "
        "colours!\n" +
        std::string(by_colour);
    const std::string one_refused =
        "5 picture(s): 4 unchanged, 0 edited, 0 to look at, 1 refused by tileput";
    const verdict_case cases[] = {
        {"near two",
         [&](const fs::path& dir) { write_png_picture(dir, rgb_png(near_two, palette)); }, 5,
         refused + "  --fix cannot mend it: 1 tile-sheet pixel in 1 tile lies near two of the four "
                   "tile colours:\n"
                   "    page 5 tile $049: 1 pixel at 77,21 (#060606)\n",
         one_refused, status_refused},
        {"near two, and near none",
         [&](const fs::path& dir) { write_png_picture(dir, rgb_png(both, palette)); }, 5,
         refused +
             "  --fix cannot mend it: 2 tile-sheet pixels in 1 tile show none of the four tile "
             "colours, or lie near two:\n"
             "    page 5 tile $049: 2 pixels, the first at 77,21 (#060606)\n",
         one_refused, status_refused},
    };
    check_verdicts(cases, {"--png", "--colors", close_colours});
}

// Another spelling of N.PNG, newer, with --png; and without it an N.PNG newer than N.PCX,
// or N.PCX newer than N.PNG with it: the edit may be in the file the run does not read.
TEST(tilecheck_png, pictures_saved_under_other_names) {
    const auto newer = [](const std::string& name, const bytes& file, const std::string& than) {
        return [=](const fs::path& dir) {
            write_file(dir / name, file);
            fs::last_write_time(dir / than,
                                fs::last_write_time(dir / name) - std::chrono::hours(1));
        };
    };
    const auto older = [](const std::string& name, const bytes& file, const std::string& than) {
        return [=](const fs::path& dir) {
            write_file(dir / name, file);
            fs::last_write_time(dir / name,
                                fs::last_write_time(dir / than) - std::chrono::hours(1));
        };
    };
    const bytes png_edit = palette_png(edited_picture(), cga_palette());
    const bytes pcx_edit = indexed_file(edited_picture(), cga_palette());
    const std::string look =
        "5 picture(s): 4 unchanged, 0 edited, 1 to look at, 0 refused by tileput";
    const std::string look_png = "5.PNG: look at it before tileput packs it\n" +
                                 std::string(by_values) +
                                 "  as tileput packs it, no tile changed\n";
    const verdict_case with_png[] = {
        {"5.png", newer("5.png", png_edit, "5.PNG"), 5,
         look_png + "  5.png is newer than 5.PNG and may hold the edit: tileput reads only 5.PNG\n",
         look, status_look},
        {"5.PNG.png", newer("5.PNG.png", png_edit, "5.PNG"), 5,
         look_png +
             "  5.PNG.png is newer than 5.PNG and may hold the edit: tileput reads only 5.PNG\n",
         look, status_look},
        {"5.PCX", newer("5.PCX", pcx_edit, "5.PNG"), 5,
         look_png + "  5.PCX is newer than 5.PNG and may hold the edit: tileput reads it only "
                    "without --png\n",
         look, status_look},
        {"an older 5.PCX", older("5.PCX", pcx_edit, "5.PNG"), 5,
         "5.PNG: packs as drawn, no tile changed\n" + std::string(by_values),
         "5 picture(s): 5 unchanged, 0 edited, 0 to look at, 0 refused by tileput", 0},
    };
    check_verdicts(with_png, {"--png"});
    const verdict_case without_png[] = {
        {"5.PNG", newer("5.PNG", png_edit, "5.PCX"), 5,
         "5.PCX: look at it before tileput packs it\n"
         "  as tileput packs it, no tile changed\n"
         "  5.PNG is newer than 5.PCX and may hold the edit: tileput reads it only with --png\n",
         look, status_look},
        {"5.png", newer("5.png", png_edit, "5.PCX"), 5,
         "5.PCX: look at it before tileput packs it\n"
         "  as tileput packs it, no tile changed\n"
         "  5.png is newer than 5.PCX and may hold the edit: tileput reads it only with --png\n",
         look, status_look},
        {"an older 5.PNG: the report as before", older("5.PNG", png_edit, "5.PCX"), 5,
         "5.PCX: packs as drawn, no tile changed\n",
         "5 picture(s): 5 unchanged, 0 edited, 0 to look at, 0 refused by tileput", 0},
        {"5.PNG alone",
         [&](const fs::path& dir) {
             fs::remove(dir / "5.PCX");
             write_file(dir / "5.PNG", png_edit);
         },
         5,
         "5.PCX: tileput refuses it: Couldn't find file: 5.PCX\n"
         "  5.PNG may hold this picture: tileput reads it only with --png\n",
         "5 picture(s): 4 unchanged, 0 edited, 0 to look at, 1 refused by tileput", status_refused},
    };
    check_verdicts(without_png);
}

// --fix mends a PNG picture into the one tilegrab --png writes of the intended page,
// keeping the picture as saved as 5.ORIG.PNG; tileput --png packs the intended image.
TEST(tilecheck_png, fix_keeps_the_picture_as_saved_as_orig_png) {
    const game_directory intended_game({"--png"});
    write_file(intended_game.dir / "GAME.NES", intended_rom());
    ASSERT_EQ(
        run_program(tilegrab_program(), {"GAME.NES", "--png"}, intended_game.dir.path()).status, 0);
    const bytes intended_picture = read_file(intended_game.dir / "5.PNG");

    const game_directory game({"--png"});
    const auto& dir = game.dir;
    const bytes saved = blue_seven_png();
    write_png_picture(dir.path(), saved);
    const auto fixed = run_tilecheck(dir.path(), {"GAME.NES", "--png", "--fix"});
    EXPECT_EQ(fixed.out, report_with(5,
                                     "5.PNG: mended by --fix: renumbered colours, values 4 to 255; "
                                     "the picture as saved is kept as 5.ORIG.PNG\n"
                                     "5.PNG: packs as drawn, " +
                                         std::string(edited_tiles) + "\n" + std::string(by_values),
                                     "5 picture(s): 4 unchanged, 1 edited, 0 to look at, 0 refused "
                                     "by tileput, 1 mended by --fix\n",
                                     true));
    EXPECT_EQ(fixed.status, 0);
    EXPECT_TRUE(holds(dir / "5.ORIG.PNG", saved));
    EXPECT_TRUE(holds(dir / "5.PNG", intended_picture));
    EXPECT_EQ(files_in(dir.path()),
              names({"GAME.NES", "1.PNG", "2.PNG", "3.PNG", "4.PNG", "5.PNG", "5.ORIG.PNG"}));

    const auto packed = run_program(tileput_program(), {"GAME.NES", "5", "--png"}, dir.path());
    EXPECT_EQ(packed.status, 0) << packed.out;
    EXPECT_TRUE(holds(dir / "GAME.NES", intended_rom()));
}

// With --colors, tilecheck --png reads the pictures by the chosen colours, as tileput --png
// does: one grabbed in them by values, one in today's four not at all.
TEST(tilecheck_png, pictures_in_chosen_colours_read_by_them) {
    const std::vector<std::string> options{"--png", "--colors", chosen_option};
    const game_directory game(options);
    const std::vector<std::string> arguments{"GAME.NES", "--png", "--colors", chosen_option};
    const auto as_grabbed = run_tilecheck(game.dir.path(), arguments);
    EXPECT_EQ(as_grabbed.out,
              report_with(5, "5.PNG: packs as drawn, no tile changed\n" + std::string(by_values),
                          "5 picture(s): 5 unchanged, 0 edited, 0 to look at, 0 refused by "
                          "tileput\n",
                          true));
    EXPECT_EQ(as_grabbed.status, 0);

    write_png_picture(game.dir.path(), palette_png(drawn_picture(), cga_palette()));
    const auto todays = run_tilecheck(game.dir.path(), arguments);
    EXPECT_NE(todays.out.find("5.PNG: tileput refuses it: Tile $000 at 0,0 shows #000000, none "
                              "of the four tile colours!\n" +
                              std::string(by_colour)),
              std::string::npos)
        << todays.out;
    EXPECT_EQ(todays.out.find("today's four tile colours"), std::string::npos) << todays.out;
    EXPECT_EQ(todays.status, status_refused);
}

}  // namespace
