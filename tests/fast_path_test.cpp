// The fast paths of the tile packing held to the plain functions they must equal, and the
// word-at-a-time paths of the run-length coder and the decoder, at the values where a carry
// or a stray bit from one byte into its neighbour would show: values above 3 beside 1 to 3,
// runs ending at every position within a word, literals beside run codes. The word packing,
// which processors without SSE2 take, is held to the same here on every processor.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "pcx_picture/code_block.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "rom_image/fast/tile_sheet.hpp"
#include "rom_image/rom_image.hpp"
#include "test_images.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;
using tile_row = std::array<std::uint8_t, 8>;

// ---- Tile sheet ----------------------------------------------------------------------

using sheet_packer = void (*)(std::span<const std::uint8_t>, std::span<std::uint8_t, page_size>);

struct named_packer {
    const char* name;
    sheet_packer pack;
};

// The plain packing first: every other must equal it.
const std::array<named_packer, 3> packers = {{
    {"pack_sheet", pack_sheet},
    {"fast::pack_sheet", fast::pack_sheet},
    {"fast::pack_sheet_words", fast::pack_sheet_words},
}};

std::span<std::uint8_t, page_size> page_of(bytes& image) {
    return std::span(image).subspan(test_header_size).first<page_size>();
}

// Tile (5, 3), pixel row 2: somewhere inside the sheet, neither at its start nor its end.
constexpr std::size_t row_x = std::size_t{5} * 8;
constexpr std::size_t row_y = 3 * 8 + 2;
constexpr std::size_t plane0_at = std::size_t{3} * 512 + std::size_t{5} * 16 + 2;
constexpr std::size_t plane1_at = plane0_at + 8;

struct packed {
    std::uint8_t plane0;
    std::uint8_t plane1;

    bool operator==(const packed&) const = default;
};

packed pack_row(const tile_row& pixels, sheet_packer pack) {
    bytes picture(raw_picture_size, 0);
    for (std::size_t px = 0; px < pixels.size(); ++px) {
        picture[row_y * picture_width + row_x + px] = pixels[px];
    }
    bytes image = make_rom(1, 0, test_page_size);
    const auto page = page_of(image);
    pack(picture, page);
    return {page[plane0_at], page[plane1_at]};
}

struct packing_case {
    tile_row pixels;
    packed expected;
};

class packing_row : public testing::TestWithParam<packing_case> {};

