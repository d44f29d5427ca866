// Where the dump's tiles lie in the data behind the header: every window of the data
// looked up once in a hash of the tiles, the places found joined into runs of consecutive
// tiles at consecutive places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tilefind/dump.hpp"

// How a run's tiles are stored: whole (16 bytes each), or as plane 0 alone (8 bytes each),
// a 1-bit tile that the game expands.
enum class tile_form { whole, one_bit };

// Tiles first to first + count - 1 of the dump, stored one after the other from `offset`
// (counted from the start of the data behind the header). Its first and last tile are
// looked-for tiles found there; a blank tile between them is stored there as it is.
struct tile_run {
    std::size_t first = 0;
    std::size_t count = 0;
    std::uint64_t offset = 0;
    tile_form form = tile_form::whole;

    friend bool operator==(const tile_run&, const tile_run&) = default;
};

// What became of each tile of the dump.
enum class tile_finding {
    blank,     // blank or of one colour: not looked for
    nowhere,   // looked for and not found
    on_grid,   // found whole, at least once on the 16-byte grid of the pages
    off_grid,  // found whole, only off that grid
    one_bit,   // found in a run of 1-bit tiles
};

struct search_result {
    // The runs of 2 tiles or more, by their first tile, then their offset, whole ones first.
    std::vector<tile_run> runs;
    // The places where a tile stood alone: whole ones (found all the same), and 1-bit ones
    // (8 bytes, too few to tell a tile from chance).
    std::uint64_t isolated = 0;
    std::uint64_t isolated_one_bit = 0;
    std::vector<tile_finding> findings;  // one for each tile of the dump

    friend bool operator==(const search_result&, const search_result&) = default;
};

// Looks for every tile that is not blank at each byte offset of `data`; then, for such a
// tile not found whole whose 1-bit form it has, that form.
[[nodiscard]] search_result find_tiles(const dump_tiles& dump, std::span<const std::uint8_t> data);
