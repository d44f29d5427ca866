// The PNG writer against the PCX writer of the same picture, and the reader from memory:
// the way it reads each form, and the writer's pictures read back.
#include "png_picture/png_picture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "model/constants.hpp"
#include "model/pcx_file.hpp"
#include "model/png_file.hpp"
#include "pcx_picture/pcx_picture.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

// Pictures from empty to the busiest a page draws: random values 0 to 3 in every
// tile-sheet pixel; and random values 0 to 255 over the whole picture.
std::vector<bytes> pictures() {
    std::mt19937 random(7);
    bytes empty(raw_picture_size, 0);
    bytes busy = empty;
    bytes everything = empty;
    for (std::size_t y = 0; y < picture_height; ++y) {
        for (std::size_t x = 0; x < picture_width; ++x) {
            if (x < sheet_width && y < sheet_height) {
                busy[y * picture_width + x] = static_cast<std::uint8_t>(random() % 4);
            }
            everything[y * picture_width + x] = static_cast<std::uint8_t>(random());
        }
    }
    bytes stripes = empty;
    for (std::size_t i = 0; i < sheet_height * picture_width; ++i) {
        stripes[i] = static_cast<std::uint8_t>((i / 3) % 4);
    }
    return {empty, busy, everything, stripes};
}

value_colours chosen() {
    return {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0};
}

// No larger than the PCX file of the same picture, and read back by values as it was.
TEST(png_writer, is_no_larger_than_the_pcx_file_and_reads_back) {
    for (const value_colours& colours : {standard_value_colours, chosen()}) {
        for (const bytes& picture : pictures()) {
            bytes pcx(pcx_file_size);
            bytes png(pcx_file_size);
            const std::size_t pcx_length = build_pcxfile(picture, pcx, colours);
            const std::optional<std::size_t> png_length = build_pngfile(picture, png, colours);
            ASSERT_TRUE(png_length.has_value());
            EXPECT_LE(*png_length, pcx_length);
            png.resize(*png_length);
            bytes read(raw_picture_size, 0xEE);
            const png_reading reading = read_png_values(png, read, colours);
            EXPECT_EQ(reading.refusal, png_refusal::none);
            EXPECT_EQ(reading.way, png_read_way::values);
            EXPECT_TRUE(
                std::equal(picture.begin(), picture.begin() + picture_pixels, read.begin()));
            // The palette: the PCX file's 256 entries.
            const model::read_png_picture model_read = model::read_png(png);
            EXPECT_TRUE(std::equal(model_read.palette.begin(), model_read.palette.end(),
                                   pcx.begin() + static_cast<std::ptrdiff_t>(pcx_length - 768)));
        }
    }
}

// The writer keeps its memory from picture to picture: a picture written after others,
// and after a write that failed half-way, comes out as it did the first time.
TEST(png_writer, writes_a_picture_alike_after_others_and_after_a_failed_write) {
    const std::vector<bytes> all = pictures();
    const auto written = [](const bytes& picture) {
        bytes png(pcx_file_size);
        png.resize(build_pngfile(picture, png).value_or(0));
        return png;
    };
    const bytes first = written(all.at(1));
    ASSERT_FALSE(first.empty());
    for (const bytes& picture : all) {
        EXPECT_FALSE(written(picture).empty());
    }
    bytes small(500);
    EXPECT_FALSE(build_pngfile(all.at(2), small).has_value());
    EXPECT_EQ(written(all.at(1)), first);
}

