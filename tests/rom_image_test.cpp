#include "rom_image/rom_image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "model/constants.hpp"
#include "model/rom_images.hpp"
#include "model/tile_layouts.hpp"
#include "model/tile_sheet.hpp"
#include "unit_support.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

using model::complete_rom;
using model::make_rom;
using model::plane_distance;
using model::rom_header_size;
using model::tile_bytes;
// Larger than 3, the highest value a drawn pixel can have, so a byte that still holds it was
// plainly not drawn.
constexpr std::uint8_t outside_marker = 0xAB;

constexpr rom_refusal passes = rom_refusal::none;
constexpr rom_refusal not_nes = rom_refusal::not_nes;
constexpr rom_refusal bad_prg = rom_refusal::bad_prg;
constexpr rom_refusal bad_size = rom_refusal::bad_size;

// The cast is for model::page_start; n counts from 1, and page 1 begins directly behind the
// header.
std::size_t start_of_page(std::size_t n) {
    return model::page_start(static_cast<int>(n));
}

// Pictures are stored row by row, model::width bytes to a row, so the pixel below another lies
// model::width bytes further on.
std::size_t pixel_index(std::size_t x, std::size_t y) {
    return y * model::width + x;
}

// Undoes pixel_index: the remainder is the column and the quotient the row.
bool in_sheet(std::size_t index) {
    return model::in_sheet(index % model::width, index / model::width);
}

// The same seed gives the same bytes on each run, so a failure can be repeated. The distribution
// draws unsigned values because the standard does not allow a byte type there; each is narrowed
// afterwards. Used as a picture, the bytes are mostly above 3, which the packing must cope with
// too.
bytes random_bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<unsigned> byte(0, 255);
    bytes result(size);
    std::generate(result.begin(), result.end(),
                  [&] { return static_cast<std::uint8_t>(byte(generator)); });
    return result;
}

// A picture whose every byte is `value`, of exactly the pixels and no more.
bytes filled_picture(std::uint8_t value) {
    return bytes(picture_pixels, value);
}

// ---- Header checks -------------------------------------------------------------------

