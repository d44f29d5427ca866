#include "rom_image/tile_sheet.hpp"

namespace {

// The bit of pixel px of a tile row, 0 the leftmost, in each plane byte of that row.
std::uint8_t pixel_bit(std::size_t px) {
    return static_cast<std::uint8_t>(0x80U >> px);
}

}  // namespace

// Each sheet pixel takes its bit 0 from the first plane byte of its tile row, its bit 1
// from the second.
void draw_sheet(std::span<const std::uint8_t, page_size> page,
                std::span<std::uint8_t> raw_picture) {
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (std::size_t x = 0; x < sheet_width; ++x) {
            const std::size_t row_at = tile_row_at(x / tile_side, y / tile_side, y % tile_side);
            const std::uint8_t bit = pixel_bit(x % tile_side);
            const unsigned low = (page[row_at] & bit) != 0 ? 1 : 0;
            const unsigned high = (page[row_at + plane_bytes] & bit) != 0 ? 2 : 0;
            raw_picture[y * picture_width + x] = static_cast<std::uint8_t>(low | high);
        }
    }
}

// Each tile row's two plane bytes take bit 0 and bit 1 of its eight pixels; a value above
// 3 packs as 0.
void pack_sheet(std::span<const std::uint8_t> raw_picture,
                std::span<std::uint8_t, page_size> page) {
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (std::size_t tx = 0; tx < sheet_columns; ++tx) {
            std::uint8_t low = 0;
            std::uint8_t high = 0;
            for (std::size_t px = 0; px < tile_side; ++px) {
                std::uint8_t value = raw_picture[y * picture_width + tx * tile_side + px];
                if (value > highest_tile_value) {
                    value = 0;
                }
                if ((value & 1U) != 0) {
                    low |= pixel_bit(px);
                }
                if ((value & 2U) != 0) {
                    high |= pixel_bit(px);
                }
            }
            const std::size_t row_at = tile_row_at(tx, y / tile_side, y % tile_side);
            page[row_at] = low;
            page[row_at + plane_bytes] = high;
        }
    }
}
