// The three layouts of a page's tiles in the tile sheet, worked out here from the pixel's
// side: which tile of the page a sheet pixel shows, and where a tile's top-left pixel
// stands; with the picture tilegrab draws and the page tileput packs in each layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "constants.hpp"
#include "tile_sheet.hpp"

namespace model {

enum class layout { rows, tables, tall };  // tall: 8 x 16 sprites

inline constexpr std::array<layout, 3> layouts{layout::rows, layout::tables, layout::tall};

// The name the programs take after --layout.
inline std::string name_of(layout l) {
    switch (l) {
        case layout::rows:
            return "rows";
        case layout::tables:
            return "tables";
        case layout::tall:
            return "8x16";
    }
    return {};
}

// The sheet pixel's tile of the page. In `tables` and `tall` the sheet's left half is the
// first pattern table (tiles 0 to 255), its right half the second; a table is 16 tiles
// wide. In `tall`, a pair of tile rows holds 16 sprites of two tiles, top one even.
inline std::size_t tile_shown_at(layout l, std::size_t x, std::size_t y) {
    const std::size_t column = x / tile_side;  // 0 to 31
    const std::size_t row = y / tile_side;     // 0 to 15
    if (l == layout::rows) {
        return row * tiles_per_row + column;
    }
    const std::size_t table = column / 16;
    const std::size_t in_table = column % 16;
    if (l == layout::tables) {
        return table * 256 + row * 16 + in_table;
    }
    const std::size_t sprite = (row / 2) * 16 + in_table;
    return table * 256 + sprite * 2 + row % 2;
}

struct corner {
    std::size_t x, y;
    bool operator==(const corner&) const = default;
};

// Where tile t's top-left pixel stands, by the bits of t: rows takes bits 0-4 as the
// column and 5-8 as the row; the others take bit 8 as the table (128 pixels across), and
// tables bits 0-3 as the column, 4-7 as the row; tall bits 1-4 as the column, bit 0 as
// the lower tile and bits 5-7 as the pair of rows.
inline corner corner_of(layout l, std::size_t t) {
    switch (l) {
        case layout::rows:
            return {(t & 0x1FU) << 3U, (t >> 5U) << 3U};
        case layout::tables:
            return {((t >> 8U) << 7U) | ((t & 0xFU) << 3U), ((t >> 4U) & 0xFU) << 3U};
        case layout::tall:
            return {((t >> 8U) << 7U) | (((t >> 1U) & 0xFU) << 3U),
                    ((((t >> 5U) & 0x7U) << 1U) | (t & 1U)) << 3U};
    }
    return {};
}

// Where the sheet pixel (x, y) in layout l keeps its two bits in the 8 KiB of its page.
inline bit_place place_in_page(layout l, std::size_t x, std::size_t y) {
    return {tile_shown_at(l, x, y) * tile_bytes + y % tile_side,
            static_cast<std::uint8_t>(0x80U >> (x % tile_side))};
}

inline bit_place place_of(layout l, int page, std::size_t x, std::size_t y) {
    bit_place at = place_in_page(l, x, y);
    at.plane0 += page_start(page);
    return at;
}

// The picture that tilegrab writes for `page` in layout l.
inline picture picture_in(layout l, std::span<const std::uint8_t> rom, int page) {
    picture drawn(pixel_count, 0);
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (std::size_t x = 0; x < sheet_width; ++x) {
            drawn[y * width + x] = value_at(rom, place_of(l, page, x, y));
        }
    }
    return drawn;
}

// The ROM image with `page` packed from `drawn` in layout l, as tileput packs it.
inline bytes with_picture_in(layout l, bytes rom, int page, std::span<const std::uint8_t> drawn) {
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (std::size_t x = 0; x < sheet_width; ++x) {
            const std::uint8_t value = drawn[y * width + x];
            set_bits(rom, place_of(l, page, x, y), value < 4 ? value : std::uint8_t{0});
        }
    }
    return rom;
}

}  // namespace model
