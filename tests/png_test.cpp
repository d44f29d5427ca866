// --png: tilegrab's PNG pictures against its PCX pictures of the same pages, tileput's
// reading of every form a paint program saves against the PCX route, and each refusal
// with the ROM image as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/constants.hpp"
#include "model/pcx_decoder.hpp"
#include "model/pcx_file.hpp"
#include "model/png_file.hpp"
#include "model/rom_images.hpp"
#include "model/tile_sheet.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace model;
using names = std::set<std::string>;

const std::string rom_name = "GAME.NES";
const fs::path sample_rom = PNG_SAMPLE_ROM;
constexpr int status_refused = 10;
constexpr std::size_t palette_size = 768;

// The PCX picture tilegrab writes of these values: its header, run-length rows, trailer.
bytes pcx_of(std::span<const std::uint8_t> values) {
    bytes file = tilegrab_header();
    for (std::size_t y = 0; y < height; ++y) {
        const bytes row = run_length(values.subspan(y * width, width));
        file.insert(file.end(), row.begin(), row.end());
    }
    return joined(file, tilegrab_trailer());
}

// The standard four colours and the PCX picture's 256 palette entries.
bytes written_palette() {
    return cga_palette();
}

// The picture that tests pack: page 1 of `image` with a stroke of each value across tiles,
// and a value of 4 to 255 in a few places, which packs as 0.
picture edited_picture(const bytes& image) {
    picture drawn = picture_of(image, 1);
    const std::array lines{line{3, 10, 40, 10, 1}, line{15, 2, 15, 60, 2}, line{60, 37, 120, 37, 3},
                           line{20, 24, 20, 100, 0}};
    drawn = with_lines(drawn, lines);
    drawn[5 * width + 7] = 4;
    drawn[6 * width + 100] = 0xC7;
    drawn[150 * width + 300] = 9;  // outside the sheet
    return drawn;
}

// Runs tileput on `files` (name, bytes) beside the image, with `options` after the count.
struct put_run {
    program_result result;
    bytes image;  // the ROM image after the run
    names left;
};

