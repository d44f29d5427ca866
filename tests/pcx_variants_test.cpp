#include "pcx_picture/pcx_variants.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "model/constants.hpp"
#include "model/pcx_file.hpp"
#include "model/pcx_variant_model.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "rom_image/rom_image.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;
using model::cut;
using model::file_layout;
using model::header_palette_bytes;
using model::height;
using model::joined;
using model::palette_bytes;
using model::pixel_count;
using model::repeated;
using model::run_of;
using model::width;
using model::with_word;

// The four tile colours, and white, which the variants of more colours give their
// highest value.
constexpr std::array<std::uint32_t, 5> tile_colours = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA,
                                                       0xFFFFFF};
// An index into tile_colours, not a pixel value: value_of turns it into the highest value of the
// variant, 15 for 4 bits and 255 for 8.
constexpr std::size_t white_tile = 4;

struct mark {
    std::size_t x;
    std::size_t y;
    std::size_t tile;  // into tile_colours
};

// A few pixels at different places in their bytes, the last column and the last row
// included; all others are black, value 0.
constexpr std::array<mark, 9> marks = {{{0, 0, 1},
                                        {1, 0, 2},
                                        {2, 0, 3},
                                        {3, 0, white_tile},
                                        {9, 1, white_tile},
                                        {13, 7, 2},
                                        {318, 100, 1},
                                        {319, 199, 3},
                                        {160, 199, white_tile}}};

// True for 8 bits in two planes as well, a combination the reader refuses; its file is still
// written from colours.
bool is_direct(unsigned bits, unsigned planes) {
    return bits == 8 && planes > 1;
}

// The highest value of a variant of values; 255 for those of more bits, which are not
// read as values.
unsigned top_value(unsigned bits, unsigned planes) {
    // 1 bit in 3 planes gives 7, 4 bits in one plane 15. The test for 8 bits also keeps the shift
    // in range: 8 bits in 4 planes would shift a 32-bit number by 32, which is undefined.
    return bits * planes >= 8 ? 255 : (1U << (bits * planes)) - 1;
}

unsigned value_of(std::size_t tile, unsigned top) {
    // Tiles that do not fit are clipped. With one bit, tiles 1, 2, 3 and white all become value 1;
    // with two bits, tile 3 and white share value 3. The colour expected for a mark must therefore
    // come from the palette, not from its tile.
    return tile == white_tile ? top : std::min(static_cast<unsigned>(tile), top);
}

// Writes red, green, blue from 0xRRGGBB; `at` must have room for three bytes.
void put_colour(std::span<std::uint8_t> at, std::uint32_t colour) {
    at[0] = static_cast<std::uint8_t>(colour >> 16);
    at[1] = static_cast<std::uint8_t>(colour >> 8);
    at[2] = static_cast<std::uint8_t>(colour);
}

// The tile colours as the first entries, white as the highest value where there is room.
bytes tile_palette(unsigned top) {
    bytes palette(palette_bytes, 0);
    // A top of 1 fills entries 0 and 1, a top of 3 or more the first four. White gets its own
    // entry only above 3: for a top of 15 that is bytes 45 to 47, the last entry that still fits
    // into a header's 48 bytes.
    for (unsigned i = 0; i <= std::min(top, 3U); ++i) {
        put_colour(std::span(palette).subspan(std::size_t{3} * i, 3), tile_colours[i]);
    }
    if (top > 3) {
        put_colour(std::span(palette).subspan(std::size_t{3} * top, 3), tile_colours[white_tile]);
    }
    return palette;
}

// The marked picture as the file writer takes it: values, or for the direct variants
// colours with an alpha that varies from pixel to pixel.
std::vector<std::uint32_t> marked_picture(unsigned bits, unsigned planes) {
    std::vector<std::uint32_t> picture(pixel_count, 0);
    if (is_direct(bits, planes)) {
        for (std::size_t i = 0; i < pixel_count; ++i) {
            // The alpha goes into the top byte. 251 does not divide the width, so rows differ:
            // pixel 0 of row 0 has alpha 0, pixel 0 of row 1 has 320 % 251 = 69. None of it may
            // show in the colours read.
            picture[i] = static_cast<std::uint32_t>(i % 251) << 24;
        }
    }
    for (const mark& m : marks) {
        std::uint32_t& pixel = picture[m.y * width + m.x];
        // The direct case adds the colour with an OR, which keeps the alpha already there; the
        // colour bytes were 0 until now.
        pixel = is_direct(bits, planes) ? (pixel | tile_colours[m.tile])
                                        : value_of(m.tile, top_value(bits, planes));
    }
    return picture;
}

// What a reading must give: `values` stays empty for the direct variants, while `rgb` has three
// bytes for each pixel in both cases.
struct expected_picture {
    bytes values;
    bytes rgb;
};

