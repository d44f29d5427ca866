// Writes the seed inputs of the fuzz targets: pictures made by the writer, with damaged
// headers, cut short or with odd codes, into the first directory; small ROM images into
// the second; pictures of every PCX variant into the third.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "pcx_picture/pcx_picture.hpp"
#include "rom_image/rom_image.hpp"
#include "tests/model/constants.hpp"
#include "tests/model/pcx_file.hpp"
#include "tests/model/rom_images.hpp"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

int write_seed(const fs::path& path, std::span<const std::uint8_t> contents) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(contents.data()),
               static_cast<std::streamsize>(contents.size()));
    file.close();
    return file ? 0 : 1;
}

bytes encoded(const bytes& picture) {
    bytes file(pcx_file_size);
    file.resize(build_pcxfile(picture, file));
    return file;
}

// The tests' images, from a seed of their own.
bytes rom(std::uint8_t prg, std::uint8_t chr, std::size_t data_size) {
    return model::make_rom(prg, chr, data_size, 7);
}

// A picture with the tile sheet of a made-up page and every pixel value beside it.
bytes busy_picture() {
    const bytes image = rom(1, 0, page_size);
    bytes picture(raw_picture_size);
    page_to_picture(image, 1, picture);
    for (std::size_t y = 0; y < picture_height; ++y) {
        for (std::size_t x = 256; x < picture_width; ++x) {
            picture[y * picture_width + x] = static_cast<std::uint8_t>(x * y);
        }
    }
    return picture;
}

std::vector<std::pair<std::string, bytes>> picture_seeds() {
    const bytes blank = encoded(bytes(raw_picture_size));
    const bytes busy = encoded(busy_picture());
    bytes alternating(raw_picture_size);
    for (std::size_t i = 0; i < picture_pixels; ++i) {
        alternating[i] = i % 2 == 0 ? 0xC0 : 0xFF;
    }
    // Run codes of count 0 and 63 in every row, the last ones crossing the row's end.
    constexpr std::array<std::uint8_t, 14> row_codes = {0xC0, 0x07, 0xFF, 0x01, 0xFF, 0x02, 0xFF,
                                                        0x03, 0xFF, 0x04, 0xFF, 0x05, 0xFF, 0x06};
    bytes odd_codes = model::cut(blank, model::pcx_header_bytes);
    for (std::size_t y = 0; y < picture_height; ++y) {
        odd_codes.insert(odd_codes.end(), row_codes.begin(), row_codes.end());
    }
    return {
        {"blank.pcx", blank},
        {"busy.pcx", busy},
        {"alternating.pcx", encoded(alternating)},
        {"odd_codes.pcx", odd_codes},
        {"no_palette.pcx", model::cut(busy, busy.size() - model::pcx_trailer_bytes)},
        {"depth_4.pcx", model::with_byte(blank, model::bits_per_pixel_at, 4)},
        {"wide.pcx", model::with_word(blank, model::xmax_at, 320)},
        {"tall.pcx", model::with_word(blank, model::ymax_at, 200)},
        {"planes_3.pcx", model::with_byte(blank, model::planes_at, 3)},
        {"lines_319.pcx", model::with_word(blank, model::bytes_per_line_at, 319)},
        {"lines_321.pcx", model::with_word(blank, model::bytes_per_line_at, 321)},
        {"lines_65535.pcx", model::with_word(blank, model::bytes_per_line_at, 65535)},
        {"cut_3.pcx", model::cut(blank, 3)},
        {"cut_12.pcx", model::cut(blank, 12)},
        {"cut_66.pcx", model::cut(blank, 66)},
        {"cut_100.pcx", model::cut(blank, 100)},
        {"cut_128.pcx", model::cut(blank, model::pcx_header_bytes)},
        {"cut_in_data.pcx", model::cut(busy, busy.size() / 2)},
    };
}

std::vector<std::pair<std::string, bytes>> rom_seeds() {
    bytes bad_magic = rom(1, 0, 64);
    bad_magic[3] = 0;
    return {
        {"empty.nes", {}},
        {"magic_only.nes", model::cut(rom(1, 0, 0), 4)},
        {"header_only.nes", rom(1, 0, 0)},
        {"bad_magic.nes", bad_magic},
        {"prg_0.nes", rom(0, 1, 64)},
        {"prg_33.nes", rom(33, 0, 64)},
        {"short_page.nes", rom(1, 0, page_size - 1)},
        {"one_page.nes", rom(1, 0, page_size)},
        {"two_pages.nes", rom(1, 0, 2 * page_size)},
        {"two_pages_and_a_bit.nes", rom(1, 1, 2 * page_size + 5)},
    };
}