struct magic_case {
    std::string name;
    bytes image;
    rom_refusal result;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type it prints. Without it a failing case would be shown as raw bytes.
void PrintTo(const magic_case& c, std::ostream* os) {
    *os << c.name;
}

class magic_check : public testing::TestWithParam<magic_case> {};

// Result 0 means that the mark was found and 1 that it was not. Images shorter than the mark must
// give 1 rather than be read past their end.
TEST_P(magic_check, accepts_only_the_exact_upper_case_mark) {
    const bytes image = GetParam().image;  // exactly the image's bytes, nothing behind them
    EXPECT_EQ(check_magic(image), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    table, magic_check,
    testing::Values(magic_case{"complete_header", complete_rom(1, 0), passes},
                    magic_case{"mark_alone", {0x4E, 0x45, 0x53, 0x1A}, passes},
                    magic_case{"last_byte_zero", {0x4E, 0x45, 0x53, 0x00, 1, 0}, not_nes},
                    magic_case{"lower_case", {'n', 'e', 's', 0x1A, 1, 0}, not_nes},
                    magic_case{"one_letter_lower", {'N', 'E', 's', 0x1A, 1, 0}, not_nes},
                    magic_case{"first_byte_differs", {'M', 'E', 'S', 0x1A, 1, 0}, not_nes},
                    magic_case{"bytes_reordered", {0x1A, 'S', 'E', 'N', 1, 0}, not_nes},
                    magic_case{"three_bytes", {0x4E, 0x45, 0x53}, not_nes},
                    magic_case{"one_byte", {0x4E}, not_nes}, magic_case{"empty", {}, not_nes}),
    [](const auto& test) { return test.param.name; });

struct prg_case {
    std::uint8_t prg;
    std::uint8_t chr;
    rom_refusal result;
};

void PrintTo(const prg_case& c, std::ostream* os) {
    *os << "prg " << int{c.prg} << " chr " << int{c.chr};
}

class prg_check : public testing::TestWithParam<prg_case> {};

TEST_P(prg_check, passes_prg_counts_1_to_32_and_any_chr_count) {
    const auto [prg, chr, result] = GetParam();
    bytes image = make_rom(prg, chr, 0);
    // Sentinels show that a failed check leaves the sizes alone.
    header_values header{.prgmul = 0, .chrmul = 0, .prgsize = 0xDEAD, .chrsize = 0xBEEF};
    EXPECT_EQ(check_prg(image, header), result);
    EXPECT_EQ(header.prgmul, prg);
    EXPECT_EQ(header.chrmul, chr);
    if (result == passes) {
        EXPECT_EQ(header.prgsize, prg * 16384U);
        EXPECT_EQ(header.chrsize, chr * 8192U);
    } else {
        EXPECT_EQ(header.prgsize, 0xDEADU);
        EXPECT_EQ(header.chrsize, 0xBEEFU);
    }
}

INSTANTIATE_TEST_SUITE_P(table, prg_check,
                         testing::Values(prg_case{1, 0, passes}, prg_case{32, 0, passes},
                                         prg_case{2, 1, passes}, prg_case{32, 255, passes},
                                         prg_case{16, 128, passes}, prg_case{0, 1, bad_prg},
                                         prg_case{33, 0, bad_prg}, prg_case{128, 1, bad_prg},
                                         prg_case{255, 255, bad_prg}));

struct short_image_case {
    bytes image;
    rom_refusal magic;
    rom_refusal prg;
    std::uint8_t prgmul;
    std::uint8_t chrmul;
};

void PrintTo(const short_image_case& c, std::ostream* os) {
    print_hex(c.image, os);
}

class short_image : public testing::TestWithParam<short_image_case> {};

// Header bytes 4 and 5 that lie beyond the image count as 0.
TEST_P(short_image, reads_nothing_beyond_the_image) {
    const auto& param = GetParam();
    const bytes image = param.image;
    header_values header{.prgmul = 0x77, .chrmul = 0x77};
    EXPECT_EQ(check_magic(image), param.magic);
    EXPECT_EQ(check_prg(image, header), param.prg);
    EXPECT_EQ(header.prgmul, param.prgmul);
    EXPECT_EQ(header.chrmul, param.chrmul);
    if (param.prg == passes) {
        EXPECT_EQ(header.prgsize, param.prgmul * 16384U);
        EXPECT_EQ(header.chrsize, 0U);
    }
    EXPECT_EQ(page_count(image.size()), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    table, short_image,
    testing::Values(short_image_case{{}, not_nes, bad_prg, 0, 0},
                    short_image_case{{0x4E}, not_nes, bad_prg, 0, 0},
                    short_image_case{{0x4E, 0x45}, not_nes, bad_prg, 0, 0},
                    short_image_case{{0x4E, 0x45, 0x53}, not_nes, bad_prg, 0, 0},
                    short_image_case{{0x4E, 0x45, 0x53, 0x1A}, passes, bad_prg, 0, 0},
                    short_image_case{{0x4E, 0x45, 0x53, 0x1A, 2}, passes, passes, 2, 0},
                    short_image_case{{0x4E, 0x45, 0x53, 0x1A, 33}, passes, bad_prg, 33, 0},
                    short_image_case{{0x4E, 0x45, 0x53, 0x1A, 0}, passes, bad_prg, 0, 0}));

TEST(header_rest, bytes_6_to_15_change_no_check_nor_page) {
    const bytes plain = complete_rom(2, 1);
    header_values plain_header;
    ASSERT_EQ(check_prg(plain, plain_header), passes);
    bytes plain_picture = filled_picture(0);
    page_to_picture(plain, 1, plain_picture);

    for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x10}}) {
        SCOPED_TRACE(static_cast<int>(fill));
        bytes image = plain;
        std::fill(image.begin() + 6, image.begin() + 16, fill);
        header_values header;
        EXPECT_EQ(check_magic(image), passes);
        EXPECT_EQ(check_prg(image, header), passes);
        EXPECT_EQ(header.prgsize, plain_header.prgsize);
        EXPECT_EQ(header.chrsize, plain_header.chrsize);
        EXPECT_EQ(check_rom_size(image.size(), header), passes);
        EXPECT_EQ(page_count(image.size()), 5U);
        bytes picture = filled_picture(0);
        page_to_picture(image, 1, picture);
        EXPECT_EQ(picture, plain_picture);
        // Packing page 1 keeps the header bytes as they are.
        picture_to_page(picture, 1, image);
        EXPECT_TRUE(std::all_of(image.begin() + 6, image.begin() + 16,
                                [fill](std::uint8_t b) { return b == fill; }));
    }
}

