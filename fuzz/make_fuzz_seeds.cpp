// Writes the seed inputs of the fuzz targets: pictures made by the writer, with damaged
// headers, cut short or with odd codes, into the first directory; small ROM images into
// the second; pictures of every PCX variant into the third; IPS and BPS patches of the
// patch target's original, made by the creators and by hand, into the fourth; PNG
// pictures made by the writer and the forms paint programs save, whole, damaged and cut
// short, into the fifth.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/patch_source.hpp"
#include "fuzz/png_colours.hpp"
#include "patch_format/checksum.hpp"
#include "patch_format/patch_format.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "png_picture/png_picture.hpp"
#include "rom_image/rom_image.hpp"
#include "tests/model/bps_reader.hpp"
#include "tests/model/constants.hpp"
#include "tests/model/pcx_file.hpp"
#include "tests/model/png_file.hpp"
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

// The reader fills its buffer this many bytes at a time, from the start of the file.
constexpr std::size_t reader_fill = 16384;
constexpr std::size_t row_pixels = model::width;

// Codes of `count` pixels that are each their own code: values below the run flag.
void add_literals(bytes& file, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        file.push_back(static_cast<std::uint8_t>((file.size() + i) % model::run_flag));
    }
}

// The writer's header, its lines `bytes_per_line` pixels long.
bytes header_with_lines(const bytes& picture_file, unsigned bytes_per_line) {
    return model::with_word(model::cut(picture_file, model::pcx_header_bytes),
                            model::bytes_per_line_at, bytes_per_line);
}

// Rows of single-pixel codes, the same 320 in every row: the reader meets a code as the
// first byte of every fill, and rows like the one before on both sides of each refill.
bytes literal_rows(const bytes& blank) {
    bytes file = header_with_lines(blank, row_pixels);
    bytes row;
    add_literals(row, row_pixels);
    for (std::size_t y = 0; y < model::height; ++y) {
        file.insert(file.end(), row.begin(), row.end());
    }
    return model::joined(file, model::tilegrab_trailer());
}

// The run code that ends row 50 is the last byte of the first fill, its value the first
// of the next: row 0 is made shorter by runs of three pixels until it lines up.
bytes run_across_refill(const bytes& blank) {
    constexpr std::size_t rows_before = 50;
    constexpr std::size_t row_start = model::pcx_header_bytes + rows_before * row_pixels;
    constexpr std::size_t code_at = reader_fill - 1;
    constexpr std::size_t shorter_by = row_start + row_pixels - 2 - code_at;
    static_assert(shorter_by > 0 && 3 * shorter_by <= row_pixels);
    bytes file = header_with_lines(blank, row_pixels);
    for (std::size_t i = 0; i < shorter_by; ++i) {
        file.insert(file.end(), {static_cast<std::uint8_t>(model::run_flag | 3), 5});
    }
    add_literals(file, row_pixels - 3 * shorter_by);
    for (std::size_t y = 1; y < rows_before; ++y) {
        add_literals(file, row_pixels);
    }
    add_literals(file, row_pixels - 2);
    file.insert(file.end(), {static_cast<std::uint8_t>(model::run_flag | 2), 7});
    for (std::size_t y = rows_before + 1; y < model::height; ++y) {
        add_literals(file, row_pixels);
    }
    return model::joined(file, model::tilegrab_trailer());
}

// Lines of 1,500 pixels: the first rows single-pixel codes, so that the refill falls past
// the 320th pixel of row 10, then rows alike in runs.
bytes long_lines(const bytes& blank) {
    constexpr unsigned line = 1500;
    constexpr std::size_t literal_lines = 12;
    bytes file = header_with_lines(blank, line);
    for (std::size_t y = 0; y < literal_lines; ++y) {
        add_literals(file, line);
    }
    const bytes runs = model::run_of(line, 9);
    for (std::size_t y = literal_lines; y < model::height; ++y) {
        file.insert(file.end(), runs.begin(), runs.end());
    }
    return model::joined(file, model::tilegrab_trailer());
}