TEST_P(packing_row, packs_only_one_two_and_three) {
    const auto& [pixels, expected] = GetParam();
    for (const auto& [name, pack] : packers) {
        const packed result = pack_row(pixels, pack);
        EXPECT_EQ(result.plane0, expected.plane0) << name;
        EXPECT_EQ(result.plane1, expected.plane1) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    table, packing_row,
    testing::Values(packing_case{{1, 4, 2, 0x80, 3, 0xFC, 0xFF, 3}, {0x89, 0x29}},
                    packing_case{{0xFF, 1, 0xFE, 2, 0xFD, 3, 0x7F, 0x81}, {0x44, 0x14}},
                    packing_case{{5, 6, 7, 0xC1, 0xC2, 0xC3, 0x41, 0x83}, {0x00, 0x00}},
                    packing_case{{3, 2, 1, 0, 4, 8, 0x10, 0x20}, {0xA0, 0xC0}},
                    packing_case{{0xFB, 3, 0xFB, 3, 0xFB, 3, 0xFB, 3}, {0x55, 0x55}},
                    packing_case{{3, 3, 3, 3, 3, 3, 3, 3}, {0xFF, 0xFF}}));

// Every value at every position, between neighbours that set both bits and neighbours
// that set none although all their bits are set.
TEST(packing_row, every_value_beside_every_neighbour) {
    for (const std::uint8_t neighbour : {std::uint8_t{3}, std::uint8_t{0xFF}}) {
        for (unsigned value = 0; value < 256; ++value) {
            for (std::size_t px = 0; px < 8; ++px) {
                tile_row pixels{};
                pixels.fill(neighbour);
                pixels[px] = static_cast<std::uint8_t>(value);
                const auto bit = static_cast<std::uint8_t>(0x80U >> px);
                const std::uint8_t others = neighbour == 3 ? static_cast<std::uint8_t>(~bit) : 0;
                const packed expected{
                    static_cast<std::uint8_t>(others | (value == 1 || value == 3 ? bit : 0)),
                    static_cast<std::uint8_t>(others | (value == 2 || value == 3 ? bit : 0))};
                for (const auto& [name, pack] : packers) {
                    ASSERT_EQ(pack_row(pixels, pack), expected)
                        << name << ": " << value << " at " << px;
                }
            }
        }
    }
}

// Whole pictures of tile values with a few others among them, and tile rows like the one
// above them, which the word packing takes from that one: every packing writes the page of
// the plain one.
TEST(packing_sheet, whole_pictures_pack_as_the_plain_packing_packs_them) {
    std::mt19937 generator(3);
    std::uniform_int_distribution<unsigned> value(0, 3);
    std::uniform_int_distribution<unsigned> any(0, 255);
    std::uniform_int_distribution<unsigned> percent(0, 99);
    for (const unsigned other_percent : {0U, 1U, 20U}) {
        for (int i = 0; i < 8; ++i) {
            bytes picture(raw_picture_size);
            for (std::size_t at = 0; at < picture_pixels; ++at) {
                if (at >= picture_width && percent(generator) < 30) {
                    picture[at] = picture[at - picture_width];
                } else {
                    picture[at] = static_cast<std::uint8_t>(
                        percent(generator) < other_percent ? any(generator) : value(generator));
                }
            }
            bytes plain = make_rom(1, 0, test_page_size, 5);
            pack_sheet(picture, page_of(plain));
            for (const auto& [name, pack] : packers) {
                bytes image = make_rom(1, 0, test_page_size, 9);
                pack(picture, page_of(image));
                ASSERT_EQ(image, plain) << name << ", " << other_percent << "% other values, " << i;
            }
        }
    }
}

// Pages of random bytes, and pages where each plane byte is every value beside every
// other: the fast drawing draws the plain one's picture and leaves the rest alone.
TEST(drawing_sheet, pages_draw_as_the_plain_drawing_draws_them) {
    std::vector<bytes> images;
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        images.push_back(make_rom(1, 0, test_page_size, seed));
    }
    for (unsigned shift = 0; shift < 2; ++shift) {
        bytes image = make_rom(1, 0, test_page_size);
        for (std::size_t i = 0; i < page_size; ++i) {
            image[test_header_size + i] = static_cast<std::uint8_t>(i + shift * (i / 16));
        }
        images.push_back(image);
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto page = std::span<const std::uint8_t>(images[i]).subspan(test_header_size);
        bytes plain(raw_picture_size, 0xEE);
        bytes fast(raw_picture_size, 0xEE);
        draw_sheet(page.first<page_size>(), plain);
        fast::draw_sheet(page.first<page_size>(), fast);
        ASSERT_EQ(fast, plain) << "page " << i;
    }
}

// ---- Run-length coder and decoder ---------------------------------------------------

// The row encoder as plainly as it can be written: one pixel at a time.
bytes plain_encode(std::span<const std::uint8_t> row) {
    bytes out;
    const auto emit = [&out](unsigned length, std::uint8_t value) {
        if (length > 1 || value >= 0xC0) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | length));
        }
        out.push_back(value);
    };
    std::uint8_t value = row[0];
    unsigned length = 1;
    for (std::size_t x = 1; x < row.size(); ++x) {
        if (row[x] == value && length < 63) {
            ++length;
        } else {
            emit(length, value);
            value = row[x];
            length = 1;
        }
    }
    emit(length, value);
    return out;
}

bytes encoded(std::span<const std::uint8_t> row) {
    bytes out(pcx_max_row_size);
    out.resize(encode_row(row, out));
    return out;
}

