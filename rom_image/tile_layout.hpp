// Where each of a page's 512 tiles stands in the tile sheet of a picture: the layouts that
// tilegrab draws in and tileput and tilecheck read. The tile numbering is the page's (the
// hardware's) in every layout; only the place where a tile is drawn changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "picture_geometry/picture_geometry.hpp"

enum class tile_layout : std::uint8_t {
    rows,          // 16 rows of 32 tiles in page order
    tables,        // the two pattern tables side by side, each 16 x 16 tiles
    tall_sprites,  // in each table, the 8 x 16 sprite k (tiles 2k, 2k+1) upright
};
inline constexpr std::size_t layout_count = 3;
inline constexpr std::array<tile_layout, layout_count> every_layout{
    tile_layout::rows, tile_layout::tables, tile_layout::tall_sprites};
// The names the command line takes, in the order of the enum.
inline constexpr std::array<std::string_view, layout_count> layout_names{"rows", "tables", "8x16"};

[[nodiscard]] constexpr std::string_view layout_name(tile_layout layout) {
    return layout_names.at(static_cast<std::size_t>(layout));
}

[[nodiscard]] constexpr std::optional<tile_layout> layout_named(std::string_view name) {
    for (const tile_layout layout : every_layout) {
        if (layout_name(layout) == name) {
            return layout;
        }
    }
    return std::nullopt;
}

// A pattern table: 256 tiles, 16 x 16 in the `tables` and `8x16` layouts.
inline constexpr std::size_t table_tiles = 256;
inline constexpr std::size_t table_columns = 16;

// The place of tile `tile` of the page in the sheet, as the tile number of the `rows`
// layout at that place (column + 32 x row).
[[nodiscard]] constexpr std::size_t sheet_slot(tile_layout layout, std::size_t tile) {
    const std::size_t table = tile / table_tiles;
    const std::size_t m = tile % table_tiles;
    std::size_t column = 0;
    std::size_t row = 0;
    switch (layout) {
        case tile_layout::rows:
            return tile;
        case tile_layout::tables:
            column = m % table_columns;
            row = m / table_columns;
            break;
        case tile_layout::tall_sprites:
            column = (m / 2) % table_columns;
            row = 2 * (m / (2 * table_columns)) + m % 2;
            break;
    }
    return row * sheet_columns + table * table_columns + column;
}

// sheet_slot for every layout and tile, worked out once.
using slot_table = std::array<std::array<std::uint16_t, sheet_tiles>, layout_count>;
inline constexpr slot_table sheet_slots = [] {
    slot_table slots{};
    for (const tile_layout layout : every_layout) {
        for (std::size_t tile = 0; tile < sheet_tiles; ++tile) {
            slots.at(static_cast<std::size_t>(layout)).at(tile) =
                static_cast<std::uint16_t>(sheet_slot(layout, tile));
        }
    }
    return slots;
}();

// The tile of the page that `layout` draws at the tile-sheet pixel x,y.
[[nodiscard]] constexpr std::uint16_t tile_at_pixel(tile_layout layout, std::size_t x,
                                                    std::size_t y) {
    const std::size_t slot = (y / tile_side) * sheet_columns + x / tile_side;
    const auto& slots = sheet_slots.at(static_cast<std::size_t>(layout));
    for (std::size_t tile = 0; tile < sheet_tiles; ++tile) {
        if (slots.at(tile) == slot) {
            return static_cast<std::uint16_t>(tile);
        }
    }
    return 0;
}