// Codes of the reader's rarer places: the ends of its buffer, long lines, a file that
// ends inside a row or after a run code without its value.
std::vector<std::pair<std::string, bytes>> reader_edge_seeds(const bytes& blank) {
    const bytes rows = literal_rows(blank);
    // Two rows and ten codes, then a run code that the file ends after.
    bytes run_code_last = model::cut(rows, model::pcx_header_bytes + 2 * row_pixels + 10);
    run_code_last.push_back(static_cast<std::uint8_t>(model::run_flag | 5));
    return {
        {"literal_rows.pcx", rows},
        {"run_across_refill.pcx", run_across_refill(blank)},
        {"long_lines.pcx", long_lines(blank)},
        // Cut inside the fourth row: the decoder of whole rows stops in it, and the row
        // decoder meets the end.
        {"literal_rows_cut.pcx", model::cut(rows, model::pcx_header_bytes + 3 * row_pixels + 100)},
        {"run_code_last.pcx", run_code_last},
        // Cut between the two bytes of a word: xmin, and the bytes per line.
        {"cut_5.pcx", model::cut(blank, 5)},
        {"cut_67.pcx", model::cut(blank, 67)},
    };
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
    std::vector<std::pair<std::string, bytes>> seeds = {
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
    for (auto& seed : reader_edge_seeds(blank)) {
        seeds.push_back(std::move(seed));
    }
    return seeds;
}

std::vector<std::pair<std::string, bytes>> rom_seeds() {
    bytes bad_magic = rom(1, 0, 64);
    bad_magic[3] = 0;
    // Pages of 0 with a byte of 0xFF here and there: tiles that pack word by word, with
    // rows of values 0 to 3 and rows like the one above them among their rows.
    bytes sparse_values = rom(1, 0, 2 * page_size);
    for (std::size_t i = model::rom_header_size; i < sparse_values.size(); ++i) {
        sparse_values[i] = i % 1009 == 0 ? 0xFF : 0;
    }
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
        {"sparse_values.nes", sparse_values},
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
    // The headers and ends that the reader refuses or reads without colours.
    seeds.emplace_back("8x1_no_palette.pcx",
                       model::cut(plain, plain.size() - model::pcx_trailer_bytes));
    seeds.emplace_back("8x1_cut_600.pcx", model::cut(plain, 600));
    bytes run_code_last = model::cut(plain, model::pcx_header_bytes);
    run_code_last.insert(run_code_last.end(),
                         {0x01, 0x02, static_cast<std::uint8_t>(model::run_flag | 5)});
    seeds.emplace_back("8x1_run_code_last.pcx", run_code_last);
    seeds.emplace_back("8x2_unknown.pcx", model::with_byte(plain, model::planes_at, 2));
    seeds.emplace_back("8x1_wide.pcx", model::with_word(plain, model::xmax_at, 320));
    seeds.emplace_back("8x1_tall.pcx", model::with_word(plain, model::ymax_at, 200));
    seeds.emplace_back("4x1_lines_159.pcx", model::with_word(variant_seed({.bits = 4}, pal),
                                                             model::bytes_per_line_at, 159));
    return seeds;
}

// Patches of the edits a hack makes to the patch target's original, of both kinds, and
// patches that stop each reader at another place.
std::vector<std::pair<std::string, bytes>> patch_seeds() {
    const bytes source = patch_fuzz_source();
    std::vector<std::pair<std::string, bytes>> edits;
    bytes tiles = source;
    for (std::size_t at = 16 + 48; at < 16 + 96; ++at) {
        tiles[at] = static_cast<std::uint8_t>(tiles[at] ^ 0x3C);
    }
    edits.emplace_back("tiles", tiles);
    bytes copied = source;
    std::copy_n(source.begin() + 16, 64, copied.begin() + 2000);
    edits.emplace_back("copied", copied);
    bytes moved = source;
    moved.insert(moved.begin() + 100, 300, 0x00);
    edits.emplace_back("moved", moved);
    bytes run = source;
    std::fill_n(run.begin() + 500, 400, 0xEE);
    edits.emplace_back("run", run);
    bytes grown = source;
    grown.resize(source.size() + 700, 0x11);
    edits.emplace_back("grown", grown);
    edits.emplace_back("shrunk", bytes(source.begin(), source.begin() + 3000));
    std::vector<std::pair<std::string, bytes>> seeds;
    for (const auto& [name, edited] : edits) {
        for (const patch_kind kind : {patch_kind::ips, patch_kind::bps}) {
            bytes patch;
            if (make_patch(kind, source, edited, crc32_of(source), crc32_of(edited), patch) ==
                patch_error::none) {
                seeds.emplace_back(name + (kind == patch_kind::ips ? ".ips" : ".bps"), patch);
            }
        }
    }
    seeds.emplace_back("run_of_length_0.ips",
                       bytes{'P', 'A', 'T', 'C', 'H', 0, 0, 20, 0, 0, 0, 0, 1, 'E', 'O', 'F'});
    seeds.emplace_back("truncated.ips", bytes{'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F', 0, 0x10, 0});
    seeds.emplace_back("past_16_mib.ips",
                       bytes{'P', 'A', 'T', 'C', 'H', 0xFF, 0xFF, 0xFF, 0, 2, 1, 2, 'E', 'O', 'F'});
    // A TargetCopy of a run, and one from before the target.
    bytes actions;
    model::put_bps_number(actions, 0 << 2 | 1);
    actions.push_back(0x42);
    model::put_bps_number(actions, 99 << 2 | 3);
    model::put_bps_number(actions, 0);
    seeds.emplace_back("target_copy_run.bps",
                       model::bps_patch(source.size(), 100, actions, crc32_of(source), 0));
    model::put_bps_number(actions, 3 << 2 | 3);
    model::put_bps_number(actions, 1000 << 1 | 1);
    seeds.emplace_back("target_copy_before.bps",
                       model::bps_patch(source.size(), 104, actions, crc32_of(source), 0));
    return seeds;
}

// ---- PNG pictures --------------------------------------------------------------------

// The PNG target reads an input against the colours its length chooses
// (fuzz/png_colours.hpp); a byte after IEND, which no reader looks at, sets the length.
bytes with_length_parity(bytes file, bool odd) {
    if ((file.size() % 2 == 1) != odd) {
        file.push_back(0);
    }
    return file;
}

bytes written_png(const bytes& picture, const value_colours& colours) {
    bytes file(pcx_file_size);
    file.resize(build_pngfile(picture, file, colours).value_or(0));
    return file;
}

// The picture's values as samples of `channels` each: its colour in `colours` (grey: the
// red of it), with full alpha where there is alpha, `scale` times each 8-bit level.
std::vector<std::uint16_t> colour_samples(const bytes& picture, const value_colours& colours,
                                          std::uint8_t colour_type, unsigned scale) {
    const std::size_t channels = model::channels_of(colour_type);
    std::vector<std::uint16_t> samples;
    samples.reserve(picture_pixels * channels);
    for (std::size_t i = 0; i < picture_pixels; ++i) {
        const std::size_t v = std::size_t{picture[i]} % 4 * 3;
        const std::array<unsigned, 4> pixel = {colours.at(v), colours.at(v + 1), colours.at(v + 2),
                                               0xFF};
        if (channels <= 2) {
            samples.push_back(static_cast<std::uint16_t>(pixel[0] * scale));
            if (channels == 2) {
                samples.push_back(static_cast<std::uint16_t>(0xFF * scale));
            }
            continue;
        }
        for (std::size_t c = 0; c < channels; ++c) {
            samples.push_back(static_cast<std::uint16_t>(pixel.at(c) * scale));
        }
    }
    return samples;
}

bytes palette_bytes(const value_colours& colours, std::size_t entries) {
    bytes palette(colours.begin(), colours.end());
    palette.resize(entries * 3, 0);
    return palette;
}

// The forms a paint program saves of one picture, each read by the target.
std::vector<std::pair<std::string, bytes>> png_form_seeds(const bytes& page) {
    using model::png_layout;
    const auto form = [&page](const png_layout& layout, unsigned scale,
                              const value_colours& colours) {
        return model::png_file(layout, colour_samples(page, colours, layout.colour_type, scale));
    };
    const value_colours& standard = standard_value_colours;
    std::vector<std::pair<std::string, bytes>> seeds = {
        {"rgb.png", form({.colour_type = model::rgb_type}, 1, standard)},
        {"rgba.png", form({.colour_type = model::rgba_type}, 1, standard)},
        {"rgb_16.png", form({.depth = 16, .colour_type = model::rgb_type}, 257, standard)},
        {"grey.png", form({.colour_type = model::grey_type}, 1, png_fuzz_greys)},
        {"grey_alpha.png", form({.colour_type = model::grey_alpha_type}, 1, png_fuzz_greys)},
        {"grey_16.png", form({.depth = 16, .colour_type = model::grey_type}, 257, png_fuzz_greys)},
    };
    // Palettes of 1 bit (two entries, read by colour), of 2 and 4 bits, and one of 8 bits
    // reordered: the values 3, 2, 1, 0.
    for (const std::uint8_t depth : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{4}}) {
        const std::size_t entries = depth == 1 ? 2 : 4;
        std::vector<std::uint16_t> values(page.begin(), page.end() - 1);
        for (std::uint16_t& value : values) {
            value = static_cast<std::uint16_t>(value % entries);
        }
        seeds.emplace_back(
            "palette_" + std::to_string(depth) + ".png",
            model::png_file({.depth = depth, .palette = palette_bytes(standard, entries)}, values));
    }
    value_colours reordered{};
    for (std::size_t v = 0; v < 4; ++v) {
        std::copy_n(standard.begin() + static_cast<std::ptrdiff_t>(3 * (3 - v)), 3,
                    reordered.begin() + static_cast<std::ptrdiff_t>(3 * v));
    }
    std::vector<std::uint16_t> flipped(page.begin(), page.end() - 1);
    for (std::uint16_t& value : flipped) {
        value = static_cast<std::uint16_t>(3 - value % 4);
    }
    seeds.emplace_back("palette_reordered.png",
                       model::png_file({.palette = palette_bytes(reordered, 256)}, flipped));
    // An editor's extra chunks: gamma, a text, one of its own before and after the image.
    const bytes gamma = {0, 0, 0xB1, 0x8F};
    constexpr std::string_view text("Software\0paint", 14);
    const bytes text_bytes(text.begin(), text.end());
    seeds.emplace_back("extra_chunks.png",
                       model::png_file({.palette = palette_bytes(standard, 256),
                                        .before_image = {model::png_chunk("gAMA", gamma),
                                                         model::png_chunk("prVt", bytes(40, 7))},
                                        .after_image = {model::png_chunk("tEXt", text_bytes)}},
                                       std::vector<std::uint16_t>(page.begin(), page.end() - 1)));
    // Each of a length that has it read against the colours it shows, so that it is read
    // whole.
    for (auto& [name, file] : seeds) {
        file = with_length_parity(std::move(file), name.starts_with("grey"));
    }
    return seeds;
}