expected_picture marked_expectation(unsigned bits, unsigned planes, const bytes& palette) {
    expected_picture expected;
    const bool direct = is_direct(bits, planes);
    if (!direct) {
        expected.values.assign(pixel_count, 0);
    }
    expected.rgb.assign(3 * pixel_count, 0);
    // Unmarked pixels have value 0, so they take the palette's first entry. A direct picture keeps
    // the zeros of the assign, since its unmarked pixels are black.
    for (std::size_t i = 0; i < pixel_count && !direct; ++i) {
        std::copy_n(palette.begin(), 3, expected.rgb.begin() + static_cast<std::ptrdiff_t>(3 * i));
    }
    for (const mark& m : marks) {
        const std::size_t i = m.y * width + m.x;
        std::uint32_t colour = tile_colours[m.tile];
        if (!direct) {
            const std::size_t value = value_of(m.tile, top_value(bits, planes));
            expected.values[i] = static_cast<std::uint8_t>(value);
            // Looked up in the given palette, because the value may have been clipped: with one
            // bit, a mark of tile 2 has value 1 and must show entry 1, 0x0000AA, not tile 2's
            // 0x00AA00.
            colour = (std::uint32_t{palette[3 * value]} << 16) |
                     (std::uint32_t{palette[3 * value + 1]} << 8) | palette[3 * value + 2];
        }
        put_colour(std::span(expected.rgb).subspan(3 * i, 3), colour);
    }
    return expected;
}

// The marked picture in a file of that variant, with the tile palette in the header or,
// for 8 bits in one plane, at the end.
bytes marked_file(const file_layout& layout) {
    // The first 48 bytes go into the header in each case. For 8 bits in one plane the whole
    // palette is also appended, and that copy is the one the reader must use.
    const bytes palette = tile_palette(top_value(layout.bits, layout.planes));
    const bool trailer = layout.bits == 8 && layout.planes == 1;
    return model::variant_file(
        layout, marked_picture(layout.bits, layout.planes),
        std::span(palette).first(header_palette_bytes),
        trailer ? std::span<const std::uint8_t>(palette) : std::span<const std::uint8_t>{});
}

// The model comes to the same reading, whatever the file.
void expect_model_agrees(const bytes& file) {
    pcx_colours read;
    pcx_colours modelled;
    const pcx_read_status status = read_pcx_colours(file, read);
    EXPECT_EQ(variant_model::read(file, modelled), status);
    EXPECT_EQ(modelled.layout, read.layout);
    EXPECT_EQ(modelled.palette_source, read.palette_source);
    EXPECT_EQ(modelled.palette, read.palette);
    EXPECT_EQ(modelled.values, read.values);
    EXPECT_EQ(modelled.rgb, read.rgb);
}

bytes colour_at(const bytes& rgb, std::size_t x, std::size_t y) {
    // Pixel (2, 1) starts at byte 3 * (320 + 2) = 966. The rgb data must be filled that far, as
    // the iterator is not checked.
    const auto at = rgb.begin() + static_cast<std::ptrdiff_t>(3 * (y * width + x));
    return {at, at + 3};
}

bytes colour_at(const pcx_colours& picture, std::size_t x, std::size_t y) {
    return colour_at(picture.rgb, x, y);
}

bytes colour_bytes(std::uint32_t colour) {
    bytes rgb(3);
    put_colour(rgb, colour);
    return rgb;
}

// A header for `layout` with the tile colours in its palette, and `data` behind it.
bytes file_of(const file_layout& layout, const bytes& data) {
    const bytes palette = tile_palette(top_value(layout.bits, layout.planes));
    return joined({model::header(layout, std::span(palette).first(header_palette_bytes)), data});
}

// ---- The variants --------------------------------------------------------------------

struct variant_case {
    std::string name;
    file_layout layout;
    pcx_palette_source source;
};

// GoogleTest finds this overload by the argument's type and prints the name in place of the
// struct's raw bytes.
void PrintTo(const variant_case& c, std::ostream* os) {
    *os << c.name;
}

class variant_reading : public testing::TestWithParam<variant_case> {};

TEST_P(variant_reading, reads_the_values_and_colours_of_its_pixels) {
    const file_layout& layout = GetParam().layout;
    const bytes file = marked_file(layout);
    pcx_colours picture;
    ASSERT_EQ(read_pcx_colours(file, picture), pcx_read_status::read);

    // Filled by position: version, encoding, bits, planes, width, height, bytes per line. Swapping
    // fields of pcx_layout would break this without a compile error where the types agree.
    const pcx_layout expected_layout = {layout.version,
                                        layout.encoding,
                                        layout.bits,
                                        layout.planes,
                                        static_cast<int>(width),
                                        static_cast<int>(height),
                                        static_cast<int>(model::line_bytes(layout))};
    EXPECT_EQ(picture.layout, expected_layout);
    EXPECT_EQ(picture.palette_source, GetParam().source);
    const bool direct = GetParam().source == pcx_palette_source::direct;
    bytes palette =
        direct ? bytes(palette_bytes, 0) : tile_palette(top_value(layout.bits, layout.planes));
    // A header holds 16 entries, bytes 0 to 47; the entries from 16 up must come back as zeros.
    if (GetParam().source == pcx_palette_source::header) {
        std::fill(palette.begin() + header_palette_bytes, palette.end(), std::uint8_t{0});
    }
    EXPECT_EQ(bytes(picture.palette.begin(), picture.palette.end()), palette);

    const expected_picture expected = marked_expectation(layout.bits, layout.planes, palette);
    // The marks are compared one by one before the whole vectors, so a failure names the pixel. A
    // mark's place within its byte then hints at which shift or plane went wrong.
    for (const mark& m : marks) {
        SCOPED_TRACE(testing::Message() << "pixel " << m.x << ", " << m.y);
        if (!direct) {
            EXPECT_EQ(picture.values.at(m.y * width + m.x),
                      value_of(m.tile, top_value(layout.bits, layout.planes)));
        }
        EXPECT_EQ(colour_at(picture, m.x, m.y), colour_at(expected.rgb, m.x, m.y));
    }
    // For the direct variants the expected values are empty, so this also demands that the reader
    // gives none.
    EXPECT_EQ(picture.values, expected.values);
    EXPECT_EQ(picture.rgb, expected.rgb);
    expect_model_agrees(file);
}