// A background that changes every pixel, with a stretch of `length` pixels of `value`
// starting at column `start`.
bytes row_with_stretch(std::size_t start, std::size_t length, std::uint8_t value) {
    bytes row(picture_width);
    for (std::size_t x = 0; x < row.size(); ++x) {
        row[x] = static_cast<std::uint8_t>(x % 2 == 0 ? 1 : 2);
    }
    for (std::size_t x = start; x < start + length && x < row.size(); ++x) {
        row[x] = value;
    }
    return row;
}

// Stretches of every length up to two full runs and more, starting at every position
// within a word, in values with and without a count byte of their own.
TEST(encoding_row, stretches_of_every_length_at_every_offset) {
    for (const std::uint8_t value : {std::uint8_t{0}, std::uint8_t{3}, std::uint8_t{0xBF},
                                     std::uint8_t{0xC0}, std::uint8_t{0xFF}}) {
        for (std::size_t start = 0; start < 17; ++start) {
            for (std::size_t length = 1; length <= 140; ++length) {
                const bytes row = row_with_stretch(start, length, value);
                ASSERT_EQ(encoded(row), plain_encode(row))
                    << int{value} << " from " << start << " for " << length;
            }
        }
    }
    const bytes flat(picture_width, 0xC8);
    EXPECT_EQ(encoded(flat), plain_encode(flat));
    const bytes end_stretch = row_with_stretch(picture_width - 70, 70, 0);
    EXPECT_EQ(encoded(end_stretch), plain_encode(end_stretch));
}

TEST(encoding_row, random_rows_of_few_values) {
    std::mt19937 generator(7);
    for (const unsigned values : {2U, 4U, 256U}) {
        std::uniform_int_distribution<unsigned> pixel(0, values - 1);
        for (int i = 0; i < 300; ++i) {
            bytes row(picture_width);
            for (auto& p : row) {
                p = static_cast<std::uint8_t>(0xFF - pixel(generator));
            }
            ASSERT_EQ(encoded(row), plain_encode(row)) << values << " values, row " << i;
        }
    }
}