std::vector<std::pair<std::string, bytes>> png_seeds() {
    const bytes page = busy_picture();
    bytes sheet_only = page;
    std::fill(sheet_only.begin(), sheet_only.end(), 0);
    const bytes image = rom(1, 0, page_size);
    page_to_picture(image, 1, sheet_only);
    const bytes product = written_png(page, standard_value_colours);
    const bytes blank = written_png(bytes(raw_picture_size), standard_value_colours);
    std::vector<std::pair<std::string, bytes>> seeds = {
        {"product.png", with_length_parity(product, false)},
        {"product_by_colour.png",
         with_length_parity(written_png(sheet_only, png_fuzz_greys), false)},
        {"product_greys.png", with_length_parity(written_png(sheet_only, png_fuzz_greys), true)},
        {"blank.png", with_length_parity(blank, false)},
        {"blank_odd.png", with_length_parity(blank, true)},
        {"cut_in_data.png", model::cut(product, product.size() / 2)},
        {"cut_8.png", model::cut(product, 8)},
        {"cut_33.png", model::cut(product, 33)},
        {"signature_only.png", bytes(model::png_signature.begin(), model::png_signature.end())},
    };
    // A bad CRC in IHDR, and in the last byte of IEND's.
    bytes bad_header_crc = product;
    bad_header_crc[8 + 8 + 13] ^= 1;
    seeds.emplace_back("bad_header_crc.png", bad_header_crc);
    bytes bad_end_crc = product;
    bad_end_crc.back() ^= 1;
    seeds.emplace_back("bad_end_crc.png", bad_end_crc);
    // Another size: the header's width 321, its CRC mended.
    seeds.emplace_back(
        "width_321.png",
        model::png_file({.width = 321, .palette = palette_bytes(standard_value_colours, 4)},
                        std::vector<std::uint16_t>(std::size_t{321} * 200, 1)));
    for (auto& seed : png_form_seeds(sheet_only)) {
        seeds.push_back(std::move(seed));
    }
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
    if (argc != 6) {
        std::printf(
            "Usage: make_fuzz_seeds <picture seed directory> <ROM seed directory> "
            "<variant seed directory> <patch seed directory> <PNG seed directory>\n");
        return 1;
    }
    const std::span arguments(argv, static_cast<std::size_t>(argc));
    const int failures =
        write_all(arguments[1], picture_seeds()) + write_all(arguments[2], rom_seeds()) +
        write_all(arguments[3], variant_seeds()) + write_all(arguments[4], patch_seeds()) +
        write_all(arguments[5], png_seeds());
    if (failures != 0) {
        std::printf("Could not write %d seed file(s)\n", failures);
        return 1;
    }
    return 0;
}