// Encoding 1 is the run-length codes, 0 the bytes stored as they are.
INSTANTIATE_TEST_SUITE_P(
    table, variant_reading,
    testing::Values(
        variant_case{"8x1_coded", {.bits = 8, .planes = 1}, pcx_palette_source::trailer},
        variant_case{
            "8x1_stored", {.bits = 8, .planes = 1, .encoding = 0}, pcx_palette_source::trailer},
        variant_case{"8x3_coded", {.bits = 8, .planes = 3}, pcx_palette_source::direct},
        variant_case{
            "8x3_stored", {.bits = 8, .planes = 3, .encoding = 0}, pcx_palette_source::direct},
        variant_case{"8x4_coded", {.bits = 8, .planes = 4}, pcx_palette_source::direct},
        variant_case{
            "8x4_stored", {.bits = 8, .planes = 4, .encoding = 0}, pcx_palette_source::direct},
        variant_case{"4x1_coded", {.bits = 4, .planes = 1}, pcx_palette_source::header},
        variant_case{
            "4x1_stored", {.bits = 4, .planes = 1, .encoding = 0}, pcx_palette_source::header},
        variant_case{"2x1_coded", {.bits = 2, .planes = 1}, pcx_palette_source::header},
        variant_case{
            "2x1_stored", {.bits = 2, .planes = 1, .encoding = 0}, pcx_palette_source::header},
        variant_case{"1x1_coded", {.bits = 1, .planes = 1}, pcx_palette_source::header},
        variant_case{
            "1x1_stored", {.bits = 1, .planes = 1, .encoding = 0}, pcx_palette_source::header},
        variant_case{"1x2_coded", {.bits = 1, .planes = 2}, pcx_palette_source::header},
        variant_case{
            "1x2_stored", {.bits = 1, .planes = 2, .encoding = 0}, pcx_palette_source::header},
        variant_case{"1x3_coded", {.bits = 1, .planes = 3}, pcx_palette_source::header},
        variant_case{
            "1x3_stored", {.bits = 1, .planes = 3, .encoding = 0}, pcx_palette_source::header},
        variant_case{"1x4_coded", {.bits = 1, .planes = 4}, pcx_palette_source::header},
        variant_case{
            "1x4_stored", {.bits = 1, .planes = 4, .encoding = 0}, pcx_palette_source::header},
        // Any encoding but 0 is run-length codes.
        variant_case{
            "4x1_encoding_7", {.bits = 4, .planes = 1, .encoding = 7}, pcx_palette_source::header}),
    [](const auto& test) { return test.param.name; });

// Bytes per line beyond what the pixels need, the padding bytes anything at all.
class variant_padded_lines : public testing::TestWithParam<variant_case> {};

// Reads the same marked picture with and without padding and expects equal pixels. Only the
// reported bytes per line may differ. If padding were taken for pixels, or skipped once per scan
// line and not once per plane, the rows would shift.
TEST_P(variant_padded_lines, are_read_past_their_padding) {
    const file_layout& layout = GetParam().layout;
    file_layout unpadded = layout;
    // 0 makes the writer use just the bytes that 320 pixels need.
    unpadded.bytes_per_line = 0;
    unpadded.padding = 0;
    pcx_colours picture;
    pcx_colours expected;
    ASSERT_EQ(read_pcx_colours(marked_file(layout), picture), pcx_read_status::read);
    ASSERT_EQ(read_pcx_colours(marked_file(unpadded), expected), pcx_read_status::read);
    EXPECT_EQ(picture.layout.bytes_per_line, static_cast<int>(layout.bytes_per_line));
    EXPECT_EQ(picture.palette_source, GetParam().source);
    EXPECT_EQ(picture.values, expected.values);
    EXPECT_EQ(picture.rgb, expected.rgb);
    expect_model_agrees(marked_file(layout));
}

