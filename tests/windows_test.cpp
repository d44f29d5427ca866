// The Windows build under wine against the Linux build, on the same inputs: the same
// exit statuses, the same files byte for byte, and the same output once each LF of the
// Linux build is read as the CR LF of a Windows console. Then what the replace of a ROM
// image does while another program holds it open.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "model/constants.hpp"
#include "model/pcx_file.hpp"
#include "model/rom_images.hpp"
#include "program_runner.hpp"

namespace fs = std::filesystem;

namespace {

using file_map = std::map<std::string, std::vector<std::uint8_t>>;

constexpr std::uint8_t line_feed = 0x0A;
constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t end_of_file_mark = 0x1A;  // ends a text-mode read on Windows
constexpr std::size_t header_rest_start = 6;
constexpr int wine_start_attempts = 3;

using model::entry_bytes;
using model::palette_bytes;
using model::rgb;
using model::tile_colours;

constexpr std::size_t blue_value = 1;
constexpr rgb red = model::cga_colours[4];
constexpr std::size_t red_dot_x = 11;  // in tile $021
constexpr std::size_t red_dot_y = 10;

// These tests name wine and the programs themselves: a prefix of the build tree's, quiet,
// and no display.
void prepare_wine() {
    setenv("WINEPREFIX", WINE_PREFIX, 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("TILES_RUNNER");
    unsetenv("TILES_CRLF");
}

// A complete image whose every other byte, the rest of the header included, is a line
// end or an end-of-file mark, in every order.
std::vector<std::uint8_t> line_end_rom(std::uint32_t seed) {
    std::vector<std::uint8_t> image = model::complete_rom(2, 1, seed);
    constexpr std::uint8_t marks[] = {line_feed, carriage_return, end_of_file_mark, carriage_return,
                                      line_feed, line_feed,       end_of_file_mark};
    for (std::size_t i = header_rest_start; i < image.size(); i += 2) {
        image[i] = marks[(i / 2) % std::size(marks)];
    }
    return image;
}

// The first `size` bytes of the image's CHR page, its last: a dump of the pattern tables.
std::vector<std::uint8_t> chr_page(const std::vector<std::uint8_t>& image,
                                   std::size_t size = model::page_size) {
    const auto start = image.end() - static_cast<std::ptrdiff_t>(model::page_size);
    return {start, start + static_cast<std::ptrdiff_t>(size)};
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// What the Linux build prints, as a Windows console program prints it.
std::string with_crlf(const std::string& text) {
    std::string crlf;
    for (const char c : text) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    return crlf;
}

file_map files_in(const fs::path& directory) {
    file_map files;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        files[entry.path().filename().string()] = read_file(entry.path());
    }
    return files;
}

std::vector<std::string> names_of(const file_map& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
        names.push_back(name);
    }
    return names;
}

// Pictures as paint programs save them, made here so that both builds read the same.

// A 320 x 200 picture in RGB colour (8 bits in 3 planes, stored without run-length codes),
// which tileput refuses: the tile sheet in stripes of the four tile colours, the rest
// black; with `red_dot`, one pixel red, a colour that is none of them.
std::vector<std::uint8_t> rgb_picture(bool red_dot) {
    std::vector<std::uint32_t> colours(model::pixel_count);
    for (std::size_t y = 0; y < model::height; ++y) {
        for (std::size_t x = 0; x < model::width; ++x) {
            const bool in_sheet = x < model::sheet_width && y < model::sheet_height;
            rgb colour =
                tile_colours.at(in_sheet ? (x / model::tile_side + y) % tile_colours.size() : 0);
            if (red_dot && x == red_dot_x && y == red_dot_y) {
                colour = red;
            }
            colours[y * model::width + x] =
                std::uint32_t{colour[0]} << 16U | std::uint32_t{colour[1]} << 8U | colour[2];
        }
    }
    return model::variant_file({.planes = 3, .encoding = model::stored_encoding, .resolution = 0},
                               colours, {});
}

void save_in_rgb(const fs::path& picture, bool red_dot) {
    write_file(picture, rgb_picture(red_dot));
}

// The palette at the end of the picture with the colours of values 1 and 2 swapped, as a
// program that numbers the colours its own way saves it: each value shows another colour.
void swap_blue_and_green(const fs::path& picture) {
    std::vector<std::uint8_t> file = read_file(picture);
    const auto blue = file.begin() + static_cast<std::ptrdiff_t>(file.size() - palette_bytes +
                                                                 blue_value * entry_bytes);
    const auto green = blue + entry_bytes;
    std::swap_ranges(blue, green, green);
    write_file(picture, file);
}

// The sample's pictures after a paint program: 3.PCX saved in RGB, 4.PCX saved in RGB
// with a colour of none of the tiles, 5.PCX renumbered.
void paint_sample_pictures(const fs::path& directory) {
    save_in_rgb(directory / "3.PCX", false);
    save_in_rgb(directory / "4.PCX", true);
    swap_blue_and_green(directory / "5.PCX");
}

// 5.PCX renumbered once more, after --fix has mended it.
void paint_picture_5_again(const fs::path& directory) {
    swap_blue_and_green(directory / "5.PCX");
}

enum class program { tilegrab, tileput, tilecheck, tilefind, pcx_to_png };

struct program_builds {
    const char* name;
    const char* linux_build;
    const char* windows_build;
};

// In the order of `program`.
constexpr std::array<program_builds, 5> builds{{
    {"tilegrab", LINUX_TILEGRAB, WINDOWS_TILEGRAB},
    {"tileput", LINUX_TILEPUT, WINDOWS_TILEPUT},
    {"tilecheck", LINUX_TILECHECK, WINDOWS_TILECHECK},
    {"tilefind", LINUX_TILEFIND, WINDOWS_TILEFIND},
    {"pcx_to_png", LINUX_PCX_TO_PNG, WINDOWS_PCX_TO_PNG},
}};

const program_builds& builds_of(program which) {
    return builds.at(static_cast<std::size_t>(which));
}

program_result run_linux(program which, const std::vector<std::string>& arguments,
                         const fs::path& directory) {
    return run_program(builds_of(which).linux_build, arguments, directory);
}

program_result run_windows(program which, const std::vector<std::string>& arguments,
                           const fs::path& directory) {
    std::vector<std::string> command{builds_of(which).windows_build};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Now and then wine ends at once with status 1, before the program has printed its
    // banner; such a start is tried again.
    program_result result;
    for (int attempt = 0; attempt < wine_start_attempts; ++attempt) {
        result = run_program(WINE_PROGRAM, command, directory);
        if (result.status != 1 || !result.out.empty() || !result.err.empty()) {
            break;
        }
    }
    return result;
}

// A run of a program in both directories; or, with `paint` set, an edit of the pictures
// made alike in both.
struct step {
    program which = program::tilegrab;
    std::vector<std::string> arguments;
    void (*paint)(const fs::path& directory) = nullptr;
};

step painted(void (*paint)(const fs::path& directory)) {
    return {.which = program::tilegrab, .arguments = {}, .paint = paint};
}

struct scenario {
    const char* name;
    file_map files;
    std::vector<step> steps;
};

void PrintTo(const scenario& value, std::ostream* out) {
    *out << value.name;
}

class both_builds : public ::testing::TestWithParam<scenario> {
  protected:
    void SetUp() override { prepare_wine(); }
};

TEST_P(both_builds, give_the_same_statuses_output_and_files) {
    const scenario& tried = GetParam();
    const scratch_directory linux_directory;
    const scratch_directory windows_directory;
    for (const auto& [name, bytes] : tried.files) {
        write_file(linux_directory / name, bytes);
        write_file(windows_directory / name, bytes);
    }
    for (const step& each : tried.steps) {
        if (each.paint != nullptr) {
            each.paint(linux_directory.path());
            each.paint(windows_directory.path());
            continue;
        }
        SCOPED_TRACE(builds_of(each.which).name);
        const program_result linux_run =
            run_linux(each.which, each.arguments, linux_directory.path());
        const program_result windows_run =
            run_windows(each.which, each.arguments, windows_directory.path());
        EXPECT_EQ(windows_run.status, linux_run.status);
        EXPECT_EQ(windows_run.out, with_crlf(linux_run.out));
        EXPECT_EQ(windows_run.err, "");
        EXPECT_EQ(linux_run.err, "");

        const file_map linux_files = files_in(linux_directory.path());
        const file_map windows_files = files_in(windows_directory.path());
        ASSERT_EQ(names_of(windows_files), names_of(linux_files));
        for (const auto& [name, bytes] : linux_files) {
            EXPECT_TRUE(windows_files.at(name) == bytes) << name << " differs";
        }
    }
}

const step grab_game{program::tilegrab, {"GAME.NES"}};
const step check_game{program::tilecheck, {"GAME.NES"}};

INSTANTIATE_TEST_SUITE_P(
    windows, both_builds,
    ::testing::Values(
        scenario{
            "pages_full_of_line_ends", {{"GAME.NES", line_end_rom(1)}}, {grab_game, check_game}},
        scenario{"pictures_packed_back",
                 {{"GAME.NES", line_end_rom(1)}, {"OTHER.NES", line_end_rom(2)}},
                 {{program::tilegrab, {"OTHER.NES"}},
                  {program::tileput, {"GAME.NES", "4"}},
                  {program::tileput, {"GAME.NES", "5"}},
                  check_game}},
        scenario{"sample_pictures_checked_and_mended",
                 {{"SAMPLE.NES", read_file(SAMPLE_ROM)}},
                 {{program::tilegrab, {"SAMPLE.NES"}},
                  painted(paint_sample_pictures),
                  {program::tilecheck, {"SAMPLE.NES"}},
                  {program::tilecheck, {"SAMPLE.NES", "--fix"}},
                  painted(paint_picture_5_again),
                  {program::tilecheck, {"SAMPLE.NES", "5", "--fix"}},
                  {program::tileput, {"SAMPLE.NES", "3"}}}},
        scenario{"usage_texts",
                 {},
                 {{program::tilegrab, {}},
                  {program::tileput, {"GAME.NES"}},
                  {program::tilecheck, {}},
                  {program::tilecheck, {"GAME.NES", "--all"}}}},
        scenario{"layouts_and_the_guard",
                 {{"SAMPLE.NES", read_file(SAMPLE_ROM)}},
                 {{program::tilegrab, {"SAMPLE.NES", "--layout", "tables"}},
                  {program::tilecheck, {"SAMPLE.NES", "--layout=tables"}},
                  {program::tilecheck, {"SAMPLE.NES", "--fix"}},
                  {program::tileput, {"SAMPLE.NES", "5"}},
                  {program::tileput, {"SAMPLE.NES", "5", "--layout", "tables"}},
                  {program::tilegrab, {"SAMPLE.NES", "--layout=8x16"}},
                  {program::tileput, {"SAMPLE.NES", "5", "--any-layout"}}}},
        scenario{"option_usage_errors",
                 {},
                 {{program::tilegrab, {"--help"}},
                  {program::tileput, {"--help"}},
                  {program::tilecheck, {"--help"}},
                  {program::tilegrab, {"GAME.NES", "--layout", "grid"}},
                  {program::tileput, {"GAME.NES", "2", "--layout"}},
                  {program::tilecheck, {"GAME.NES", "--layout=rows", "--layout=rows"}}}},
        // The same versions of libpng and zlib, built for Windows from Debian's sources,
        // write the same PNG files as the Linux build's.
        scenario{"pictures_turned_into_png",
                 {{"SAMPLE.NES", read_file(SAMPLE_ROM)}},
                 {{program::tilegrab, {"SAMPLE.NES"}},
                  {program::pcx_to_png, {"5.PCX", "5.PNG"}},
                  {program::pcx_to_png, {"1.PCX", "1-SCALED.PNG", "3"}},
                  {program::pcx_to_png, {"MISSING.PCX", "MISSING.PNG"}},
                  {program::pcx_to_png, {"5.PCX", "5.PNG", "17"}},
                  {program::pcx_to_png, {}}}},
        scenario{"missing_rom_image",
                 {},
                 {{program::tilegrab, {"MISSING.NES"}},
                  {program::tileput, {"MISSING.NES", "1"}},
                  {program::tilecheck, {"MISSING.NES"}}}},
        scenario{"empty_file",
                 {{"GAME.NES", {}}},
                 {grab_game, {program::tileput, {"GAME.NES", "1"}}, check_game}},
        scenario{"not_an_ines_header",
                 {{"GAME.NES", bytes_of("NES\r\n\x1a\r\n")}},
                 {grab_game, {program::tileput, {"GAME.NES", "1"}}, check_game}},
        scenario{"shorter_than_its_header_announces",
                 {{"GAME.NES", model::make_rom(2, 1, 3 * model::page_size)}},
                 {grab_game, {program::tileput, {"GAME.NES", "1"}}, check_game}},
        scenario{"more_pictures_than_pages",
                 {{"GAME.NES", line_end_rom(1)}},
                 {grab_game,
                  {program::tileput, {"GAME.NES", "6"}},
                  {program::tilecheck, {"GAME.NES", "6"}}}},
        scenario{"missing_picture",
                 {{"GAME.NES", line_end_rom(1)}},
                 {{program::tileput, {"GAME.NES", "2"}}, {program::tilecheck, {"GAME.NES", "2"}}}},
        scenario{"count_read_by_its_digits",
                 {{"GAME.NES", line_end_rom(1)}},
                 {grab_game,
                  {program::tileput, {"GAME.NES", "2x"}},
                  {program::tileput, {"GAME.NES", "-3"}},
                  {program::tilecheck, {"GAME.NES", "2x"}}}},
        scenario{"tiles_of_a_dump_found",
                 {{"GAME.NES", line_end_rom(1)},
                  {"PPU.BIN", chr_page(line_end_rom(1))},
                  {"TABLE.BIN", chr_page(line_end_rom(2), 4096)},
                  {"ODD.BIN", bytes_of("\r\n\x1a")}},
                 {{program::tilefind, {"GAME.NES", "PPU.BIN"}},
                  {program::tilefind, {"GAME.NES", "TABLE.BIN", "--table", "1"}},
                  {program::tilefind, {"GAME.NES", "ODD.BIN"}},
                  {program::tilefind, {"GAME.NES", "MISSING.BIN"}},
                  {program::tilefind, {"GAME.NES"}}}}),
    [](const ::testing::TestParamInfo<scenario>& param_info) {
        return std::string(param_info.param.name);
    });

// popen's stream, closed once; closing waits for the command to end.
struct pipe_closer {
    void operator()(std::FILE* pipe) const noexcept { pclose(pipe); }
};
using unique_pipe = std::unique_ptr<std::FILE, pipe_closer>;

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

struct holding {
    const char* sharing;  // what the holder lets others do: r(ead), w(rite), d(elete)
    int status;
    bool replaced;
};

void PrintTo(const holding& value, std::ostream* out) {
    *out << value.sharing;
}

class held_rom_image : public ::testing::TestWithParam<holding> {
  protected:
    void SetUp() override { prepare_wine(); }
};

TEST_P(held_rom_image, is_replaced_only_when_the_holder_shares_its_deletion) {
    const holding& tried = GetParam();
    const scratch_directory directory;
    const std::vector<std::uint8_t> rom = line_end_rom(1);
    write_file(directory / "GAME.NES", rom);
    write_file(directory / "OTHER.NES", line_end_rom(2));
    ASSERT_EQ(run_linux(program::tilegrab, {"OTHER.NES"}, directory.path()).status, 0);
    fs::remove(directory / "OTHER.NES");
    const file_map before = files_in(directory.path());

    write_file(directory / "HOLD", {});
    const std::string hold_command = "cd " + quoted(directory.path().string()) + " && exec " +
                                     quoted(WINE_PROGRAM) + " " + quoted(WINDOWS_HOLD_FILE) +
                                     " GAME.NES " + tried.sharing;
    // The holder runs beside the test, which reads its first line; every word is quoted.
    unique_pipe holder(popen(hold_command.c_str(), "r"));  // NOLINT(cert-env33-c)
    ASSERT_TRUE(holder);
    std::array<char, 64> line{};
    ASSERT_NE(std::fgets(line.data(), static_cast<int>(line.size()), holder.get()), nullptr);
    ASSERT_STREQ(line.data(), "held\r\n");

    const program_result run = run_windows(program::tileput, {"GAME.NES", "5"}, directory.path());
    fs::remove(directory / "HOLD");
    holder.reset();

    EXPECT_EQ(run.status, tried.status);
    const std::string ending =
        tried.replaced ? "Now writing GAME.NES...Done!"
                       : "Now writing GAME.NES...Failed!\r\nCouldn't write file: GAME.NES: "
                         "Permission denied";
    EXPECT_TRUE(run.out.ends_with(ending)) << run.out;
    const file_map after = files_in(directory.path());
    EXPECT_EQ(names_of(after), [&] {
        std::vector<std::string> names = names_of(before);
        names.emplace_back("BACKUP.NES");
        std::sort(names.begin(), names.end());
        return names;
    }());
    EXPECT_TRUE(after.at("BACKUP.NES") == rom);
    EXPECT_EQ(after.at("GAME.NES") == rom, !tried.replaced);
}

INSTANTIATE_TEST_SUITE_P(windows, held_rom_image,
                         ::testing::Values(holding{"r", 3, false}, holding{"rw", 3, false},
                                           holding{"rwd", 0, true}),
                         [](const ::testing::TestParamInfo<holding>& param_info) {
                             return std::string("sharing_") + param_info.param.sharing;
                         });

}  // namespace