put_run put(const bytes& image, const std::vector<std::pair<std::string, bytes>>& files,
            const std::vector<std::string>& options, int count = 1) {
    const scratch_directory dir;
    write_file(dir / rom_name, image);
    for (const auto& [name, content] : files) {
        write_file(dir / name, content);
    }
    std::vector<std::string> arguments{rom_name, std::to_string(count)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    put_run run{run_program(tileput_program(), arguments, dir.path()), {}, {}};
    run.image = read_file(dir / rom_name);
    run.left = files_in(dir.path());
    return run;
}

// The image the PCX route packs from these values.
bytes packed_by_pcx(const bytes& image, std::span<const std::uint8_t> values) {
    const put_run run = put(image, {{"1.PCX", pcx_of(values)}}, {});
    EXPECT_EQ(run.result.status, 0) << run.result.out;
    return run.image;
}

// --- tilegrab --png ----------------------------------------------------------------------

struct grab_case {
    const char* name;
    bytes image;
    std::vector<std::string> options;
};

std::vector<grab_case> grab_cases() {
    const bytes sample = read_file(sample_rom);
    return {
        {"sample", sample, {}},
        {"busy pages", complete_rom(1, 2, 7), {}},
        {"sample in tables", sample, {"--layout", "tables"}},
        {"busy in 8x16 with colours",
         complete_rom(1, 1, 3),
         {"--layout=8x16", "--colors", "0F,16,27,30"}},
        // Far enough apart for a PCX reader too: colours too close are warned of in other
        // words and at another distance for PNG pictures (colours_test).
        {"colours per picture", sample, {"--colors", "2-3=#001020,#506070,#A0B0C0,#F0F8FF"}},
    };
}

// Each N.PNG holds the pixel values and the 256 palette entries of N.PCX of the same run,
// as an 8-bit palette picture of 320 x 200, and is no larger; the words are the same but
// for the names.
TEST(png_grab, writes_the_pcx_pictures_values_and_palette_no_larger) {
    for (const grab_case& c : grab_cases()) {
        SCOPED_TRACE(c.name);
        const scratch_directory pcx_dir;
        const scratch_directory png_dir;
        write_file(pcx_dir / rom_name, c.image);
        write_file(png_dir / rom_name, c.image);
        std::vector<std::string> arguments{rom_name};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const program_result pcx_run = run_program(tilegrab_program(), arguments, pcx_dir.path());
        arguments.emplace_back("--png");
        const program_result png_run = run_program(tilegrab_program(), arguments, png_dir.path());
        ASSERT_EQ(pcx_run.status, 0) << pcx_run.out;
        EXPECT_EQ(png_run.status, 0);
        EXPECT_EQ(png_run.out, as_png_words(pcx_run.out));
        EXPECT_EQ(png_run.err, "");
        const int pages = page_count(c.image);
        names expected{rom_name};
        for (int n = 1; n <= pages; ++n) {
            SCOPED_TRACE(n);
            const std::string stem = std::to_string(n);
            expected.insert(stem + ".PNG");
            const bytes pcx = read_file(pcx_dir / (stem + ".PCX"));
            const bytes png = read_file(png_dir / (stem + ".PNG"));
            EXPECT_LE(png.size(), pcx.size());
            picture values(pixel_count + 1, 0);
            ASSERT_EQ(load(pcx, values), outcome::loaded);
            values.resize(pixel_count);
            const read_png_picture read = read_png(png);
            ASSERT_EQ(read.fault, "");
            EXPECT_EQ(read.width, width);
            EXPECT_EQ(read.height, height);
            EXPECT_EQ(read.depth, 8);
            EXPECT_EQ(read.colour_type, palette_type);
            EXPECT_EQ(read.interlace, 0);
            EXPECT_EQ(read.palette, bytes(pcx.end() - palette_size, pcx.end()));
            EXPECT_TRUE(read.samples == values);
        }
        EXPECT_EQ(files_in(png_dir.path()), expected);
    }
}

// tilegrab --png leaves every N.PCX as it was; tileput --png packs its own pictures back
// into the image unchanged.
TEST(png_grab, leaves_the_pcx_pictures_alone_and_round_trips) {
    const bytes image = read_file(sample_rom);
    const scratch_directory dir;
    write_file(dir / rom_name, image);
    const bytes old_pcx{1, 2, 3};
    write_file(dir / "2.PCX", old_pcx);
    const program_result grabbed = run_program(tilegrab_program(), {rom_name, "--png"}, dir.path());
    ASSERT_EQ(grabbed.status, 0) << grabbed.out;
    EXPECT_TRUE(holds(dir / "2.PCX", old_pcx));
    const int pages = page_count(image);
    const program_result put_back =
        run_program(tileput_program(), {rom_name, std::to_string(pages), "--png"}, dir.path());
    const std::string both = "Both 2.PNG and 2.PCX are here: 2.PNG is packed\n";
    std::string expected = as_png_words(tileput_success(image, pages, rom_name));
    expected.insert(expected.find("Loading 2.PNG"), both);
    EXPECT_EQ(put_back.out, expected);
    EXPECT_EQ(put_back.status, 0);
    EXPECT_TRUE(holds(dir / rom_name, image));
    EXPECT_TRUE(holds(dir / "BACKUP.NES", image));
    EXPECT_TRUE(holds(dir / "2.PCX", old_pcx));
}

// A picture that cannot be created stops the run as a PCX picture does, status 3.
TEST(png_grab, stops_at_a_picture_that_cannot_be_created) {
    const bytes image = complete_rom(2, 1);
    const scratch_directory dir;
    write_file(dir / rom_name, image);
    fs::create_directory(dir / "3.PNG");
    const program_result run = run_program(tilegrab_program(), {rom_name, "--png"}, dir.path());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, tilegrab_through_reading(image.size()) +
                           tilegrab_announcement(32768, 8192, 5) +
                           "Writing 1.PNG...Ok\nWriting 2.PNG...Ok\nWriting 3.PNG...Failed!\n"
                           "Couldn't write file: 3.PNG: Is a directory");
    EXPECT_EQ(files_in(dir.path()), (names{rom_name, "1.PNG", "2.PNG", "3.PNG"}));
    EXPECT_TRUE(fs::is_empty(dir / "3.PNG"));
}

// --- tileput --png: the forms a paint program saves ------------------------------------

struct form_case {
    const char* name;
    bytes file;
    std::vector<std::string> options = {};
};

// Values 0 to 3 only: the pictures that lose nothing in colour.
picture tile_values_only(picture drawn) {
    for (std::uint8_t& value : drawn) {
        value = value < 4 ? value : std::uint8_t{0};
    }
    return drawn;
}

bytes first_entries(const bytes& palette, std::size_t entries) {
    return {palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(3 * entries)};
}