// Each line is one or two bytes longer than its pixels need: 322 for 320, 162 for 160, 82 for 80,
// 41 or 42 for 40. With several planes each one has its own padding, so a scan line of 1x4_42 is 4
// * 42 = 168 bytes. Paddings such as 0xC7 and 0xFF have both top bits set and need a count byte
// when coded; in the stored file 0xC1 must not be taken for a count. 0x0C is also the marker in
// front of a trailing palette.
INSTANTIATE_TEST_SUITE_P(
    table, variant_padded_lines,
    testing::Values(
        variant_case{"8x1_322",
                     {.bits = 8, .planes = 1, .bytes_per_line = 322, .padding = 0xC7},
                     pcx_palette_source::trailer},
        variant_case{
            "8x1_322_stored",
            {.bits = 8, .planes = 1, .encoding = 0, .bytes_per_line = 322, .padding = 0x0C},
            pcx_palette_source::trailer},
        variant_case{"8x3_322",
                     {.bits = 8, .planes = 3, .bytes_per_line = 322, .padding = 0xFF},
                     pcx_palette_source::direct},
        variant_case{"4x1_162",
                     {.bits = 4, .planes = 1, .bytes_per_line = 162, .padding = 0xFF},
                     pcx_palette_source::header},
        variant_case{"2x1_82",
                     {.bits = 2, .planes = 1, .bytes_per_line = 82, .padding = 0x55},
                     pcx_palette_source::header},
        variant_case{"1x1_41",
                     {.bits = 1, .planes = 1, .bytes_per_line = 41, .padding = 0xFF},
                     pcx_palette_source::header},
        variant_case{"1x4_42",
                     {.bits = 1, .planes = 4, .bytes_per_line = 42, .padding = 0xFF},
                     pcx_palette_source::header},
        variant_case{"1x4_41_stored",
                     {.bits = 1, .planes = 4, .encoding = 0, .bytes_per_line = 41, .padding = 0xC1},
                     pcx_palette_source::header}),
    [](const auto& test) { return test.param.name; });

// ---- Refusals ------------------------------------------------------------------------

// A picture of zeros: every scan line of 8 bits is FF 00 five times and C5 00.
bytes zero_8x1() {
    // Five runs of 63 and one of 5 make 320 pixels in 12 bytes, so the image data is 200 * 12 =
    // 2400 bytes. The refusal table counts on these sizes. No palette follows the data.
    return model::variant_file({}, std::vector<std::uint32_t>(pixel_count, 0), {});
}

struct refusal_case {
    std::string name;
    bytes file;
    pcx_read_status status;
};

void PrintTo(const refusal_case& c, std::ostream* os) {
    *os << c.name;
}

class variant_refusal : public testing::TestWithParam<refusal_case> {};

TEST_P(variant_refusal, gives_its_status_and_no_pixels_unless_cut_short) {
    const bytes& file = GetParam().file;
    pcx_colours picture;
    picture.values.assign(3, 7);  // left from an earlier reading
    EXPECT_EQ(read_pcx_colours(file, picture), GetParam().status);
    if (GetParam().status == pcx_read_status::cut_short) {
        EXPECT_EQ(picture.values.size(), pixel_count);
    } else {
        EXPECT_TRUE(picture.values.empty());
        EXPECT_TRUE(picture.rgb.empty());
    }
    pcx_layout layout;
    EXPECT_EQ(read_pcx_layout(file, layout) == 0,
              GetParam().status != pcx_read_status::short_header);
    EXPECT_EQ(picture.layout, layout);
    expect_model_agrees(file);
}

