// The four conversions the programs make of a picture, each in one implementation of a
// set: the plain code, the fast paths that any processor runs, the same a word at a time
// as processors without SSE2 take them, and those built for AVX-512BW. The set the
// programs take is chosen here once, from the build (TILES_FAST_PATHS) and the processor
// (runs_wide_code()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "rom_image/sheet_layout.hpp"

struct conversions {
    const char* name;  // "plain", "words", "portable" or "wide"
    // As draw_sheet (rom_image/tile_sheet.hpp).
    void (*draw_sheet)(std::span<const std::uint8_t, page_size> page,
                       std::span<std::uint8_t> raw_picture);
    // As pack_sheet.
    void (*pack_sheet)(std::span<const std::uint8_t> raw_picture,
                       std::span<std::uint8_t, page_size> page);
    // As encode_image (pcx_picture/pcx_codec.hpp).
    std::size_t (*encode_image)(std::span<const std::uint8_t> raw_picture,
                                std::span<std::uint8_t> image_data);
    // As decode_image.
    int (*decode_image)(std::span<const std::uint8_t> codes, int bytes_per_line,
                        std::span<std::uint8_t> raw_picture, std::size_t& taken);
};

// The set the programs take: the plain code in a build without the fast paths, else the
// one built for AVX-512BW where the processor runs it, else the portable one.
[[nodiscard]] const conversions& chosen_conversions();

// Every set built that this processor runs, the plain code first: each must equal it.
[[nodiscard]] std::span<const conversions> runnable_conversions();