struct rom_size_case {
    std::uint8_t prg;
    std::uint8_t chr;
    std::uint64_t size;
    rom_refusal result;
};

void PrintTo(const rom_size_case& c, std::ostream* os) {
    *os << "prg " << int{c.prg} << " chr " << int{c.chr} << " size " << c.size;
}

class rom_size_check : public testing::TestWithParam<rom_size_case> {};

// The header's 16 bytes are not counted: a file 16 bytes short of complete passes.
TEST_P(rom_size_check, needs_the_announced_data_bytes) {
    const auto [prg, chr, size, result] = GetParam();
    const bytes header_only = make_rom(prg, chr, 0);
    header_values header;
    ASSERT_EQ(check_prg(header_only, header), passes);
    EXPECT_EQ(check_rom_size(size, header), result) << size;
}

// check_header stops at the first check that fails, in the order of the checks.
TEST(header_check, refuses_for_the_first_check_that_fails) {
    header_values header;
    EXPECT_EQ(check_header(complete_rom(2, 1), header), passes);
    EXPECT_EQ(header.prgmul, 2);
    bytes no_mark = complete_rom(2, 1);
    no_mark[0] = 'M';
    header = {.prgmul = 0x77};
    EXPECT_EQ(check_header(no_mark, header), not_nes);
    EXPECT_EQ(header.prgmul, 0x77) << "check_prg does not run after check_magic fails";
    EXPECT_EQ(check_header(make_rom(0, 1, 0), header), bad_prg);
}

TEST(header_check, words_each_refusal) {
    EXPECT_STREQ(refusal_message(passes), "");
    EXPECT_STREQ(refusal_message(not_nes), "This is not a valid .NES file");
    EXPECT_STREQ(refusal_message(bad_prg), "This ROM might be damaged, PRG is zero or to big!");
    EXPECT_STREQ(refusal_message(bad_size), "The header of this ROM has been damaged or edited!");
}

// 40960 bytes: the data that a header with prg 2 and chr 1 announces, without the 16 header bytes.
constexpr std::uint64_t announced_2_1 = 2 * 16384 + 8192;
// 2613248 bytes, the most a header can announce: the highest accepted PRG count with the highest
// CHR count a byte can hold.
constexpr std::uint64_t announced_32_255 = 32 * 16384 + 255 * 8192;

INSTANTIATE_TEST_SUITE_P(table, rom_size_check,
                         testing::Values(rom_size_case{2, 1, announced_2_1 + 16, passes},
                                         rom_size_case{2, 1, announced_2_1, passes},
                                         rom_size_case{2, 1, announced_2_1 - 1, bad_size},
                                         rom_size_case{2, 1, announced_2_1 * 4, passes},
                                         rom_size_case{2, 1, 0, bad_size},
                                         rom_size_case{1, 0, 16384, passes},
                                         rom_size_case{1, 0, 16383, bad_size},
                                         rom_size_case{32, 255, announced_32_255, passes},
                                         rom_size_case{32, 255, announced_32_255 - 1, bad_size}));

