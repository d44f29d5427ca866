// The iNES ROM image as the programs see it: the header checks and the trainer flag, the
// numbering of the data behind the header into pages, and the conversion between a page
// and the tile sheet in the top-left corner of a picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "picture_geometry/picture_geometry.hpp"
#include "rom_image/sheet_layout.hpp"
#include "rom_image/tile_layout.hpp"
#include "rom_image/tile_sheet.hpp"

inline constexpr std::size_t header_size = 16;
inline constexpr std::size_t prg_unit = 16384;
inline constexpr std::size_t chr_unit = 8192;
inline constexpr std::uint8_t max_prg_count = 32;
// The trainer that header byte 6 announces lies between the header and the PRG data.
inline constexpr std::uint64_t trainer_size = 512;
// Where the header keeps its counts and flags.
inline constexpr std::size_t prg_count_offset = 4;
inline constexpr std::size_t chr_count_offset = 5;
inline constexpr std::size_t flags_6_offset = 6;
inline constexpr std::size_t flags_7_offset = 7;

// Why the header checks refuse an image; none when it passes them.
enum class rom_refusal {
    none = 0,
    not_nes,   // no "NES\x1A" at its start
    bad_prg,   // a PRG count of 0 or above 32
    bad_size,  // less data than the header announces
};

// The message of the refusal, as the programs print it after "Failed!\n"; empty for none.
[[nodiscard]] const char* refusal_message(rom_refusal refusal);

// The header's counts and the sizes they announce.
struct header_values {
    std::uint8_t prgmul = 0;
    std::uint8_t chrmul = 0;
    std::uint32_t prgsize = 0;
    std::uint32_t chrsize = 0;
};

// none when the image starts with "NES\x1A"; not_nes otherwise, also when it is shorter
// than that.
[[nodiscard]] rom_refusal check_magic(std::span<const std::uint8_t> file_buffer);

// Takes the PRG and CHR counts from header bytes 4 and 5 (a byte beyond the image counts
// as 0); none and the sizes set when the PRG count is 1 to 32, bad_prg otherwise.
[[nodiscard]] rom_refusal check_prg(std::span<const std::uint8_t> file_buffer,
                                    header_values& header);

// check_magic, then check_prg: the first refusal, or none.
[[nodiscard]] rom_refusal check_header(std::span<const std::uint8_t> file_buffer,
                                       header_values& header);

// none when the file holds at least the PRG and CHR data that the header announces,
// bad_size otherwise.
[[nodiscard]] rom_refusal check_rom_size(std::uint64_t size, const header_values& header);

// Whether header byte 6 announces a trainer (its bit 2); false for an image too short to
// hold that byte.
[[nodiscard]] bool has_trainer(std::span<const std::uint8_t> file_buffer);

// The number of whole pages behind the header of a file of `size` bytes.
[[nodiscard]] std::uint32_t page_count(std::uint64_t size);

// Where page n (1 to page_count) starts in the image: the pages follow the header.
[[nodiscard]] std::size_t page_offset(std::uint32_t n);

// Page n (1 to page_count) of the image.
[[nodiscard]] std::span<const std::uint8_t, page_size> image_page(
    std::span<const std::uint8_t> file_buffer, std::uint32_t n);

// The name of page n's picture in the current directory, "1.PCX" for page 1: what
// tilegrab writes and tileput reads.
inline constexpr const char* picture_extension = ".PCX";
// "1.PNG": the same page's picture with --png.
inline constexpr const char* png_picture_extension = ".PNG";
[[nodiscard]] std::string picture_name(std::uint32_t n, bool png = false);

// Draws the page into the tile sheet of the picture in `layout`, every tile-sheet pixel
// included and nothing outside it: draw_sheet, or the fast path that must equal it, as
// chosen_conversions() gives it, of the page's tiles in the order of their places.
void draw_page(std::span<const std::uint8_t, page_size> page, std::span<std::uint8_t> raw_picture,
               tile_layout layout = tile_layout::rows);

// Packs the tile sheet of the picture, drawn in `layout`, into the page; pixel values other
// than 1, 2 and 3 pack as 0: pack_sheet, or the fast path that must equal it, as
// chosen_conversions() gives it, each tile then put in its place in the page.
void pack_page(std::span<const std::uint8_t> raw_picture, std::span<std::uint8_t, page_size> page,
               tile_layout layout = tile_layout::rows);

// For each layout, how many of the page's tiles packing the picture in that layout changes.
using layout_changes = std::array<std::uint32_t, layout_count>;

// pack_page, counting as it packs, for every layout, the tiles that the picture packed in
// that layout would change in the page as it was: each byte of the page is read once.
[[nodiscard]] layout_changes pack_page_counting(std::span<const std::uint8_t> raw_picture,
                                                std::span<std::uint8_t, page_size> page,
                                                tile_layout layout);

// The guard's rule: the layout that the picture looks drawn in rather than `given`, one
// that would change at most half as many of the page's tiles as `given` and at least
// fewer_changes_needed fewer (the one that changes the fewest; on a tie, the first in
// every_layout); none when `given` fits as well. A page whose tiles are all alike changes
// alike in every layout, so it never finds one.
inline constexpr std::uint32_t fewer_changes_needed = 8;
[[nodiscard]] std::optional<tile_layout> better_layout(const layout_changes& changes,
                                                       tile_layout given);

// draw_page for page n (1 to page_count) of the image.
void page_to_picture(std::span<const std::uint8_t> file_buffer, std::uint32_t n,
                     std::span<std::uint8_t> raw_picture, tile_layout layout = tile_layout::rows);

// pack_page into page n (1 to page_count) of the image.
void picture_to_page(std::span<const std::uint8_t> raw_picture, std::uint32_t n,
                     std::span<std::uint8_t> file_buffer, tile_layout layout = tile_layout::rows);

// pack_page_counting into page n (1 to page_count) of the image.
[[nodiscard]] layout_changes picture_to_page_counting(std::span<const std::uint8_t> raw_picture,
                                                      std::uint32_t n,
                                                      std::span<std::uint8_t> file_buffer,
                                                      tile_layout layout);