std::vector<form_case> form_cases(const picture& drawn) {
    const bytes palette = written_palette();
    std::vector<form_case> cases;
    // By values: values 4 to 255 kept, and packed as 0.
    cases.push_back({"palette by values, values above 3", palette_png(drawn, palette)});
    const picture tiles = tile_values_only(drawn);
    const std::vector<std::uint16_t> values(tiles.begin(), tiles.end());
    // 2- and 4-bit palettes, the four colours first.
    for (const std::uint8_t depth : {std::uint8_t{2}, std::uint8_t{4}}) {
        const std::size_t entries = std::size_t{1} << depth;
        cases.push_back(
            {depth == 2 ? "2-bit palette" : "4-bit palette",
             png_file({.depth = depth, .palette = first_entries(palette, entries)}, values)});
    }
    // The palette reordered: entry k shows colour 3 - k.
    bytes reversed = palette;
    std::vector<std::uint16_t> reordered;
    for (std::size_t k = 0; k < 4; ++k) {
        std::copy_n(palette.begin() + static_cast<std::ptrdiff_t>(3 * (3 - k)), 3,
                    reversed.begin() + static_cast<std::ptrdiff_t>(3 * k));
    }
    for (const std::uint8_t value : tiles) {
        reordered.push_back(static_cast<std::uint16_t>(3 - value));
    }
    cases.push_back({"palette reordered", png_file({.palette = reversed}, reordered)});
    // The palette cut to the four colours, in 8 bits.
    cases.push_back(
        {"palette cut to four", png_file({.palette = first_entries(palette, 4)}, values)});
    cases.push_back(
        {"RGB", png_file({.colour_type = rgb_type}, colour_samples(tiles, palette, 3, 8))});
    cases.push_back(
        {"RGBA, half transparent",
         png_file({.colour_type = rgba_type}, colour_samples(tiles, palette, 4, 8, 0x80))});
    cases.push_back({"16-bit RGB", png_file({.depth = 16, .colour_type = rgb_type},
                                            colour_samples(tiles, palette, 3, 16))});
    // Every colour off by the tolerance, in a different channel for each value.
    bytes drifted = palette;
    drifted[0] = 8;
    drifted[5] = 0xAA - 8;
    drifted[7] = 0xAA + 8;
    drifted[9] = 8;
    cases.push_back({"RGB within 0x08",
                     png_file({.colour_type = rgb_type}, colour_samples(tiles, drifted, 3, 8))});
    // Grey, where the chosen colours are greys.
    const std::array<std::uint16_t, 4> greys{0x00, 0x55, 0xAA, 0xFF};
    std::vector<std::uint16_t> grey;
    for (const std::uint8_t value : tiles) {
        grey.push_back(greys.at(value));
    }
    cases.push_back({"grey with grey colours",
                     png_file({.colour_type = grey_type}, grey),
                     {"--colors", "#000000,#555555,#AAAAAA,#FFFFFF"}});
    // An editor's chunks: gamma, text, transparency, a private chunk, after the image too.
    const bytes gamma{0, 0, 0xB1, 0x8F};
    const bytes text{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
    const bytes transparency{0x00, 0x80};
    cases.push_back({"extra chunks", png_file({.palette = palette,
                                               .before_image = {png_chunk("gAMA", gamma),
                                                                png_chunk("tRNS", transparency),
                                                                png_chunk("prVt", text)},
                                               .after_image = {png_chunk("tEXt", text)}},
                                              values)});
    return cases;
}

// Every form packs to the bytes that the PCX picture of the same values packs to; values
// 4 to 255 of a picture read by values pack as 0, and strokes outside the sheet in any
// colour refuse nothing.
TEST(png_put, every_form_packs_as_the_pcx_route) {
    const bytes image = complete_rom(1, 1, 5);
    const picture drawn = edited_picture(image);
    const bytes by_pcx = packed_by_pcx(image, drawn);
    ASSERT_NE(by_pcx, image);
    for (form_case& c : form_cases(drawn)) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.emplace_back("--png");
        const put_run run = put(image, {{"1.PNG", c.file}}, options);
        EXPECT_EQ(run.result.out, as_png_words(tileput_success(image, 1, rom_name)));
        EXPECT_EQ(run.result.status, 0);
        EXPECT_TRUE(run.image == by_pcx);
    }
}

// A colour that is none of the four outside the tile sheet refuses nothing.
TEST(png_put, strokes_outside_the_sheet_refuse_nothing) {
    const bytes image = complete_rom(1, 1, 5);
    const picture drawn = tile_values_only(edited_picture(image));
    std::vector<std::uint16_t> samples = colour_samples(drawn, written_palette(), 3, 8);
    for (std::size_t x = 250; x < 320; ++x) {
        const std::size_t at = 3 * (140 * width + x);
        samples[at] = 0x12;
        samples[at + 1] = 0x80;
    }
    const put_run run =
        put(image, {{"1.PNG", png_file({.colour_type = rgb_type}, samples)}}, {"--png"});
    EXPECT_EQ(run.result.status, 0) << run.result.out;
    EXPECT_TRUE(run.image == packed_by_pcx(image, drawn));
}