struct count_case {
    std::uint64_t size;
    std::uint32_t pages;
};

void PrintTo(const count_case& c, std::ostream* os) {
    *os << c.size << " bytes";
}

class pages : public testing::TestWithParam<count_case> {};

TEST_P(pages, counts_only_whole_pages_behind_the_header) {
    EXPECT_EQ(page_count(GetParam().size), GetParam().pages) << GetParam().size;
}

// The count is (size - 16) / 8192 rounded down, and 0 below 16 bytes. Size 8207 leaves 8191 data
// bytes and so no page, while 8208 leaves 8192 and gives one. The cases of 300 pages show that the
// count is not held in a byte.
INSTANTIATE_TEST_SUITE_P(
    table, pages,
    testing::Values(count_case{0, 0}, count_case{16, 0}, count_case{8207, 0}, count_case{8208, 1},
                    count_case{16 + 2 * 8192 - 1, 1}, count_case{16 + 2 * 8192, 2},
                    count_case{16 + announced_2_1, 5}, count_case{announced_2_1, 4},
                    count_case{16 + 127 * 8192 + 8191, 127}, count_case{16 + 128 * 8192, 128},
                    count_case{16 + 300 * 8192, 300}, count_case{16 + 300 * 8192 + 100, 300}));

// Dropping 16 bytes leaves the last page incomplete, so it is no longer counted, although
// check_rom_size still accepts a file of that length.
TEST(pages, complete_image_of_2_prg_and_1_chr) {
    EXPECT_EQ(page_count(complete_rom(2, 1).size()), 5U);
    EXPECT_EQ(page_count(complete_rom(2, 1).size() - 16), 4U);
}

// ---- Geometry ------------------------------------------------------------------------

struct pixel_case {
    std::string name;
    std::size_t x;
    std::size_t y;
    std::size_t plane0;  // the pixel's plane 0 byte, counted from the start of the page
    // Bit 7 is the leftmost pixel of a tile row. For tile_37, x 43 and y 13 give tile column 5 and
    // tile row 1, so tile 1 x 32 + 5 = 37; the row within the tile is 5, hence byte 37 x 16 + 5,
    // and the column within it is 3, hence 0x80 >> 3 = 0x10.
    std::uint8_t mask;
};

void PrintTo(const pixel_case& c, std::ostream* os) {
    *os << c.name;
}

// Each pixel's bits, and nothing else, in a page that is otherwise 0.
const auto pixel_cases = testing::Values(
    pixel_case{"top_left", 0, 0, 0, 0x80}, pixel_case{"bottom_right", 255, 127, 511 * 16 + 7, 0x01},
    pixel_case{"end_of_first_row", 7, 0, 0, 0x01}, pixel_case{"last_row_of_tile_0", 0, 7, 7, 0x80},
    pixel_case{"tile_1", 9, 2, 16 + 2, 0x40},
    pixel_case{"tile_31", 250, 0, std::size_t{31} * 16, 0x20},
    pixel_case{"tile_32", 0, 8, 512, 0x80}, pixel_case{"tile_37", 43, 13, 37 * 16 + 5, 0x10});

// Value 1 sets the bit in plane 0 only, 2 in plane 1 only and 3 in both, so swapped planes show
// up. Value 0 is left out because it would not differ from the background.
const std::uint8_t pixel_values[] = {1, 2, 3};

class pixel_geometry : public testing::TestWithParam<pixel_case> {};