// A buffer too small for the file gives none, and writes nothing past it.
TEST(png_writer, refuses_a_buffer_too_small) {
    const bytes picture = pictures().at(1);
    bytes png(1000, 0xEE);
    EXPECT_FALSE(build_pngfile(picture, std::span(png).first(500)).has_value());
    EXPECT_TRUE(
        std::all_of(png.begin() + 500, png.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

// The way each form is read: the palette with entries 0 to 3 as the colours by values,
// everything else by colour; in any case the same values.
TEST(png_reader, reads_palettes_that_keep_the_colours_by_values_and_the_rest_by_colour) {
    const bytes picture = pictures().at(1);
    const std::vector<std::uint16_t> values(picture.begin(), picture.begin() + picture_pixels);
    const bytes palette = model::cga_palette();
    bytes other_order = palette;
    std::swap_ranges(other_order.begin(), other_order.begin() + 3, other_order.begin() + 3);
    std::vector<std::uint16_t> swapped = values;
    for (std::uint16_t& v : swapped) {
        v = v == 0 ? 1 : v == 1 ? 0 : v;
    }
    std::vector<std::uint16_t> grey_alpha;
    for (const std::uint16_t v : values) {
        grey_alpha.push_back(static_cast<std::uint16_t>(v * 0x5555));
        grey_alpha.push_back(0);
    }
    const value_colours greys{0, 0, 0, 0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xFF, 0xFF, 0xFF};
    struct {
        const char* name;
        bytes file;
        value_colours colours;
        png_read_way way;
        png_refusal refusal = png_refusal::none;
    } const cases[] = {
        {"8-bit palette", model::png_file({.palette = palette}, values), standard_value_colours,
         png_read_way::values},
        {"2-bit palette of four",
         model::png_file({.depth = 2, .palette = bytes(palette.begin(), palette.begin() + 12)},
                         values),
         standard_value_colours, png_read_way::values},
        {"entries 0 and 1 swapped", model::png_file({.palette = other_order}, swapped),
         standard_value_colours, png_read_way::colours},
        // The standard blue is no grey: refused at the first blue pixel.
        {"another palette than the chosen colours", model::png_file({.palette = palette}, values),
         greys, png_read_way::colours, png_refusal::unmatched_colour},
        {"16-bit grey with alpha none",
         model::png_file({.depth = 16, .colour_type = model::grey_alpha_type}, grey_alpha), greys,
         png_read_way::colours},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes read(raw_picture_size, 0xEE);
        const png_reading reading = read_png_values(c.file, read, c.colours);
        EXPECT_EQ(reading.refusal, c.refusal);
        EXPECT_EQ(reading.way, c.way);
        if (c.refusal != png_refusal::none) {
            continue;
        }
        EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + picture_pixels, read.begin()));
    }
}

// A colour's value: the one it equals, else the one it lies within 0x08 of in each channel;
// none when it lies near none, or near two and equals neither.
TEST(png_reader, gives_a_colour_the_value_of_the_one_colour_it_equals_or_lies_near) {
    const value_colours close{0x00, 0x00, 0x00, 0x0C, 0x0C, 0x0C,
                              0xAA, 0xAA, 0xAA, 0xFF, 0xFF, 0xFF};
    struct {
        std::array<std::uint8_t, 3> colour;
        std::optional<std::uint8_t> value;
        bool near_two;
    } const cases[] = {
        {{0x00, 0x00, 0x08}, 0, false},
        {{0x08, 0x00, 0x00}, 0, false},
        {{0x00, 0x00, 0xAA}, 1, false},
        {{0x00, 0x00, 0xA2}, 1, false},
        {{0x00, 0x00, 0xA1}, std::nullopt, false},
        {{0x55, 0x55, 0x55}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(png_colour_value(c.colour, standard_value_colours), c.value);
        EXPECT_EQ(png_colour_near_two(c.colour, standard_value_colours), c.near_two);
    }
    const std::array<std::uint8_t, 3> between{0x06, 0x06, 0x06};
    const std::array<std::uint8_t, 3> exact{0x0C, 0x0C, 0x0C};
    EXPECT_EQ(png_colour_value(between, close), std::nullopt);
    EXPECT_TRUE(png_colour_near_two(between, close));
    EXPECT_EQ(png_colour_value(exact, close), 1);
    EXPECT_FALSE(png_colour_near_two(exact, close));
}

// Beside the values, what the picture shows: the palette of one read by values (256
// entries, black past its own), each pixel's colour of one read by colour.
TEST(png_reader, keeps_what_the_picture_shows) {
    const bytes picture = pictures().at(1);
    const std::vector<std::uint16_t> values(picture.begin(), picture.begin() + picture_pixels);
    const bytes palette = model::cga_palette();
    const bytes four(palette.begin(), palette.begin() + 12);
    bytes read(raw_picture_size, 0);
    png_shown by_values;
    EXPECT_EQ(read_png_picture(model::png_file({.palette = four}, values), read,
                               standard_value_colours, by_values)
                  .way,
              png_read_way::values);
    bytes padded = four;
    padded.resize(768, 0);
    EXPECT_EQ(by_values.palette, padded);
    EXPECT_TRUE(by_values.rgb.empty());

    png_shown by_colour;
    const bytes rgb_file = model::png_file({.colour_type = model::rgb_type},
                                           model::colour_samples(picture, four, 3, 8));
    EXPECT_EQ(read_png_picture(rgb_file, read, standard_value_colours, by_colour).way,
              png_read_way::colours);
    EXPECT_TRUE(by_colour.palette.empty());
    ASSERT_EQ(by_colour.rgb.size(), 3 * picture_pixels);
    for (std::size_t i = 0; i < picture_pixels; i += 997) {
        EXPECT_TRUE(std::equal(by_colour.rgb.begin() + static_cast<std::ptrdiff_t>(3 * i),
                               by_colour.rgb.begin() + static_cast<std::ptrdiff_t>(3 * i + 3),
                               four.begin() + std::ptrdiff_t{3} * picture[i]));
    }
}

}  // namespace
