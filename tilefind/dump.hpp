// The emulator's dump of the PPU's pattern memory: which sizes are one, where its tiles
// stand in the PPU's address space, and which of them are worth looking for.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rom_image/sheet_layout.hpp"

// Both pattern tables; one of them; the whole PPU memory, the pattern tables first.
inline constexpr std::uint64_t both_tables_size = 8192;
inline constexpr std::uint64_t one_table_size = 4096;
inline constexpr std::uint64_t whole_ppu_size = 16384;
// The PPU address of the second pattern table, where --table 1 counts from.
inline constexpr std::uint32_t second_table_address = 0x1000;

using dump_tile = std::array<std::uint8_t, tile_bytes>;

// The dump's tiles and the PPU address of the first.
struct dump_tiles {
    std::vector<dump_tile> tiles;
    std::uint32_t base = 0;

    [[nodiscard]] std::uint32_t address_of(std::size_t n) const {
        return base + static_cast<std::uint32_t>(n * tile_bytes);
    }
};

// Whether a dump of `size` bytes is one of the three the PPU's pattern memory comes in.
[[nodiscard]] bool is_dump_size(std::uint64_t size);

// The tiles of a dump of one of those sizes: the pattern tables (a whole PPU memory's first
// 8 KiB), counted from $0000, or from $1000 for the second table alone.
[[nodiscard]] dump_tiles tiles_of(std::span<const std::uint8_t> dump, bool second_table);

// Blank, or of one colour: each plane all clear or all set. Such tiles are everywhere.
[[nodiscard]] bool is_blank(const dump_tile& t);

// Plane 0 alone, when the tile could be a 1-bit tile that the game expanded: its plane 1
// empty or equal to plane 0.
[[nodiscard]] std::optional<std::array<std::uint8_t, plane_bytes>> one_bit_form(const dump_tile& t);