// The sizes lie one step beside what is accepted: an xmax of 318 means 318 - 0 + 1 = 319 columns,
// and the short lines lack one byte of 320, 160, 80 or 40. The cuts of the zero picture leave the
// header alone, exactly 100 rows, a last count without its value, and a last row that ends after
// 315 pixels. The stored file has 4 planes of 40 bytes, so 200 * 160 bytes of data, less one.
INSTANTIATE_TEST_SUITE_P(
    table, variant_refusal,
    testing::Values(
        refusal_case{"empty", {}, pcx_read_status::short_header},
        refusal_case{"header_127", cut(marked_file({}), 127), pcx_read_status::short_header},
        refusal_case{"8x2", marked_file({.bits = 8, .planes = 2}),
                     pcx_read_status::unknown_variant},
        refusal_case{"4x4", marked_file({.bits = 4, .planes = 4}),
                     pcx_read_status::unknown_variant},
        refusal_case{"2x2", marked_file({.bits = 2, .planes = 2}),
                     pcx_read_status::unknown_variant},
        refusal_case{"1x5", marked_file({.bits = 1, .planes = 5}),
                     pcx_read_status::unknown_variant},
        refusal_case{"8x0", file_of({.bits = 8, .planes = 0}, {}),
                     pcx_read_status::unknown_variant},
        refusal_case{"0x1", file_of({.bits = 0, .planes = 1}, {}),
                     pcx_read_status::unknown_variant},
        refusal_case{"24x1", file_of({.bits = 24, .planes = 1}, {}),
                     pcx_read_status::unknown_variant},
        refusal_case{"width_319", marked_file({.xmax = 318}), pcx_read_status::other_size},
        refusal_case{"width_321", marked_file({.xmax = 320}), pcx_read_status::other_size},
        refusal_case{"height_199", marked_file({.bits = 1, .planes = 4, .ymax = 198}),
                     pcx_read_status::other_size},
        refusal_case{"height_201", marked_file({.bits = 8, .planes = 3, .ymax = 200}),
                     pcx_read_status::other_size},
        refusal_case{"xmin_1", with_word(marked_file({}), model::xmin_at, 1),
                     pcx_read_status::other_size},
        refusal_case{"ymin_above_ymax", with_word(marked_file({}), model::ymin_at, 0xFFFF),
                     pcx_read_status::other_size},
        refusal_case{"8x1_lines_319", marked_file({.bytes_per_line = 319}),
                     pcx_read_status::short_lines},
        refusal_case{"8x3_lines_319", marked_file({.bits = 8, .planes = 3, .bytes_per_line = 319}),
                     pcx_read_status::short_lines},
        refusal_case{"4x1_lines_159", marked_file({.bits = 4, .planes = 1, .bytes_per_line = 159}),
                     pcx_read_status::short_lines},
        refusal_case{"2x1_lines_79", marked_file({.bits = 2, .planes = 1, .bytes_per_line = 79}),
                     pcx_read_status::short_lines},
        refusal_case{"1x1_lines_39", marked_file({.bits = 1, .planes = 1, .bytes_per_line = 39}),
                     pcx_read_status::short_lines},
        refusal_case{"1x3_lines_39", marked_file({.bits = 1, .planes = 3, .bytes_per_line = 39}),
                     pcx_read_status::short_lines},
        refusal_case{"header_alone", cut(zero_8x1(), 128), pcx_read_status::cut_short},
        refusal_case{"half_the_data", cut(zero_8x1(), 128 + 100 * 12), pcx_read_status::cut_short},
        refusal_case{"last_code_lacks_its_value", cut(zero_8x1(), zero_8x1().size() - 1),
                     pcx_read_status::cut_short},
        refusal_case{"last_code_missing", cut(zero_8x1(), zero_8x1().size() - 2),
                     pcx_read_status::cut_short},
        refusal_case{"stored_one_byte_short",
                     cut(marked_file({.bits = 1, .planes = 4, .encoding = 0}), 128 + 200 * 160 - 1),
                     pcx_read_status::cut_short}),
    [](const auto& test) { return test.param.name; });

TEST(variant_cut_short, keeps_the_pixels_before_the_end_and_zero_after_it) {
    // 100 rows of value 7, then row 100 starts 1, 2, 1, 2, 1, 2 and the data ends.
    const bytes coded = joined({repeated(run_of(160, 0x77), 100), {0xC3, 0x12}});
    // The same pixels as the coded data. A row is 320 / 2 = 160 bytes, 0x77 holds two pixels of
    // value 7, and the three bytes 0x12 hold 1, 2 three times over.
    const bytes stored = joined({bytes(std::size_t{100} * 160, 0x77), {0x12, 0x12, 0x12}});
    bytes expected(pixel_count, 0);
    std::fill_n(expected.begin(), 100 * width, std::uint8_t{7});
    // The temporary vector lives until the end of this statement, so its iterator is valid during
    // the copy.
    std::copy_n(bytes{1, 2, 1, 2, 1, 2}.begin(), 6, expected.begin() + 100 * width);
    for (const std::uint8_t encoding : {std::uint8_t{1}, std::uint8_t{0}}) {
        SCOPED_TRACE(unsigned{encoding});
        const bytes file =
            file_of({.bits = 4, .planes = 1, .encoding = encoding}, encoding == 0 ? stored : coded);
        pcx_colours picture;
        ASSERT_EQ(read_pcx_colours(file, picture), pcx_read_status::cut_short);
        EXPECT_EQ(picture.values, expected);
        EXPECT_EQ(picture.palette_source, pcx_palette_source::header);
        EXPECT_EQ(colour_at(picture, 0, 100), colour_bytes(0x0000AA));
        // Pixel 6 is the first one the data does not reach. It has value 0 and still gets a
        // colour, that of entry 0: the colours cover the whole picture and do not stop where the
        // data does.
        EXPECT_EQ(colour_at(picture, 6, 100), colour_bytes(0x000000));
        expect_model_agrees(file);
    }
}

// ---- Runs ----------------------------------------------------------------------------

bytes zero_lines(const file_layout& layout, std::size_t count) {
    // A scan line is the rows of all planes together, and a run may cross from one into the next.
    // Two planes of 40 zero bytes become FF 00 D1 00, a run of 63 and one of 17.
    const bytes codes =
        model::run_length(bytes(std::size_t{layout.planes} * model::line_bytes(layout), 0));
    return repeated(codes, count);
}

// The count is the code's lower six bits: 0xF2 is 50 bytes and 0xDE is 30, together the 80 bytes
// of one scan line. A reader that ended runs at each plane would drop the ten bytes that belong to
// plane 1.
TEST(variant_runs, cross_from_plane_0_into_plane_1) {
    const file_layout layout = {.bits = 1, .planes = 2};
    // 50 bytes of FF: plane 0's 40 and plane 1's first 10; then 30 of 00.
    const bytes file = file_of(layout, joined({{0xF2, 0xFF, 0xDE, 0x00}, zero_lines(layout, 199)}));
    pcx_colours picture;
    ASSERT_EQ(read_pcx_colours(file, picture), pcx_read_status::read);
    bytes expected(pixel_count, 0);
    // Plane 0 sets bit 0 in the whole first row. Plane 1's ten bytes add bit 1 to the first 80
    // pixels, which makes them 3; the second fill has to come last to overwrite the first.
    std::fill_n(expected.begin(), width, std::uint8_t{1});
    std::fill_n(expected.begin(), 80, std::uint8_t{3});
    EXPECT_EQ(picture.values, expected);
    expect_model_agrees(file);
}

