#include "rom_image.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "conversions/conversions.hpp"

namespace {

constexpr std::array<std::uint8_t, 4> magic = {0x4E, 0x45, 0x53, 0x1A};
constexpr std::uint8_t trainer_flag = 0x04;

// An offset past the end reads as 0, so a file too short to hold the PRG count fails check_prg as
// if its count were 0.
std::uint8_t header_byte(std::span<const std::uint8_t> file_buffer, std::size_t offset) {
    return offset < file_buffer.size() ? file_buffer[offset] : 0;
}

}  // namespace

const char* refusal_message(rom_refusal refusal) {
    switch (refusal) {
        case rom_refusal::not_nes:
            return "This is not a valid .NES file";
        case rom_refusal::bad_prg:
            return "This ROM might be damaged, PRG is zero or to big!";
        case rom_refusal::bad_size:
            return "The header of this ROM has been damaged or edited!";
        case rom_refusal::none:
            break;
    }
    return "";
}

rom_refusal check_magic(std::span<const std::uint8_t> file_buffer) {
    if (file_buffer.size() < magic.size()) {
        return rom_refusal::not_nes;
    }
    for (std::size_t i = 0; i < magic.size(); ++i) {
        if (file_buffer[i] != magic[i]) {
            return rom_refusal::not_nes;
        }
    }
    return rom_refusal::none;
}

rom_refusal check_prg(std::span<const std::uint8_t> file_buffer, header_values& header) {
    header.prgmul = header_byte(file_buffer, prg_count_offset);
    header.chrmul = header_byte(file_buffer, chr_count_offset);
    if (header.prgmul == 0 || header.prgmul > max_prg_count) {
        return rom_refusal::bad_prg;
    }
    header.prgsize = static_cast<std::uint32_t>(header.prgmul * prg_unit);
    header.chrsize = static_cast<std::uint32_t>(header.chrmul * chr_unit);
    return rom_refusal::none;
}

rom_refusal check_header(std::span<const std::uint8_t> file_buffer, header_values& header) {
    if (const rom_refusal refusal = check_magic(file_buffer); refusal != rom_refusal::none) {
        return refusal;
    }
    return check_prg(file_buffer, header);
}

rom_refusal check_rom_size(std::uint64_t size, const header_values& header) {
    return size < std::uint64_t{header.prgsize} + header.chrsize ? rom_refusal::bad_size
                                                                 : rom_refusal::none;
}

bool has_trainer(std::span<const std::uint8_t> file_buffer) {
    return (header_byte(file_buffer, flags_6_offset) & trainer_flag) != 0;
}

std::uint32_t page_count(std::uint64_t size) {
    // Keeps the subtraction below from wrapping for sizes under header_size. An incomplete last
    // page is not counted.
    if (size < header_size + page_size) {
        return 0;
    }
    return static_cast<std::uint32_t>((size - header_size) / page_size);
}

std::size_t page_offset(std::uint32_t n) {
    return header_size + (static_cast<std::size_t>(n) - 1) * page_size;
}

std::span<const std::uint8_t, page_size> image_page(std::span<const std::uint8_t> file_buffer,
                                                    std::uint32_t n) {
    return file_buffer.subspan(page_offset(n)).first<page_size>();
}

std::string picture_name(std::uint32_t n, bool png) {
    return std::to_string(n) + (png ? png_picture_extension : picture_extension);
}

namespace {

using page_bytes = std::array<std::uint8_t, page_size>;

std::span<const std::uint16_t, sheet_tiles> slots_of(tile_layout layout) {
    return sheet_slots.at(static_cast<std::size_t>(layout));
}

// The tile at `tile` of the bytes: the tile's 16 bytes.
template <typename Byte>
std::span<Byte, tile_bytes> tile_at(std::span<Byte, page_size> bytes, std::size_t tile) {
    return bytes.subspan(tile * tile_bytes).template first<tile_bytes>();
}

// A tile as two words, to compare in two steps.
using tile_words = std::array<std::uint64_t, 2>;

tile_words words_of(std::span<const std::uint8_t, tile_bytes> tile) {
    tile_words words{};
    std::memcpy(words.data(), tile.data(), tile_bytes);
    return words;
}

// 1 when the two tiles differ, without a branch.
std::uint32_t differs(const tile_words& a, const tile_words& b) {
    return ((a[0] ^ b[0]) | (a[1] ^ b[1])) != 0 ? 1U : 0U;
}

}  // namespace

