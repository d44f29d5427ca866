#include "rom_image.hpp"

#include <array>

#include "rom_image/fast/tile_sheet.hpp"

namespace {

// Set by the build (CMake option TILES_FAST_PATHS): whether the page conversions take the
// fast paths of rom_image/fast/ or the plain code below.
constexpr bool fast_paths = TILES_FAST_PATHS;

constexpr std::array<std::uint8_t, 4> magic = {0x4E, 0x45, 0x53, 0x1A};
constexpr std::uint8_t trainer_flag = 0x04;

std::uint8_t header_byte(std::span<const std::uint8_t> file_buffer, std::size_t offset) {
    return offset < file_buffer.size() ? file_buffer[offset] : 0;
}

// The bit of pixel px of a tile row, 0 the leftmost, in each plane byte of that row.
std::uint8_t pixel_bit(std::size_t px) {
    return static_cast<std::uint8_t>(0x80U >> px);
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

std::string picture_name(std::uint32_t n) {
    return std::to_string(n) + picture_extension;
}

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

void draw_page(std::span<const std::uint8_t, page_size> page, std::span<std::uint8_t> raw_picture) {
    if constexpr (fast_paths) {
        fast::draw_sheet(page, raw_picture);
    } else {
        draw_sheet(page, raw_picture);
    }
}

void pack_page(std::span<const std::uint8_t> raw_picture, std::span<std::uint8_t, page_size> page) {
    if constexpr (fast_paths) {
        fast::pack_sheet(raw_picture, page);
    } else {
        pack_sheet(raw_picture, page);
    }
}

void page_to_picture(std::span<const std::uint8_t> file_buffer, std::uint32_t n,
                     std::span<std::uint8_t> raw_picture) {
    draw_page(image_page(file_buffer, n), raw_picture);
}

void picture_to_page(std::span<const std::uint8_t> raw_picture, std::uint32_t n,
                     std::span<std::uint8_t> file_buffer) {
    pack_page(raw_picture, file_buffer.subspan(page_offset(n)).first<page_size>());
}