TEST(variant_runs, past_the_end_of_a_scan_line_are_cut_there) {
    const file_layout layout = {.bits = 8, .planes = 1};
    // 0xC9 repeats the 2 nine times where five pixels are left, so four are dropped. If they were
    // carried over, row 1 would begin with four 2s and its own codes would land too far right.
    const bytes line0 = joined({run_of(315, 1), {0xC9, 0x02}});  // 324 bytes
    const bytes line1 = joined({{0xC3, 0x05}, run_of(317, 0)});
    const bytes file = file_of(layout, joined({line0, line1, zero_lines(layout, 198)}));
    pcx_colours picture;
    ASSERT_EQ(read_pcx_colours(file, picture), pcx_read_status::read);
    bytes expected(pixel_count, 0);
    std::fill_n(expected.begin(), 315, std::uint8_t{1});
    std::fill_n(expected.begin() + 315, 5, std::uint8_t{2});
    std::fill_n(expected.begin() + width, 3, std::uint8_t{5});
    EXPECT_EQ(picture.values, expected);
    expect_model_agrees(file);
}

// The cut is at the end of the scan line, after its last plane, not at a plane's end.
TEST(variant_runs, past_the_last_plane_are_cut_at_the_scan_line_end) {
    const file_layout layout = {.bits = 1, .planes = 4};
    // Of the five FF bytes only the first fits. It is byte 159 of the scan line, byte 39 of plane
    // 3, and gives bit 3, value 8, to pixels 312 to 319.
    const bytes line0 = joined({run_of(159, 0), {0xC5, 0xFF}});  // plane 3's last byte
    // Two bytes of 0x80 and 158 zeros make the 160 bytes of four planes. The top bit of a byte is
    // its leftmost pixel, hence pixels 0 and 8.
    const bytes line1 = joined({{0xC2, 0x80}, run_of(158, 0)});  // pixels 0 and 8 of plane 0
    const bytes file = file_of(layout, joined({line0, line1, zero_lines(layout, 198)}));
    pcx_colours picture;
    ASSERT_EQ(read_pcx_colours(file, picture), pcx_read_status::read);
    bytes expected(pixel_count, 0);
    std::fill_n(expected.begin() + 312, 8, std::uint8_t{8});
    expected[width] = 1;
    expected[width + 8] = 1;
    EXPECT_EQ(picture.values, expected);
    expect_model_agrees(file);
}

// ---- Palettes ------------------------------------------------------------------------

TEST(variant_palette, six_bit_values_are_kept_as_stored) {
    // The tile colours as a VGA DAC holds them, times 4: 0xAA is 0xA8.
    const bytes six_bit = {0x00, 0x00, 0x00, 0x00, 0x00, 0xA8, 0x00, 0xA8, 0x00, 0x00, 0xA8, 0xA8};
    bytes trailer(palette_bytes, 0);
    std::copy(six_bit.begin(), six_bit.end(), trailer.begin());
    // The same bytes serve twice: 8 bits must take them from the end of the file, 4 bits from the
    // header.
    for (const file_layout& layout : {file_layout{.bits = 8}, file_layout{.bits = 4}}) {
        const bool at_end = layout.bits == 8;
        const bytes file = model::variant_file(
            layout, marked_picture(layout.bits, layout.planes), std::span(trailer).first(48),
            at_end ? std::span<const std::uint8_t>(trailer) : std::span<const std::uint8_t>{});
        pcx_colours picture;
        ASSERT_EQ(read_pcx_colours(file, picture), pcx_read_status::read);
        EXPECT_EQ(picture.palette_source,
                  at_end ? pcx_palette_source::trailer : pcx_palette_source::header);
        // Holds for the header case too, since everything behind the first 12 bytes is zero and so
        // nothing is lost when only 48 bytes are stored.
        EXPECT_EQ(bytes(picture.palette.begin(), picture.palette.end()), trailer);
        // Pixel (0, 0) is tile 1 and must show 0xA8 just as the palette has it, not brought up to
        // 0xAA.
        EXPECT_EQ(colour_at(picture, 0, 0), colour_bytes(0x0000A8));
        EXPECT_EQ(colour_at(picture, 2, 0), colour_bytes(0x00A8A8));
    }
}

// Returns the last palette_bytes + 1 = 769 bytes, which are the marker and the palette and none of
// the image data. The file must be at least that long.
bytes data_and_trailer(const bytes& file) {
    return {file.end() - static_cast<std::ptrdiff_t>(palette_bytes + 1), file.end()};
}