// Draws page 2 rather than page 1, so that a wrong page offset is noticed as well: only page 2 is
// cleared, and page 1 keeps the data from make_rom.
TEST_P(pixel_geometry, page_bits_draw_one_pixel) {
    const auto& param = GetParam();
    for (const std::uint8_t value : pixel_values) {
        SCOPED_TRACE(static_cast<int>(value));
        bytes image = make_rom(1, 0, 2 * model::page_size);
        const std::size_t start = start_of_page(2);
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(start), model::page_size, 0);
        if ((value & 1) != 0) {
            image[start + param.plane0] = param.mask;
        }
        if ((value & 2) != 0) {
            image[start + param.plane0 + plane_distance] = param.mask;
        }
        bytes picture = filled_picture(0);
        page_to_picture(image, 2, picture);
        bytes expected = filled_picture(0);
        expected[pixel_index(param.x, param.y)] = value;
        EXPECT_EQ(picture, expected);
    }
}

// The reverse of the test above. The expected image is a copy with page 2 cleared and at most two
// bytes set, so the comparison also covers the header, page 1 and the old contents of page 2.
TEST_P(pixel_geometry, one_pixel_packs_to_its_bits) {
    const auto& param = GetParam();
    for (const std::uint8_t value : pixel_values) {
        SCOPED_TRACE(static_cast<int>(value));
        bytes picture = filled_picture(0);
        picture[pixel_index(param.x, param.y)] = value;
        bytes image = make_rom(1, 0, 2 * model::page_size);
        bytes expected = image;
        const std::size_t start = start_of_page(2);
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(start), model::page_size, 0);
        expected[start + param.plane0] = (value & 1) != 0 ? param.mask : 0;
        expected[start + param.plane0 + plane_distance] = (value & 2) != 0 ? param.mask : 0;
        picture_to_page(picture, 2, image);
        EXPECT_EQ(image, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(table, pixel_geometry, pixel_cases,
                         [](const auto& test) { return test.param.name; });

struct plane_case {
    std::uint8_t plane0;
    std::uint8_t plane1;
    std::uint8_t value;
};

void PrintTo(const plane_case& c, std::ostream* os) {
    *os << "value " << int{c.value};
}

class whole_tile : public testing::TestWithParam<plane_case> {};

TEST_P(whole_tile, is_drawn_in_the_value_of_its_planes) {
    const auto [plane0, plane1, value] = GetParam();
    constexpr std::size_t tile = 37;  // tile column 5, tile row 1
    bytes image = make_rom(1, 0, model::page_size);
    std::fill(image.begin() + rom_header_size, image.end(), 0);
    // 16 + 37 x 16 = 608. The eight bytes from here are plane 0 of the tile, one for each row, and
    // the next eight are plane 1.
    const std::size_t at = rom_header_size + tile * tile_bytes;
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at), plane_distance, plane0);
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at + plane_distance), plane_distance,
                plane1);
    bytes picture = filled_picture(0);
    page_to_picture(image, 1, picture);
    bytes expected = filled_picture(0);
    // Tile 37 covers x 40 to 47 and y 8 to 15; each pass fills one row of eight pixels.
    for (std::size_t y = 8; y < 16; ++y) {
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(pixel_index(40, y)), 8, value);
    }
    EXPECT_EQ(picture, expected);
}

INSTANTIATE_TEST_SUITE_P(table, whole_tile,
                         testing::Values(plane_case{0xFF, 0x00, 1}, plane_case{0x00, 0xFF, 2},
                                         plane_case{0xFF, 0xFF, 3}, plane_case{0x00, 0x00, 0}));

// Values above 3 pack as 0 and are not cut to their low two bits: 5 gives 0x00 in both planes, not
// 0xFF in plane 0. The image is reused for all values, so packing 4 must also clear the 0xFF bytes
// that 3 left behind.
TEST(packing, every_pixel_value_packs_to_its_two_bits) {
    bytes image = make_rom(1, 0, model::page_size);
    for (unsigned value = 0; value < 256; ++value) {
        SCOPED_TRACE(value);
        const bytes picture = filled_picture(static_cast<std::uint8_t>(value));
        picture_to_page(picture, 1, image);
        const std::uint8_t plane0 = value == 1 || value == 3 ? 0xFF : 0x00;
        const std::uint8_t plane1 = value == 2 || value == 3 ? 0xFF : 0x00;
        for (std::size_t at = rom_header_size; at < image.size(); at += tile_bytes) {
            ASSERT_TRUE(std::all_of(image.begin() + static_cast<std::ptrdiff_t>(at),
                                    image.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                    [plane0](std::uint8_t b) { return b == plane0; }));
            ASSERT_TRUE(std::all_of(image.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                    image.begin() + static_cast<std::ptrdiff_t>(at + 16),
                                    [plane1](std::uint8_t b) { return b == plane1; }));
        }
    }
}