// A picture of every value of the variant, in small blocks so that runs form; for the
// variants of 8 bits in 3 or 4 planes, colours with alpha.
std::vector<std::uint32_t> variant_picture(unsigned bits, unsigned planes) {
    const bool direct = bits == 8 && planes > 1;
    const std::uint32_t values = direct ? 0 : 1U << (bits * planes);
    std::vector<std::uint32_t> picture(model::pixel_count);
    for (std::size_t y = 0; y < model::height; ++y) {
        for (std::size_t x = 0; x < model::width; ++x) {
            const auto block = static_cast<std::uint32_t>(x / 8 + 40 * (y / 4));
            picture[y * model::width + x] = direct ? block * 0x01030507U : block % values;
        }
    }
    return picture;
}

bytes variant_seed(const model::file_layout& layout, std::span<const std::uint8_t> header_palette) {
    bytes trailer;
    if (layout.bits == 8 && layout.planes == 1) {
        trailer.assign(pal.begin(), pal.end());
        trailer.resize(model::palette_bytes, 0x40);
    }
    return model::variant_file(layout, variant_picture(layout.bits, layout.planes), header_palette,
                               trailer);
}

std::vector<std::pair<std::string, bytes>> variant_seeds() {
    using model::file_layout;
    const std::vector<std::pair<std::string, file_layout>> variants = {
        {"8x1", {.bits = 8, .planes = 1}}, {"8x3", {.bits = 8, .planes = 3}},
        {"8x4", {.bits = 8, .planes = 4}}, {"4x1", {.bits = 4, .planes = 1}},
        {"2x1", {.bits = 2, .planes = 1}}, {"1x1", {.bits = 1, .planes = 1}},
        {"1x2", {.bits = 1, .planes = 2}}, {"1x3", {.bits = 1, .planes = 3}},
        {"1x4", {.bits = 1, .planes = 4}},
    };
    std::vector<std::pair<std::string, bytes>> seeds;
    for (const auto& [name, layout] : variants) {
        seeds.emplace_back(name + ".pcx", variant_seed(layout, pal));
        file_layout stored = layout;
        stored.encoding = 0;
        seeds.emplace_back(name + "_stored.pcx", variant_seed(stored, pal));
    }
    const bytes plain = variant_seed({}, pal);
    // The palette at the end after padding bytes the reader never decodes.
    bytes padded = model::cut(plain, plain.size() - model::pcx_trailer_bytes);
    padded.insert(padded.end(), 50, 0xC3);
    padded.insert(padded.end(), plain.end() - model::pcx_trailer_bytes, plain.end());
    seeds.emplace_back("8x1_padded_data.pcx", padded);
    seeds.emplace_back("8x1_lines_322.pcx",
                       variant_seed({.bytes_per_line = 322, .padding = 0xC9}, pal));
    seeds.emplace_back(
        "1x4_lines_41.pcx",
        variant_seed({.bits = 1, .planes = 4, .bytes_per_line = 41, .padding = 0xFF}, pal));
    seeds.emplace_back("1x1_black_and_white.pcx", variant_seed({.bits = 1}, bytes(48, 0)));
    seeds.emplace_back("4x1_version_3.pcx", variant_seed({.bits = 4, .version = 3}, pal));
    seeds.emplace_back("1x2_cut_short.pcx",
                       model::cut(variant_seed({.bits = 1, .planes = 2}, pal), 3000));
    return seeds;
}

int write_all(const fs::path& directory, const std::vector<std::pair<std::string, bytes>>& seeds) {
    std::error_code error;
    fs::create_directories(directory, error);
    int failures = error ? 1 : 0;
    for (const auto& [name, contents] : seeds) {
        failures += write_seed(directory / name, contents);
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::printf(
            "Usage: make_fuzz_seeds <picture seed directory> <ROM seed directory> "
            "<variant seed directory>\n");
        return 1;
    }
    const std::span arguments(argv, static_cast<std::size_t>(argc));
    const int failures = write_all(arguments[1], picture_seeds()) +
                         write_all(arguments[2], rom_seeds()) +
                         write_all(arguments[3], variant_seeds());
    if (failures != 0) {
        std::printf("Could not write %d seed file(s)\n", failures);
        return 1;
    }
    return 0;
}