// --- tileput --png: refusals ------------------------------------------------------------

struct refusal_case {
    const char* name;
    bytes file;
    std::string said;  // after "Loading 1.PNG..."
    std::vector<std::string> options = {};
};

// The file with a bit of the CRC of its first chunk of that type flipped.
bytes with_bad_crc(bytes file, std::string_view type) {
    const auto found = std::search(file.begin(), file.end(), type.begin(), type.end());
    const auto at = static_cast<std::size_t>(found - file.begin());
    const std::uint32_t length = be32_at(file, at - 4);
    file[at + 4 + length + 3] ^= 0x01;
    return file;
}

std::vector<refusal_case> refusal_cases(const picture& drawn) {
    const bytes palette = written_palette();
    const picture tiles = tile_values_only(drawn);
    const bytes good = palette_png(tiles, palette);
    const bytes text{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
    const bytes with_text =
        png_file({.palette = palette, .before_image = {png_chunk("tEXt", text)}},
                 std::vector<std::uint16_t>(tiles.begin(), tiles.end()));
    std::vector<refusal_case> cases{
        {"empty", {}, "Failed!\nNot a PNG file!"},
        {"a PCX picture", pcx_of(tiles), "Failed!\nNot a PNG file!"},
        {"cut in the image data", cut(good, good.size() / 2),
         "Failed!\nPNG file is damaged, it ends too early!"},
        {"cut before IEND", cut(good, good.size() - 12),
         "Failed!\nPNG file is damaged, it ends too early!"},
        {"bad CRC in IDAT", with_bad_crc(good, "IDAT"),
         "Failed!\nPNG file is damaged: IDAT: CRC error!"},
        {"bad CRC in an ancillary chunk", with_bad_crc(with_text, "tEXt"),
         "Failed!\nPNG file is damaged: tEXt: CRC error!"},
        {"another size",
         png_file({.width = 320, .height = 240, .palette = palette},
                  std::vector<std::uint16_t>(std::size_t{320} * 240, 1)),
         "Failed!\nOnly 320*200 PNG files supported!"},
        {"a small one",
         png_file({.width = 32, .height = 20, .palette = palette},
                  std::vector<std::uint16_t>(std::size_t{32} * 20, 1)),
         "Failed!\nOnly 320*200 PNG files supported!"},
    };
    // A header that declares 100,000 x 100,000 pixels, with no image behind it.
    bytes enormous(png_signature.begin(), png_signature.end());
    bytes header;
    put_be32(header, 100000);
    put_be32(header, 100000);
    header.insert(header.end(), {8, palette_type, 0, 0, 0});
    const bytes ihdr = png_chunk("IHDR", header);
    enormous.insert(enormous.end(), ihdr.begin(), ihdr.end());
    cases.push_back(
        {"an enormous declared size", enormous,
         "Failed!\nPNG file is damaged: Invalid IHDR data (Image height exceeds user limit in "
         "IHDR)!"});
    // A chunk that declares 64 MiB.
    bytes huge_chunk = good;
    bytes declared;
    put_be32(declared, 64U << 20);
    const auto plte = std::search(huge_chunk.begin(), huge_chunk.end(), std::begin("PLTE"),
                                  std::begin("PLTE") + 4);
    std::copy(declared.begin(), declared.end(), plte - 4);
    cases.push_back({"a chunk that declares 64 MiB", huge_chunk,
                     "Failed!\nPNG file is damaged: PLTE: chunk data is too large!"});
    // A private chunk of 2 MiB, past the 1 MiB that libpng is let take for a chunk.
    bytes long_text = text;
    long_text.resize(std::size_t{2} << 20, 'x');
    cases.push_back({"a chunk of 2 MiB",
                     png_file({.palette = palette, .before_image = {png_chunk("prVt", long_text)}},
                              std::vector<std::uint16_t>(tiles.begin(), tiles.end())),
                     "Failed!\nPNG file is damaged: prVt: chunk data is too large!"});
    // By colour: the first tile-sheet pixel, row by row, whose colour is none of the four.
    std::vector<std::uint16_t> samples = colour_samples(tiles, palette, 3, 8);
    const std::size_t stray_at = 3 * (21 * width + 77);  // tile $049 of the rows layout
    samples[stray_at] = 0x80;
    samples[stray_at + 1] = 0x80;
    samples[stray_at + 2] = 0x80;
    samples[3 * (100 * width + 200)] = 0x30;
    cases.push_back({"a colour none of the four", png_file({.colour_type = rgb_type}, samples),
                     "Failed!\nTile $049 at 77,21 shows #808080, none of the four tile colours!"});
    cases.push_back({"the same in the tables layout",
                     png_file({.colour_type = rgb_type}, samples),
                     "Failed!\nTile $029 at 77,21 shows #808080, none of the four tile colours!",
                     {"--layout", "tables"}});
    // Just past the tolerance.
    std::vector<std::uint16_t> past = colour_samples(tiles, palette, 3, 8);
    past[3 * (3 * width + 2) + 2] = 0xAA - 9;
    past[3 * (3 * width + 2)] = 0;
    past[3 * (3 * width + 2) + 1] = 0;
    cases.push_back({"blue 9 away", png_file({.colour_type = rgb_type}, past),
                     "Failed!\nTile $000 at 2,3 shows #0000A1, none of the four tile colours!"});
    // Two chosen colours 0x10 apart: a colour half-way lies near both.
    bytes chosen = palette;
    chosen[3] = 0x10;
    chosen[5] = 0;
    std::vector<std::uint16_t> between = colour_samples(tiles, chosen, 3, 8);
    between[3 * (9 * width + 300)] = 0x40;  // outside the sheet: no refusal
    between[3 * (9 * width + 30)] = 0x08;
    between[3 * (9 * width + 30) + 1] = 0;
    between[3 * (9 * width + 30) + 2] = 0;
    cases.push_back({"near two chosen colours",
                     png_file({.colour_type = rgb_type}, between),
                     "Failed!\nTile $023 at 30,9 shows #080000, near two of the four tile colours!",
                     {"--colors", "#000000,#100000,#00AA00,#00AAAA"}});
    return cases;
}

// Each refusal: its line under "Loading 1.PNG...", status 10, the backup written and the
// ROM image as it was, no other file left.
TEST(png_put, refusals_leave_the_image_as_it_was) {
    const bytes image = complete_rom(1, 1, 5);
    const picture drawn = edited_picture(image);
    for (refusal_case& c : refusal_cases(drawn)) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.emplace_back("--png");
        const put_run run = put(image, {{"1.PNG", c.file}}, options);
        EXPECT_EQ(run.result.out,
                  as_png_words(tileput_through_dumping(image, 1)) + "Loading 1.PNG..." + c.said);
        EXPECT_EQ(run.result.status, status_refused);
        EXPECT_EQ(run.result.err, "");
        EXPECT_TRUE(run.image == image);
        EXPECT_EQ(run.left, (names{rom_name, "BACKUP.NES", "1.PNG"}));
    }
}