// The marker counts only at 769 bytes before the end. Bytes put in between the data and the marker
// do no harm, but one byte behind the palette moves the marker to 770, and the byte then looked at
// is the palette's first, a 0.
TEST(variant_palette, the_trailer_is_found_from_the_end_of_the_file) {
    const bytes file = marked_file({});
    const bytes trailer = data_and_trailer(file);
    const bytes body(file.begin(), file.end() - static_cast<std::ptrdiff_t>(trailer.size()));
    struct {
        const char* name;
        bytes file;
        pcx_palette_source source;
    } const cases[] = {
        {"as_written", file, pcx_palette_source::trailer},
        // Some writers pad the image data; the codes in between are never decoded.
        {"after_padding", joined({body, bytes(100, 0xC3), trailer}), pcx_palette_source::trailer},
        {"a_marker_after_the_data_not_at_the_end", joined({file, {0x00}}),
         pcx_palette_source::none},
        {"no_trailer", body, pcx_palette_source::none},
    };
    const expected_picture expected = marked_expectation(8, 1, tile_palette(255));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pcx_colours picture;
        ASSERT_EQ(read_pcx_colours(c.file, picture), pcx_read_status::read);
        EXPECT_EQ(picture.palette_source, c.source);
        EXPECT_EQ(picture.values, expected.values);
        // Without a palette the reading still succeeds and the values are kept, but no colours are
        // made up: `rgb` must be empty.
        EXPECT_EQ(picture.rgb, c.source == pcx_palette_source::none ? bytes{} : expected.rgb);
        expect_model_agrees(c.file);
    }
}

// The smallest file with the palette at its end: the header, the marker and the palette.
TEST(variant_palette, the_trailer_can_follow_the_header_directly) {
    const bytes header = file_of({}, {});
    const bytes palette = tile_palette(3);
    const bytes smallest = joined({header, {0x0C}, palette});
    pcx_colours picture;
    ASSERT_EQ(read_pcx_colours(smallest, picture), pcx_read_status::cut_short);
    EXPECT_EQ(picture.palette_source, pcx_palette_source::trailer);
    EXPECT_EQ(bytes(picture.palette.begin(), picture.palette.end()), palette);
    expect_model_agrees(smallest);

    // At 896 bytes the place of the marker would fall on the header's last byte, so there can be
    // no trailer.
    const bytes one_byte_short =
        joined({header, {0x0C}, bytes(palette.begin(), palette.end() - 1)});
    // Reads into the same object on purpose of the check below: the source left by the first
    // reading is `trailer`, and the second must reset it to `none`.
    ASSERT_EQ(read_pcx_colours(one_byte_short, picture), pcx_read_status::cut_short);
    EXPECT_EQ(picture.palette_source, pcx_palette_source::none);
    expect_model_agrees(one_byte_short);
}

// Image data that stops one scan line early takes its last line from the trailer's
// bytes, which are still the palette.
TEST(variant_palette, trailer_bytes_complete_rows_that_have_not_ended) {
    const file_layout layout = {};
    // The bytes are 0x00 and 0xAA. 0xAA has its top bit set but not the next one, so the decoder
    // takes it as a pixel and not as a count.
    const bytes palette = tile_palette(3);  // no byte with both top bits set: all literals
    const bytes file = joined({file_of(layout, zero_lines(layout, 199)), {0x0C}, palette});
    pcx_colours picture;
    ASSERT_EQ(read_pcx_colours(file, picture), pcx_read_status::read);
    EXPECT_EQ(picture.palette_source, pcx_palette_source::trailer);
    bytes expected(pixel_count, 0);
    // Row 199 begins with the marker itself as a pixel; the first 319 palette bytes fill the rest.
    // That completes the picture, so the status is `read`, while the palette is found from the end
    // without regard to how far decoding went.
    expected[199 * width] = 0x0C;
    std::copy_n(palette.begin(), width - 1, expected.begin() + 199 * width + 1);
    EXPECT_EQ(picture.values, expected);
    expect_model_agrees(file);
}

// The version decides before the header's entries are looked at. The one-bit file has equal
// entries 0 and 1, which in version 5 would mean black and white, but here it must get the default
// colours as well.
TEST(variant_palette, version_3_takes_the_default_colours_for_16_colours_or_fewer) {
    bytes cga(palette_bytes, 0);
    std::copy(pal.begin(), pal.end(), cga.begin());
    for (const file_layout& layout :
         {file_layout{.bits = 4, .version = 3}, file_layout{.bits = 1, .planes = 4, .version = 3},
          file_layout{.bits = 1, .version = 3}}) {
        // A header palette of one grey: not what the picture shows.
        const bytes file = model::variant_file(layout, marked_picture(layout.bits, layout.planes),
                                               bytes(48, 0x33));
        pcx_colours picture;
        ASSERT_EQ(read_pcx_colours(file, picture), pcx_read_status::read);
        EXPECT_EQ(picture.palette_source, pcx_palette_source::default_palette);
        EXPECT_EQ(bytes(picture.palette.begin(), picture.palette.end()), cga);
        EXPECT_EQ(colour_at(picture, 0, 0), colour_bytes(0x0000AA));
        expect_model_agrees(file);
    }
    // 256 colours keep the palette at the end.
    pcx_colours picture;
    ASSERT_EQ(read_pcx_colours(marked_file({.version = 3}), picture), pcx_read_status::read);
    EXPECT_EQ(picture.palette_source, pcx_palette_source::trailer);
}

