// The fast paths of the page conversions: a tile row at a time as one 64-bit word, and two
// rows at a time with SSE2 where the processor has it, and a pixel row of eight tiles at a
// time with AVX-512BW. Each must equal, byte for byte, the plain function of
// rom_image/tile_sheet.hpp that its comment names; conversions/ chooses among them.
#pragma once

#include <cstdint>
#include <span>

#include "rom_image/sheet_layout.hpp"
#include "word_vectors/wide_code.hpp"

namespace fast {

// Must equal draw_sheet, on any processor: two tile rows at a time with SSE2 where the
// processor has it, draw_sheet_words elsewhere.
void draw_sheet_portable(std::span<const std::uint8_t, page_size> page,
                         std::span<std::uint8_t> raw_picture);

#if defined(TILES_WIDE_CODE)
// Must equal draw_sheet where runs_wide_code() holds, and only for such processors: a pixel
// row of eight tiles at a time with AVX-512BW.
void draw_sheet_wide(std::span<const std::uint8_t, page_size> page,
                     std::span<std::uint8_t> raw_picture);
#endif

// Must equal draw_sheet, on any processor: each plane byte spread over the eight pixels of
// its tile row by a table, one store per tile row.
void draw_sheet_words(std::span<const std::uint8_t, page_size> page,
                      std::span<std::uint8_t> raw_picture);

// Must equal pack_sheet, on any processor: two tile rows at a time with SSE2 where the
// processor has it, a tile with a value above 3 as pack_sheet_words packs it;
// pack_sheet_words elsewhere.
void pack_sheet_portable(std::span<const std::uint8_t> raw_picture,
                         std::span<std::uint8_t, page_size> page);

#if defined(TILES_WIDE_CODE)
// Must equal pack_sheet where runs_wide_code() holds, and only for such processors: a pixel
// row of eight tiles at a time with AVX-512BW, values above 3 included.
void pack_sheet_wide(std::span<const std::uint8_t> raw_picture,
                     std::span<std::uint8_t, page_size> page);
#endif

// Must equal pack_sheet, on any processor: a tile row at a time as one word, and a tile row
// like the one above it taken from it.
void pack_sheet_words(std::span<const std::uint8_t> raw_picture,
                      std::span<std::uint8_t, page_size> page);

}  // namespace fast