// A missing N.PNG is refused as a missing N.PCX is, an N.PCX beside it unread.
TEST(png_put, a_missing_png_is_refused_as_a_missing_pcx) {
    const bytes image = complete_rom(1, 1, 5);
    const picture drawn = tile_values_only(edited_picture(image));
    const put_run run =
        put(image, {{"1.PNG", palette_png(drawn, written_palette())}, {"2.PCX", pcx_of(drawn)}},
            {"--png"}, 2);
    EXPECT_EQ(run.result.out, as_png_words(tileput_through_dumping(image, 2)) +
                                  "Loading 1.PNG...Ok\nLoading 2.PNG...Failed!\n"
                                  "Couldn't find file: 2.PNG");
    EXPECT_EQ(run.result.status, status_refused);
    EXPECT_TRUE(run.image == image);
    EXPECT_EQ(run.left, (names{rom_name, "BACKUP.NES", "1.PNG", "2.PCX"}));
}

// A folder named 1.PNG is no picture: refused as a missing one, with no word of 1.PCX.
TEST(png_put, a_folder_in_the_pictures_place_is_refused_as_missing) {
    const bytes image = complete_rom(1, 1, 5);
    const scratch_directory dir;
    write_file(dir / rom_name, image);
    write_file(dir / "1.PCX", pcx_of(picture_of(image, 1)));
    fs::create_directory(dir / "1.PNG");
    const program_result run = run_program(tileput_program(), {rom_name, "1", "--png"}, dir.path());
    EXPECT_EQ(run.out, as_png_words(tileput_through_dumping(image, 1)) +
                           "Loading 1.PNG...Failed!\nCouldn't find file: 1.PNG");
    EXPECT_EQ(run.status, status_refused);
    EXPECT_TRUE(holds(dir / rom_name, image));
}

}  // namespace