// Only entries 0 and 1 are compared, all three bytes of each: in the second case the other entries
// differ from them and change nothing, and in the third a difference of one in the last byte is
// enough to keep the header's colours.
TEST(variant_palette, one_bit_with_equal_header_entries_is_black_and_white) {
    bytes black_and_white(palette_bytes, 0);
    // Entry 1 is bytes 3 to 5, so value 0 is black and value 1 white.
    std::fill_n(black_and_white.begin() + 3, 3, std::uint8_t{0xFF});
    struct {
        bytes header;
        file_layout layout;
        pcx_palette_source source;
    } const cases[] = {
        {bytes(48, 0), {.bits = 1}, pcx_palette_source::black_and_white},
        {joined({{9, 8, 7, 9, 8, 7}, bytes(42, 0x44)}),
         {.bits = 1},
         pcx_palette_source::black_and_white},
        // Entries 0 and 1 that differ are the colours.
        {joined({{9, 8, 7, 9, 8, 6}, bytes(42, 0)}), {.bits = 1}, pcx_palette_source::header},
        // More than one plane: always the header.
        {bytes(48, 0), {.bits = 1, .planes = 2}, pcx_palette_source::header},
    };
    for (const auto& c : cases) {
        const bytes file =
            model::variant_file(c.layout, marked_picture(1, c.layout.planes), c.header);
        pcx_colours picture;
        ASSERT_EQ(read_pcx_colours(file, picture), pcx_read_status::read);
        EXPECT_EQ(picture.palette_source, c.source);
        if (c.source == pcx_palette_source::black_and_white) {
            EXPECT_EQ(bytes(picture.palette.begin(), picture.palette.end()), black_and_white);
            // Pixel (0, 0) is marked and has value 1. Pixel (0, 1) carries no mark and has value
            // 0.
            EXPECT_EQ(colour_at(picture, 0, 0), colour_bytes(0xFFFFFF));
            EXPECT_EQ(colour_at(picture, 0, 1), colour_bytes(0x000000));
        }
        expect_model_agrees(file);
    }
}

// ---- The project's own files ---------------------------------------------------------

TEST(variant_own_files, a_written_picture_reads_back_with_its_values_and_the_cga_colours) {
    bytes raw(raw_picture_size, 0);
    for (std::size_t i = 0; i < pixel_count; ++i) {
        // The cast wraps the sum to a byte, and the second term shifts the pattern by one every
        // 1000 pixels: the last pixel, 63999, has 255 + 63 = 318, stored as 62. All 256 values
        // occur, those of 0xC0 and more included, which a PCX file cannot hold without a count
        // byte.
        raw[i] = static_cast<std::uint8_t>(i % 256 + i / 1000);
    }
    bytes file(pcx_file_size);
    // The buffer is cut to the length build_pcxfile returns. This matters because the trailer is
    // looked for from the end of the file; unused bytes behind it would hide the palette.
    file.resize(build_pcxfile(raw, file));
    pcx_colours picture;
    ASSERT_EQ(read_pcx_colours(file, picture), pcx_read_status::read);
    const pcx_layout expected_layout = {5, 1, 8, 1, 320, 200, 320};
    EXPECT_EQ(picture.layout, expected_layout);
    EXPECT_EQ(picture.palette_source, pcx_palette_source::trailer);
    EXPECT_EQ(picture.values, bytes(raw.begin(), raw.begin() + pixel_count));
    bytes rgb(3 * pixel_count, 0);
    for (std::size_t i = 0; i < pixel_count; ++i) {
        // Only the 16 CGA entries have colours. Values from 16 up must come out black, which `rgb`
        // already is.
        if (raw[i] < 16) {
            std::copy_n(pal.begin() + std::ptrdiff_t{3} * raw[i], 3,
                        rgb.begin() + static_cast<std::ptrdiff_t>(3 * i));
        }
    }
    EXPECT_EQ(picture.rgb, rgb);
    expect_model_agrees(file);
}

TEST(variant_layout, comes_from_the_header_alone) {
    bytes file(model::pcx_header_bytes, 0);
    file[model::version_at] = 4;
    file[model::encoding_at] = 9;
    file[model::bits_per_pixel_at] = 2;
    file[model::planes_at] = 7;
    file = with_word(file, model::xmin_at, 10);
    file = with_word(file, model::ymin_at, 300);
    file = with_word(file, model::xmax_at, 9);
    file = with_word(file, model::ymax_at, 0xFFFF);
    file = with_word(file, model::bytes_per_line_at, 0xFFFF);
    pcx_layout layout;
    ASSERT_EQ(read_pcx_layout(file, layout), 0);
    const pcx_layout expected = {4, 9, 2, 7, 0, 65536 - 300, 65535};
    EXPECT_EQ(layout, expected);

    pcx_layout untouched = expected;
    EXPECT_EQ(read_pcx_layout(std::span(file).first(127), untouched), 1);
    EXPECT_EQ(untouched, expected);
}

}  // namespace