struct file_closer {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

constexpr int bytes_per_line = 320;

// The 128-byte header of a 320 x 200 picture with `line` bytes per line.
bytes pcx_header(int line) {
    bytes header(128, 0);
    header[0] = 0x0A;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    header[8] = 0x3F;
    header[9] = 0x01;
    header[10] = 0xC7;
    header[65] = 1;
    header[66] = static_cast<std::uint8_t>(line & 0xFF);
    header[67] = static_cast<std::uint8_t>(line >> 8);
    return header;
}

// The image data decoded as plainly as it can be written: one code at a time.
bytes plain_decode(std::span<const std::uint8_t> codes, int line) {
    bytes picture(picture_pixels, 0);
    std::size_t at = 0;
    for (std::size_t y = 0; y < picture_height; ++y) {
        int x = 0;
        while (x < line) {
            const std::uint8_t code = codes[at++];
            int count = 1;
            std::uint8_t value = code;
            if (code >= 0xC0) {
                count = code & 0x3F;
                value = codes[at++];
            }
            for (int i = 0; i < count; ++i, ++x) {
                if (x < static_cast<int>(picture_width)) {
                    picture[y * picture_width + static_cast<std::size_t>(x)] = value;
                }
            }
        }
    }
    return picture;
}

// Reads a file of the header and the codes; the picture it gives, or nothing if refused.
bytes decoded(std::span<const std::uint8_t> codes, int line) {
    const file_handle file(std::tmpfile());
    EXPECT_TRUE(file);
    const bytes header = pcx_header(line);
    std::fwrite(header.data(), 1, header.size(), file.get());
    std::fwrite(codes.data(), 1, codes.size(), file.get());
    std::rewind(file.get());
    bytes picture(raw_picture_size, 0);
    if (read_pcxfile(file.get(), picture) != 0) {
        return {};
    }
    picture.resize(picture_pixels);
    return picture;
}

// Rows of codes as a paint program might write them, and as no writer would: runs of
// count 0, values with both top bits set, runs that pass the end of the line.
bytes random_codes(std::mt19937& generator, int line, unsigned run_percent) {
    std::uniform_int_distribution<unsigned> percent(0, 99);
    std::uniform_int_distribution<unsigned> byte(0, 255);
    std::uniform_int_distribution<unsigned> literal(0, 0xBF);
    std::uniform_int_distribution<unsigned> short_count(0, 9);
    bytes codes;
    for (std::size_t y = 0; y < picture_height; ++y) {
        int x = 0;
        while (x < line) {
            if (percent(generator) < run_percent) {
                const unsigned count =
                    percent(generator) < 90 ? short_count(generator) : byte(generator) & 0x3F;
                codes.push_back(static_cast<std::uint8_t>(0xC0 | count));
                codes.push_back(static_cast<std::uint8_t>(byte(generator)));
                x += static_cast<int>(count);
            } else {
                codes.push_back(static_cast<std::uint8_t>(literal(generator)));
                ++x;
            }
        }
    }
    return codes;
}

// Mixes of single pixels and runs; the larger files cross the reader's 16 KiB blocks
// at many different codes.
TEST(decoding, random_codes_as_decoded_one_at_a_time) {
    std::mt19937 generator(11);
    for (const int line : {bytes_per_line, 322, 400}) {
        for (const unsigned run_percent : {0U, 5U, 25U, 50U, 90U, 100U}) {
            for (int i = 0; i < 4; ++i) {
                const bytes codes = random_codes(generator, line, run_percent);
                ASSERT_EQ(decoded(codes, line), plain_decode(codes, line))
                    << line << " bytes per line, " << run_percent << "% runs, file " << i;
            }
        }
    }
}

// A run code in the last byte that the decoder looks at together, its value in the next,
// after every number of single pixels and run-type bytes before it.
TEST(decoding, run_code_at_the_end_of_a_block_of_codes) {
    for (std::size_t singles = 0; singles < 70; ++singles) {
        for (const std::uint8_t value : {std::uint8_t{7}, std::uint8_t{0xC3}}) {
            bytes codes;
            for (std::size_t y = 0; y < picture_height; ++y) {
                int x = 0;
                for (std::size_t i = 0; i < singles; ++i, ++x) {
                    codes.push_back(static_cast<std::uint8_t>(i % 3));
                }
                codes.push_back(0xC5);
                codes.push_back(value);
                x += 5;
                for (; x < bytes_per_line; ++x) {
                    codes.push_back(value == 7 ? 1 : 0xC1);
                    if (value != 7) {
                        codes.push_back(static_cast<std::uint8_t>(x));
                    }
                }
            }
            ASSERT_EQ(decoded(codes, bytes_per_line), plain_decode(codes, bytes_per_line))
                << singles << " single pixels before the run of " << int{value};
        }
    }
}

// The vector reading of a block of codes against the word one: run-type bytes, which
// both read by their top two bits, at every position and in stretches of every length.
TEST(decoding, blocks_of_codes_read_alike_by_vectors_and_words) {
    std::mt19937 generator(5);
    std::uniform_int_distribution<unsigned> byte(0, 255);
    std::uniform_int_distribution<unsigned> percent(0, 99);
    for (int i = 0; i < 4000; ++i) {
        // From no run-type bytes at all to nothing else.
        const unsigned run_percent = static_cast<unsigned>(i) % 101;
        std::array<std::uint8_t, code_block_bytes + 1> codes{};
        for (auto& b : codes) {
            const auto random = static_cast<std::uint8_t>(byte(generator));
            b = percent(generator) < run_percent ? static_cast<std::uint8_t>(random | 0xC0)
                                                 : static_cast<std::uint8_t>(random & 0xBF);
        }
        code_block fast;
        code_block plain;
        read_code_block(codes, fast);
        read_code_block_words(codes, plain);
        ASSERT_EQ(fast.run_type, plain.run_type) << "block " << i;
        ASSERT_EQ(fast.starts, plain.starts) << "block " << i;
        ASSERT_EQ(fast.counts, plain.counts) << "block " << i;
        ASSERT_EQ(fast.values, plain.values) << "block " << i;
    }
}

}  // namespace