// The marker tells both faults apart: a sheet pixel that was skipped still holds 0xAB and exceeds
// 3, and a pixel outside that was written no longer equals 0xAB.
TEST(drawing, writes_every_sheet_pixel_and_nothing_outside) {
    const bytes image = make_rom(1, 0, model::page_size, 7);
    bytes picture = filled_picture(outside_marker);
    page_to_picture(image, 1, picture);
    for (std::size_t i = 0; i < picture_pixels; ++i) {
        if (in_sheet(i)) {
            ASSERT_LE(picture[i], 3) << i;
        } else {
            ASSERT_EQ(picture[i], outside_marker) << i;
        }
    }
}

// Pixels of value 0 must be written too, not skipped as background. The assertion in between makes
// sure that page 1 drew something that the blank page 2 has to erase.
TEST(drawing, a_second_page_leaves_nothing_of_the_first) {
    bytes image = make_rom(1, 0, 2 * model::page_size, 3);
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(start_of_page(2)), image.end(), 0);
    bytes picture = filled_picture(0);
    page_to_picture(image, 1, picture);
    ASSERT_NE(picture, filled_picture(0));
    page_to_picture(image, 2, picture);
    EXPECT_EQ(picture, filled_picture(0));
}

// The two pictures agree inside the sheet; outside it one holds random bytes and the other zeros.
// Both images have the same header counts and their only page is overwritten, so they must end up
// equal.
TEST(packing, pixels_outside_the_sheet_have_no_effect) {
    const bytes sheet = random_bytes(picture_pixels, 11);
    bytes noisy = random_bytes(picture_pixels, 12);
    for (std::size_t i = 0; i < picture_pixels; ++i) {
        if (in_sheet(i)) {
            noisy[i] = sheet[i];
        }
    }
    bytes clean = sheet;
    for (std::size_t i = 0; i < picture_pixels; ++i) {
        if (!in_sheet(i)) {
            clean[i] = 0;
        }
    }
    bytes from_noisy = make_rom(1, 0, model::page_size);
    bytes from_clean = make_rom(1, 0, model::page_size, 5);
    picture_to_page(noisy, 1, from_noisy);
    picture_to_page(clean, 1, from_clean);
    EXPECT_EQ(from_noisy, from_clean);
}

// Header, the other pages and the bytes of an incomplete page behind them stay as they
// were; page n is overwritten whole, whatever it held.
TEST(packing, changes_nothing_but_page_n) {
    // Less than a page, so these bytes belong to no page and packing page 3 must stop before them.
    constexpr std::size_t tail = 100;
    const bytes original = make_rom(2, 0, 3 * model::page_size + tail, 21);
    const bytes picture = random_bytes(picture_pixels, 22);
    for (std::size_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        bytes image = original;
        // Random throughout, header included. After packing, page n must be the same here as in
        // the other image, which shows that no old page byte shines through.
        bytes other = random_bytes(original.size(), 23);
        picture_to_page(picture, static_cast<std::uint32_t>(n), image);
        picture_to_page(picture, static_cast<std::uint32_t>(n), other);
        const std::size_t start = start_of_page(n);
        for (std::size_t i = 0; i < image.size(); ++i) {
            if (i < start || i >= start + model::page_size) {
                ASSERT_EQ(image[i], original[i]) << i;
            } else {
                ASSERT_EQ(image[i], other[i]) << i;
            }
        }
    }
}

