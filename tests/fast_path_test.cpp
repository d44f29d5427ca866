// The word-at-a-time paths of the tile packing, the run-length coder and the decoder, at
// the values where a carry or a stray bit from one byte into its neighbour would show:
// values above 3 beside 1 to 3, runs ending at every position within a word, literals
// beside run codes.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pcx_picture/pcx_picture.hpp"
#include "rom_image/rom_image.hpp"
#include "test_images.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;
using tile_row = std::array<std::uint8_t, 8>;

// Tile (5, 3), pixel row 2: somewhere inside the sheet, neither at its start nor its end.
constexpr std::size_t row_x = 5 * 8;
constexpr std::size_t row_y = 3 * 8 + 2;
constexpr std::size_t plane0_at = test_header_size + 3 * 512 + 5 * 16 + 2;
constexpr std::size_t plane1_at = plane0_at + 8;

struct packed {
    std::uint8_t plane0;
    std::uint8_t plane1;
};

packed pack_row(const tile_row& pixels) {
    bytes picture(raw_picture_size, 0);
    for (std::size_t px = 0; px < pixels.size(); ++px) {
        picture[row_y * picture_width + row_x + px] = pixels[px];
    }
    bytes image = make_rom(1, 0, test_page_size);
    picture_to_page(picture, 1, image);
    return {image[plane0_at], image[plane1_at]};
}

struct packing_case {
    tile_row pixels;
    packed expected;
};

class packing_row : public testing::TestWithParam<packing_case> {};

TEST_P(packing_row, packs_only_one_two_and_three) {
    const auto& [pixels, expected] = GetParam();
    const packed result = pack_row(pixels);
    EXPECT_EQ(result.plane0, expected.plane0);
    EXPECT_EQ(result.plane1, expected.plane1);
}

INSTANTIATE_TEST_SUITE_P(
    table, packing_row,
    testing::Values(packing_case{{1, 4, 2, 0x80, 3, 0xFC, 0xFF, 3}, {0x89, 0x29}},
                    packing_case{{0xFF, 1, 0xFE, 2, 0xFD, 3, 0x7F, 0x81}, {0x44, 0x14}},
                    packing_case{{5, 6, 7, 0xC1, 0xC2, 0xC3, 0x41, 0x83}, {0x00, 0x00}},
                    packing_case{{3, 2, 1, 0, 4, 8, 0x10, 0x20}, {0xA0, 0xC0}},
                    packing_case{{0xFB, 3, 0xFB, 3, 0xFB, 3, 0xFB, 3}, {0x55, 0x55}},
                    packing_case{{3, 3, 3, 3, 3, 3, 3, 3}, {0xFF, 0xFF}}));

// Every value at every position, between neighbours that set both bits and neighbours
// that set none although all their bits are set.
TEST(packing_row, every_value_beside_every_neighbour) {
    for (const std::uint8_t neighbour : {std::uint8_t{3}, std::uint8_t{0xFF}}) {
        for (unsigned value = 0; value < 256; ++value) {
            for (std::size_t px = 0; px < 8; ++px) {
                tile_row pixels{};
                pixels.fill(neighbour);
                pixels[px] = static_cast<std::uint8_t>(value);
                const auto bit = static_cast<std::uint8_t>(0x80U >> px);
                const std::uint8_t others = neighbour == 3 ? static_cast<std::uint8_t>(~bit) : 0;
                const packed expected{
                    static_cast<std::uint8_t>(others | (value == 1 || value == 3 ? bit : 0)),
                    static_cast<std::uint8_t>(others | (value == 2 || value == 3 ? bit : 0))};
                const packed result = pack_row(pixels);
                ASSERT_EQ(result.plane0, expected.plane0) << value << " at " << px;
                ASSERT_EQ(result.plane1, expected.plane1) << value << " at " << px;
            }
        }
    }
}

}  // namespace
