#include "rom_image.hpp"

#include <array>

#include "conversions/conversions.hpp"

namespace {

constexpr std::array<std::uint8_t, 4> magic = {0x4E, 0x45, 0x53, 0x1A};
constexpr std::uint8_t trainer_flag = 0x04;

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

void draw_page(std::span<const std::uint8_t, page_size> page, std::span<std::uint8_t> raw_picture) {
    chosen_conversions().draw_sheet(page, raw_picture);
}

void pack_page(std::span<const std::uint8_t> raw_picture, std::span<std::uint8_t, page_size> page) {
    chosen_conversions().pack_sheet(raw_picture, page);
}

void page_to_picture(std::span<const std::uint8_t> file_buffer, std::uint32_t n,
                     std::span<std::uint8_t> raw_picture) {
    draw_page(image_page(file_buffer, n), raw_picture);
}

void picture_to_page(std::span<const std::uint8_t> raw_picture, std::uint32_t n,
                     std::span<std::uint8_t> file_buffer) {
    pack_page(raw_picture, file_buffer.subspan(page_offset(n)).first<page_size>());
}