struct round_trip_case {
    std::size_t pages;
    std::uint32_t n;
};

void PrintTo(const round_trip_case& c, std::ostream* os) {
    *os << "page " << c.n << " of " << c.pages;
}

class round_trip : public testing::TestWithParam<round_trip_case> {};

// Two bits per pixel in the page and one picture byte per pixel hold the same information, so any
// page contents must survive the way there and back.
TEST_P(round_trip, page_to_picture_and_back_is_unchanged) {
    const auto [page_total, n] = GetParam();
    // The header announces one PRG unit, which is two pages, however many pages follow; the
    // conversions go by page number and must reach page 300 regardless.
    const bytes original = make_rom(1, 0, page_total * model::page_size, n + 100);
    ASSERT_EQ(page_count(original.size()), page_total);
    bytes picture = filled_picture(0);
    page_to_picture(original, n, picture);
    bytes image = original;
    const auto start = static_cast<std::ptrdiff_t>(start_of_page(n));
    // Wipes the page first; otherwise a picture_to_page that did nothing would pass.
    std::fill_n(image.begin() + start, model::page_size, 0x5A);
    picture_to_page(picture, n, image);
    EXPECT_EQ(image, original);
}

// Covers the first, a middle and the last page, and page numbers on both sides of 127 and 255,
// where a number kept in a byte would go wrong.
INSTANTIATE_TEST_SUITE_P(table, round_trip,
                         testing::Values(round_trip_case{1, 1}, round_trip_case{5, 3},
                                         round_trip_case{5, 5}, round_trip_case{127, 127},
                                         round_trip_case{300, 128}, round_trip_case{300, 200},
                                         round_trip_case{300, 300}));

// --- Layouts ---------------------------------------------------------------------------

tile_layout layout_of(model::layout l) {
    return *layout_named(model::name_of(l));
}

// The tiles in which two images differ in page n.
std::uint32_t tiles_differing(const bytes& a, const bytes& b, std::uint32_t n) {
    std::uint32_t count = 0;
    for (std::size_t tile = 0; tile < model::sheet_tiles; ++tile) {
        const auto at = static_cast<std::ptrdiff_t>(start_of_page(n) + tile * tile_bytes);
        count +=
            std::equal(a.begin() + at, a.begin() + at + static_cast<std::ptrdiff_t>(tile_bytes),
                       b.begin() + at)
                ? 0U
                : 1U;
    }
    return count;
}

TEST(layouts, every_tile_stands_where_the_model_places_it) {
    for (const model::layout l : model::layouts) {
        SCOPED_TRACE(model::name_of(l));
        EXPECT_EQ(layout_name(layout_of(l)), model::name_of(l));
        for (std::size_t tile = 0; tile < model::sheet_tiles; ++tile) {
            const std::size_t slot = sheet_slot(layout_of(l), tile);
            EXPECT_EQ(model::corner_of(l, tile),
                      (model::corner{.x = slot % 32 * 8, .y = slot / 32 * 8}))
                << "tile " << tile;
        }
    }
    EXPECT_FALSE(layout_named("Rows"));
    EXPECT_FALSE(layout_named("8X16"));
    EXPECT_FALSE(layout_named(""));
}

