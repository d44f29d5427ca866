// The tests' model of the reader on tiny files whose pixels are worked out by hand. The
// other tests hold the reader to the model; a fault that both shared would pass them all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/constants.hpp"
#include "model/pcx_decoder.hpp"
#include "model/pcx_file.hpp"
#include "model/tile_layouts.hpp"

namespace {

using namespace model;

// What the picture holds before the file is read; no file below codes this value.
constexpr std::uint8_t before = 0xEE;

struct pixel {
    std::size_t x;
    std::size_t y;
    std::uint8_t value;
};

struct tiny_file {
    std::string name;
    bytes file;
    outcome expected;
    std::vector<pixel> pixels;
    std::size_t untouched;  // pixels still `before` afterwards
};

// A header for lines of `line` bytes, then the image data.
bytes file_of(unsigned line, const bytes& data) {
    return joined(header({.bytes_per_line = line}, {}), data);
}

// Every row coded alike.
bytes rows_of(const bytes& row) {
    return repeated(row, height);
}

std::vector<tiny_file> tiny_files() {
    const bytes sound = file_of(320, rows_of(run_of(320, 7)));
    // From 1, 1 to 320, 200.
    bytes moved = file_of(320, rows_of(joined({bytes{1}, run_of(319, 2)})));
    for (const std::size_t at : {xmin_at, ymin_at}) {
        put_word(moved, at, 1);
    }
    put_word(moved, xmax_at, width);
    put_word(moved, ymax_at, height);
    return {
        {"a pixel, a run, a pixel",
         file_of(320, rows_of(joined({bytes{0x05}, run_of(318, 6), bytes{0xBF}}))),
         outcome::loaded,
         {{0, 0, 5}, {1, 0, 6}, {318, 0, 6}, {319, 0, 0xBF}, {0, 199, 5}, {319, 199, 0xBF}},
         0},
        {"a run of one for a value with both top bits set",
         file_of(320, rows_of(joined({bytes{0xC1, 0xC7}, run_of(319, 2)}))),
         outcome::loaded,
         {{0, 0, 0xC7}, {1, 0, 2}, {0, 120, 0xC7}, {319, 120, 2}},
         0},
        {"a run past the end of its row is cut there",
         file_of(320, rows_of(joined({run_of(319, 1), bytes{0xC5, 2}}))),
         outcome::loaded,
         {{318, 0, 1}, {319, 0, 2}, {0, 1, 1}, {319, 1, 2}, {319, 199, 2}},
         0},
        {"runs of none store nothing",
         file_of(320, rows_of(joined({bytes{0xC0, 9}, run_of(320, 3), bytes{0xC0, 8}}))),
         outcome::loaded,
         {{0, 0, 3}, {319, 0, 3}, {0, 1, 3}, {319, 199, 3}},
         0},
        {"the bytes of a line past pixel 320 are dropped",
         file_of(322, rows_of(joined({run_of(320, 4), bytes{8, 9}}))),
         outcome::loaded,
         {{319, 0, 4}, {0, 1, 4}, {319, 199, 4}},
         0},
        {"a run from pixel 318 past the end of a longer line",
         file_of(322, rows_of(joined({run_of(318, 1), bytes{0xCA, 5}}))),
         outcome::loaded,
         {{317, 0, 1}, {318, 0, 5}, {319, 0, 5}, {0, 1, 1}, {319, 199, 5}},
         0},
        {"the origin moves no pixel",
         moved,
         outcome::loaded,
         {{0, 0, 1}, {1, 0, 2}, {0, 199, 1}},
         0},
        {"what follows the last row is left",
         joined(sound, {0xC5}),
         outcome::loaded,
         {{319, 199, 7}},
         0},
        {"cut inside row 1",
         file_of(320, joined(run_of(320, 1), run_of(100, 2))),
         outcome::truncated,
         {{319, 0, 1}, {0, 1, 2}, {99, 1, 2}, {100, 1, before}, {0, 199, before}},
         pixel_count - 420},
        {"cut between a run's count and its value",
         file_of(320, joined(run_of(320, 1), {0xC3})),
         outcome::truncated,
         {{319, 0, 1}, {0, 1, before}},
         pixel_count - 320},
        {"cut at the end of a longer line's row 0",
         file_of(400, joined(run_of(320, 1), run_of(80, 2))),
         outcome::truncated,
         {{319, 0, 1}, {0, 1, before}},
         pixel_count - 320},
        {"a longer line's last row cut after pixel 320",
         file_of(400, joined(repeated(run_of(400, 1), height - 1), run_of(320, 2))),
         outcome::truncated,
         {{319, 198, 1}, {0, 199, 2}, {319, 199, 2}},
         0},
        {"no image data", file_of(320, {}), outcome::truncated, {{0, 0, before}}, pixel_count},
        {"4 bits per pixel",
         with_byte(sound, bits_per_pixel_at, 4),
         outcome::bad_depth,
         {{0, 0, before}},
         pixel_count},
        {"lines of 319 bytes",
         with_word(sound, bytes_per_line_at, 319),
         outcome::short_lines,
         {{0, 0, before}},
         pixel_count},
        {"a header a byte short",
         cut(sound, pcx_header_bytes - 1),
         outcome::truncated,
         {{0, 0, before}},
         pixel_count},
    };
}

TEST(model_reader, decodes_tiny_files_as_worked_out_by_hand) {
    for (const tiny_file& c : tiny_files()) {
        SCOPED_TRACE(c.name);
        // One byte more than the picture, which the reading never touches.
        bytes picture(pixel_count + 1, before);
        EXPECT_EQ(load(c.file, picture), c.expected);
        for (const pixel& p : c.pixels) {
            EXPECT_EQ(picture[p.y * width + p.x], p.value) << p.x << ", " << p.y;
        }
        EXPECT_EQ(static_cast<std::size_t>(std::count(picture.begin(), picture.end() - 1, before)),
                  c.untouched);
        EXPECT_EQ(picture.back(), before);
    }
}

// The layouts' places of a few tiles, worked out by hand: the first tile, the end of the
// first tile row of a pattern table (15), the next (16), the last tile of the first table
// (255), the first of the second (256) and the last (511).
TEST(model_layouts, place_tiles_as_worked_out_by_hand) {
    const struct {
        model::layout l;
        std::size_t tile;
        model::corner at;
    } cases[] = {
        {model::layout::rows, 0, {0, 0}},       {model::layout::rows, 15, {120, 0}},
        {model::layout::rows, 16, {128, 0}},    {model::layout::rows, 255, {248, 56}},
        {model::layout::rows, 256, {0, 64}},    {model::layout::rows, 511, {248, 120}},
        {model::layout::tables, 0, {0, 0}},     {model::layout::tables, 15, {120, 0}},
        {model::layout::tables, 16, {0, 8}},    {model::layout::tables, 255, {120, 120}},
        {model::layout::tables, 256, {128, 0}}, {model::layout::tables, 511, {248, 120}},
        {model::layout::tall, 0, {0, 0}},       {model::layout::tall, 15, {56, 8}},
        {model::layout::tall, 16, {64, 0}},     {model::layout::tall, 255, {120, 120}},
        {model::layout::tall, 256, {128, 0}},   {model::layout::tall, 511, {248, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(model::name_of(c.l) + " tile " + std::to_string(c.tile));
        EXPECT_EQ(model::corner_of(c.l, c.tile), c.at);
        EXPECT_EQ(model::tile_shown_at(c.l, c.at.x, c.at.y), c.tile);
        EXPECT_EQ(model::tile_shown_at(c.l, c.at.x + 7, c.at.y + 7), c.tile);
    }
}

// Both formulas of each layout agree on every tile, and every sheet place shows one tile.
TEST(model_layouts, both_ways_agree_on_every_tile) {
    for (const model::layout l : model::layouts) {
        SCOPED_TRACE(model::name_of(l));
        for (std::size_t tile = 0; tile < model::sheet_tiles; ++tile) {
            const model::corner at = model::corner_of(l, tile);
            ASSERT_EQ(model::tile_shown_at(l, at.x, at.y), tile);
        }
        std::vector<int> shown(model::sheet_tiles, 0);
        for (std::size_t y = 0; y < model::sheet_height; y += model::tile_side) {
            for (std::size_t x = 0; x < model::sheet_width; x += model::tile_side) {
                ++shown.at(model::tile_shown_at(l, x, y));
            }
        }
        EXPECT_EQ(std::ranges::count(shown, 1), static_cast<std::ptrdiff_t>(model::sheet_tiles));
    }
}

}  // namespace