void draw_page(std::span<const std::uint8_t, page_size> page, std::span<std::uint8_t> raw_picture,
               tile_layout layout) {
    if (layout == tile_layout::rows) {
        chosen_conversions().draw_sheet(page, raw_picture);
        return;
    }
    // The tiles in the order of their places (every one placed): the rows layout of them
    // draws the sheet.
    page_bytes placed;
    const auto slots = slots_of(layout);
    for (std::size_t tile = 0; tile < sheet_tiles; ++tile) {
        std::ranges::copy(tile_at(page, tile), tile_at(std::span(placed), slots[tile]).begin());
    }
    chosen_conversions().draw_sheet(placed, raw_picture);
}

void pack_page(std::span<const std::uint8_t> raw_picture, std::span<std::uint8_t, page_size> page,
               tile_layout layout) {
    if (layout == tile_layout::rows) {
        chosen_conversions().pack_sheet(raw_picture, page);
        return;
    }
    page_bytes placed;  // every byte packed
    chosen_conversions().pack_sheet(raw_picture, placed);
    const auto slots = slots_of(layout);
    const auto packed = std::span<const std::uint8_t, page_size>(placed);
    for (std::size_t tile = 0; tile < sheet_tiles; ++tile) {
        std::ranges::copy(tile_at(packed, slots[tile]), tile_at(page, tile).begin());
    }
}

layout_changes pack_page_counting(std::span<const std::uint8_t> raw_picture,
                                  std::span<std::uint8_t, page_size> page, tile_layout layout) {
    // The sheet packed tile by tile in the order of its places (every byte of it written);
    // tile t of the page in layout L is the one at sheet_slot(L, t).
    page_bytes placed;
    chosen_conversions().pack_sheet(raw_picture, placed);
    const auto packed = std::span<const std::uint8_t, page_size>(placed);
    const auto given = slots_of(layout);
    layout_changes changes{};
    for (std::size_t tile = 0; tile < sheet_tiles; ++tile) {
        const tile_words was =
            words_of(tile_at(std::span<const std::uint8_t, page_size>(page), tile));
        std::size_t counted = 0;
        for (const auto& slots : sheet_slots) {
            changes[counted++] += differs(words_of(tile_at(packed, slots[tile])), was);
        }
        std::ranges::copy(tile_at(packed, given[tile]), tile_at(page, tile).begin());
    }
    return changes;
}

std::optional<tile_layout> better_layout(const layout_changes& changes, tile_layout given) {
    const std::uint32_t given_changes = changes.at(static_cast<std::size_t>(given));
    std::optional<tile_layout> best;
    std::uint32_t best_changes = given_changes;
    for (const tile_layout other : every_layout) {
        const std::uint32_t other_changes = changes.at(static_cast<std::size_t>(other));
        if (other != given && other_changes < best_changes) {
            best = other;
            best_changes = other_changes;
        }
    }
    const bool fits_better = best && best_changes * 2 <= given_changes &&
                             best_changes + fewer_changes_needed <= given_changes;
    return fits_better ? best : std::nullopt;
}

void page_to_picture(std::span<const std::uint8_t> file_buffer, std::uint32_t n,
                     std::span<std::uint8_t> raw_picture, tile_layout layout) {
    draw_page(image_page(file_buffer, n), raw_picture, layout);
}

void picture_to_page(std::span<const std::uint8_t> raw_picture, std::uint32_t n,
                     std::span<std::uint8_t> file_buffer, tile_layout layout) {
    pack_page(raw_picture, file_buffer.subspan(page_offset(n)).first<page_size>(), layout);
}

layout_changes picture_to_page_counting(std::span<const std::uint8_t> raw_picture, std::uint32_t n,
                                        std::span<std::uint8_t> file_buffer, tile_layout layout) {
    return pack_page_counting(raw_picture, file_buffer.subspan(page_offset(n)).first<page_size>(),
                              layout);
}