TEST(layouts, draw_and_pack_as_the_model_does) {
    const bytes original = make_rom(1, 0, 3 * model::page_size, 7);
    for (const model::layout l : model::layouts) {
        SCOPED_TRACE(model::name_of(l));
        bytes picture = filled_picture(outside_marker);
        page_to_picture(original, 2, picture, layout_of(l));
        const model::picture drawn = model::picture_in(l, original, 2);
        for (std::size_t i = 0; i < model::pixel_count; ++i) {
            ASSERT_EQ(picture[i], in_sheet(i) ? drawn[i] : outside_marker) << "pixel " << i;
        }
        // Packed back in its own layout: the page as it was; a stripe drawn across it
        // reaches the tiles the model says.
        bytes image = original;
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(start_of_page(2)), model::page_size,
                    0x5A);
        picture_to_page(picture, 2, image, layout_of(l));
        EXPECT_EQ(image, original);
        std::fill_n(picture.begin() + static_cast<std::ptrdiff_t>(pixel_index(0, 61)), 200, 3);
        bytes edited = original;
        picture_to_page(picture, 2, edited, layout_of(l));
        EXPECT_EQ(edited, model::with_picture_in(l, original, 2, picture));
    }
}

// Each layout's count is the tiles that packing the picture in that layout changes, and
// the page is packed in the layout given.
TEST(layouts, packing_counts_the_changes_of_every_layout) {
    const bytes original = make_rom(1, 0, 2 * model::page_size, 3);
    const bytes other = make_rom(1, 0, 2 * model::page_size, 4);
    for (const model::layout drawn_in : model::layouts) {
        model::picture picture = model::picture_in(drawn_in, original, 1);
        // Two tiles of the other image, so that no count is 0.
        for (std::size_t y = 0; y < 8; ++y) {
            std::copy_n(model::picture_in(drawn_in, other, 1).begin() +
                            static_cast<std::ptrdiff_t>(pixel_index(120, 64 + y)),
                        16,
                        picture.begin() + static_cast<std::ptrdiff_t>(pixel_index(120, 64 + y)));
        }
        for (const model::layout given : model::layouts) {
            SCOPED_TRACE("drawn in " + model::name_of(drawn_in) + ", packed as " +
                         model::name_of(given));
            bytes image = original;
            const layout_changes changes =
                picture_to_page_counting(picture, 1, image, layout_of(given));
            EXPECT_EQ(image, model::with_picture_in(given, original, 1, picture));
            for (const model::layout l : model::layouts) {
                EXPECT_EQ(
                    changes.at(static_cast<std::size_t>(layout_of(l))),
                    tiles_differing(model::with_picture_in(l, original, 1, picture), original, 1))
                    << model::name_of(l);
            }
        }
    }
}

struct guard_case {
    std::array<std::uint32_t, 3> changes;  // rows, tables, 8x16
    tile_layout given;
    std::optional<tile_layout> found;
};

void PrintTo(const guard_case& c, std::ostream* os) {
    *os << c.changes[0] << ' ' << c.changes[1] << ' ' << c.changes[2] << " as "
        << layout_name(c.given);
}

class guard_rule : public testing::TestWithParam<guard_case> {};

TEST_P(guard_rule, finds_a_layout_that_changes_at_most_half_and_8_fewer) {
    EXPECT_EQ(better_layout(GetParam().changes, GetParam().given), GetParam().found);
}

constexpr auto rows = tile_layout::rows;
constexpr auto tables = tile_layout::tables;
constexpr auto tall = tile_layout::tall_sprites;

INSTANTIATE_TEST_SUITE_P(
    table, guard_rule,
    testing::Values(guard_case{{0, 400, 410}, rows, std::nullopt},
                    guard_case{{400, 0, 300}, rows, tables},
                    guard_case{{16, 8, 30}, rows, tables},            // half, and 8 fewer
                    guard_case{{17, 9, 30}, rows, std::nullopt},      // more than half
                    guard_case{{14, 7, 30}, rows, std::nullopt},      // half, 7 fewer
                    guard_case{{100, 200, 2}, tables, tall},          // the fewest
                    guard_case{{40, 500, 40}, tables, rows},          // a tie: the first
                    guard_case{{512, 512, 512}, tall, std::nullopt},  // a uniform page
                    guard_case{{0, 0, 0}, rows, std::nullopt},
                    guard_case{{300, 100, 0}, tall, std::nullopt}));

}  // namespace
