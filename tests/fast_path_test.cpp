// Each fast path held to the plain function it must equal, at the values where a carry or a
// stray bit from one byte into its neighbour would show: values above 3 beside 1 to 3, runs
// ending at every position within a word, literals beside run codes. The word paths, which
// processors without SSE2 take, are held to the same here on every processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "conversions/conversions.hpp"
#include "model/constants.hpp"
#include "model/pcx_decoder.hpp"
#include "model/pcx_file.hpp"
#include "model/rom_images.hpp"
#include "pcx_picture/fast/code_block.hpp"
#include "pcx_picture/fast/encoder.hpp"
#include "pcx_picture/fast/wide_blocks.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "rom_image/rom_image.hpp"
#include "word_vectors/wide_code.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;
using tile_row = std::array<std::uint8_t, model::tile_side>;
using model::make_rom;

// A path under its name, for the messages of the tests that hold it to the plain code.
template <typename path>
struct named {
    const char* name;
    path run;
};

// One conversion of every set that this processor runs (runnable_conversions), the plain
// code first, under the set's name.
template <typename path>
std::vector<named<path>> of_every_set(path conversions::*conversion) {
    std::vector<named<path>> paths;
    for (const conversions& set : runnable_conversions()) {
        paths.push_back({set.name, set.*conversion});
    }
    return paths;
}

// ---- Tile sheet ----------------------------------------------------------------------

using sheet_packer = void (*)(std::span<const std::uint8_t>, std::span<std::uint8_t, page_size>);

// The plain packing first: every other that this processor runs must equal it.
const std::vector<named<sheet_packer>> packers = of_every_set(&conversions::pack_sheet);

using sheet_drawing = void (*)(std::span<const std::uint8_t, page_size>, std::span<std::uint8_t>);

const std::vector<named<sheet_drawing>> drawings = of_every_set(&conversions::draw_sheet);

std::span<std::uint8_t, page_size> page_of(bytes& image) {
    return std::span(image).subspan(model::rom_header_size).first<page_size>();
}

// Tile (5, 3), pixel row 2: somewhere inside the sheet, neither at its start nor its end.
constexpr std::size_t row_x = std::size_t{5} * model::tile_side;
constexpr std::size_t row_y = 3 * model::tile_side + 2;
constexpr std::size_t plane0_at = (3 * model::tiles_per_row + 5) * model::tile_bytes + 2;
constexpr std::size_t plane1_at = plane0_at + model::plane_distance;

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
    bytes image = make_rom(1, 0, model::page_size);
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
            bytes plain = make_rom(1, 0, model::page_size, 5);
            pack_sheet(picture, page_of(plain));
            for (const auto& [name, pack] : packers) {
                bytes image = make_rom(1, 0, model::page_size, 9);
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
        images.push_back(make_rom(1, 0, model::page_size, seed));
    }
    for (unsigned shift = 0; shift < 2; ++shift) {
        bytes image = make_rom(1, 0, model::page_size);
        for (std::size_t i = 0; i < page_size; ++i) {
            image[model::rom_header_size + i] = static_cast<std::uint8_t>(i + shift * (i / 16));
        }
        images.push_back(image);
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto page = std::span<const std::uint8_t>(images[i]).subspan(model::rom_header_size);
        bytes plain(raw_picture_size, 0xEE);
        draw_sheet(page.first<page_size>(), plain);
        for (const auto& draw : drawings) {
            bytes fast(raw_picture_size, 0xEE);
            draw.run(page.first<page_size>(), fast);
            ASSERT_EQ(fast, plain) << draw.name << ", page " << i;
        }
    }
}

// ---- Row encoder ---------------------------------------------------------------------

using encoder = std::size_t (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>);

bytes encoded(encoder encode, std::span<const std::uint8_t> row) {
    bytes out(pcx_max_row_size);
    out.resize(encode(row, out));
    return out;
}

// The rows of the image encoders: the portable one, the word one and, where this processor
// runs it, the one built for AVX-512BW.
std::vector<named<encoder>> every_row_encoder() {
    std::vector<named<encoder>> encoders = {{"fast::encode_row", fast::encode_row},
                                            {"fast::encode_row_words", fast::encode_row_words}};
#if defined(TILES_WIDE_CODE)
    if (runs_wide_code()) {
        encoders.push_back({"fast::encode_row_wide", fast::encode_row_wide});
    }
#endif
    return encoders;
}
const std::vector<named<encoder>> row_encoders = every_row_encoder();

// The fast encoders' codes for the row against the plain encoder's.
testing::AssertionResult encodes_alike(std::span<const std::uint8_t> row) {
    const bytes plain = encoded(encode_row, row);
    for (const auto& [name, encode] : row_encoders) {
        const bytes fast = encoded(encode, row);
        if (fast != plain) {
            return testing::AssertionFailure()
                   << name << ": " << fast.size() << " bytes of codes, not " << plain.size()
                   << " or not the same";
        }
    }
    return testing::AssertionSuccess();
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
                ASSERT_TRUE(encodes_alike(row_with_stretch(start, length, value)))
                    << int{value} << " from " << start << " for " << length;
            }
        }
    }
    EXPECT_TRUE(encodes_alike(bytes(picture_width, 0xC8)));
    EXPECT_TRUE(encodes_alike(row_with_stretch(picture_width - 70, 70, 0)));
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
            ASSERT_TRUE(encodes_alike(row)) << values << " values, row " << i;
        }
    }
}

// Rows as code drawn as tiles gives them: noise of the values 0 to 3, single pixels for
// about three in four, with a stretch of one value somewhere and, in some rows, a value from
// 0xC0 up that the chunk of 64 pixels it is in must code otherwise.
TEST(encoding_row, noise_of_tile_values_as_code_gives_it) {
    std::mt19937 generator(29);
    std::uniform_int_distribution<unsigned> pixel(0, 3);
    std::uniform_int_distribution<std::size_t> column(0, picture_width - 1);
    std::uniform_int_distribution<std::size_t> length(0, 140);
    for (int i = 0; i < 3000; ++i) {
        bytes row(picture_width);
        for (auto& p : row) {
            p = static_cast<std::uint8_t>(pixel(generator));
        }
        const std::size_t start = column(generator);
        const std::size_t end = std::min(start + length(generator), picture_width);
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(start),
                  row.begin() + static_cast<std::ptrdiff_t>(end), row[start]);
        if (i % 4 == 0) {
            row[column(generator)] = static_cast<std::uint8_t>(0xC0 + i % 64);
        }
        ASSERT_TRUE(encodes_alike(row)) << "row " << i;
    }
}

// Runs of one to six pixels that end or start at the first or last pixels of a chunk of 64,
// among single pixels: the run before the end of a chunk, which may go on in the next.
TEST(encoding_row, runs_at_the_ends_of_chunks_of_pixels) {
    for (std::size_t chunk_end = 64; chunk_end < picture_width; chunk_end += 64) {
        for (std::size_t start = chunk_end - 4; start < chunk_end + 3; ++start) {
            for (std::size_t length = 1; length <= 6; ++length) {
                for (const std::uint8_t value :
                     {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{3}}) {
                    ASSERT_TRUE(encodes_alike(row_with_stretch(start, length, value)))
                        << int{value} << " from " << start << " for " << length;
                }
            }
        }
    }
    for (std::size_t length = 1; length <= 20; ++length) {
        ASSERT_TRUE(encodes_alike(row_with_stretch(picture_width - length, length, 3))) << length;
    }
}

// The pictures of program pages, noise in the tile sheet and blank beside and below it.
bytes picture_of_code(std::uint32_t seed) {
    const bytes image = make_rom(1, 0, model::page_size, seed);
    bytes picture(raw_picture_size, 0);
    draw_sheet(std::span(image).subspan(model::rom_header_size).first<page_size>(), picture);
    return picture;
}

const std::vector<named<encoder>> image_encoders = of_every_set(&conversions::encode_image);

// The image data of every fast encoder against the plain writer's.
testing::AssertionResult image_encodes_alike(std::span<const std::uint8_t> picture) {
    bytes plain(picture_height * pcx_max_row_size);
    plain.resize(encode_image(picture, plain));
    for (const auto& [name, encode] : image_encoders) {
        bytes fast(picture_height * pcx_max_row_size);
        fast.resize(encode(picture, fast));
        if (fast != plain) {
            return testing::AssertionFailure() << name << " codes the picture otherwise";
        }
    }
    return testing::AssertionSuccess();
}

TEST(encoding_image, pictures_of_code_are_coded_as_the_plain_writer_codes_them) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        ASSERT_TRUE(image_encodes_alike(picture_of_code(seed))) << "page " << seed;
    }
}

// Pictures whose rows repeat the row before at random, the first and the last rows among
// them: the image data the fast writer gives is the plain writer's.
TEST(encoding_image, repeated_rows_are_coded_as_the_plain_writer_codes_them) {
    std::mt19937 generator(13);
    std::uniform_int_distribution<unsigned> pixel(0, 3);
    std::uniform_int_distribution<unsigned> percent(0, 99);
    for (const unsigned repeat_percent : {0U, 50U, 95U, 100U}) {
        bytes picture(raw_picture_size);
        for (std::size_t y = 0; y < picture_height; ++y) {
            const bool repeat = y > 0 && percent(generator) < repeat_percent;
            for (std::size_t x = 0; x < picture_width; ++x) {
                const std::size_t at = y * picture_width + x;
                picture[at] = repeat ? picture[at - picture_width]
                                     : static_cast<std::uint8_t>(pixel(generator) * (x / 40));
            }
        }
        ASSERT_TRUE(image_encodes_alike(picture)) << repeat_percent << "% of the rows repeated";
    }
}

// ---- Decoder -------------------------------------------------------------------------

constexpr int bytes_per_line = static_cast<int>(model::width);
// What follows the image data, to show where the decoder stopped.
constexpr std::uint8_t after_codes = model::palette_marker;

using image_decoder = int (*)(std::span<const std::uint8_t>, int, std::span<std::uint8_t>,
                              std::size_t&);

const std::vector<named<image_decoder>> decoders = of_every_set(&conversions::decode_image);

// What a decoder made of the image data: its result, the picture, the bytes it took.
struct decoding {
    bool whole = false;
    bytes picture;
    std::size_t taken = 0;
};

decoding decoded_by(image_decoder decode, std::span<const std::uint8_t> codes, int line) {
    bytes data(codes.begin(), codes.end());
    data.push_back(after_codes);
    decoding result;
    result.picture.assign(raw_picture_size, 0);
    result.whole = decode(data, line, result.picture, result.taken) == 0;
    return result;
}

// The plain decoder held to the tests' model of the reader: whole when the model loads
// the same bytes behind a header, and then the same pixels.
testing::AssertionResult decodes_as_modelled(const decoding& plain,
                                             std::span<const std::uint8_t> codes, int line) {
    const bytes file = model::joined(
        model::joined(model::header({.bytes_per_line = static_cast<unsigned>(line)}, {}),
                      bytes(codes.begin(), codes.end())),
        {after_codes});
    bytes modelled(model::pixel_count, 0);
    const bool whole = model::load(file, modelled) == model::outcome::loaded;
    if (whole != plain.whole) {
        return testing::AssertionFailure() << "decode_image gives " << plain.whole;
    }
    if (whole && !std::equal(modelled.begin(), modelled.end(), plain.picture.begin())) {
        return testing::AssertionFailure() << "decode_image decodes other pixels than the model";
    }
    return testing::AssertionSuccess();
}

// Every fast decoder against the plain one: the same result and, for a whole picture, the
// same pixels and the same bytes taken.
testing::AssertionResult decodes_alike(std::span<const std::uint8_t> codes, int line) {
    const decoding plain = decoded_by(decode_image, codes, line);
    if (auto modelled = decodes_as_modelled(plain, codes, line); !modelled) {
        return modelled;
    }
    for (const auto& [name, decode] : decoders) {
        const decoding fast = decoded_by(decode, codes, line);
        if (fast.whole != plain.whole) {
            return testing::AssertionFailure() << name << " gives " << fast.whole;
        }
        if (plain.whole && fast.picture != plain.picture) {
            return testing::AssertionFailure() << name << " decodes other pixels";
        }
        if (plain.whole && fast.taken != plain.taken) {
            return testing::AssertionFailure() << name << " takes " << fast.taken << " bytes";
        }
    }
    return testing::AssertionSuccess();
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
                ASSERT_TRUE(decodes_alike(codes, line))
                    << line << " bytes per line, " << run_percent << "% runs, file " << i;
            }
        }
    }
}

// The same image data cut short at places in every row, in the block reading and in the
// long line: every decoder finds it cut short.
TEST(decoding, codes_cut_short_are_cut_short_for_every_decoder) {
    std::mt19937 generator(17);
    for (const int line : {bytes_per_line, 330}) {
        const bytes codes = random_codes(generator, line, 25);
        for (std::size_t length = 0; length < codes.size(); length += 997) {
            ASSERT_TRUE(decodes_alike(std::span(codes).first(length), line))
                << line << " bytes per line, cut to " << length;
        }
        ASSERT_TRUE(decodes_alike(std::span(codes).first(codes.size() - 1), line)) << line;
    }
}

// The codes of rows like the one before, which the fast decoder copies, beside rows that
// differ from it only in their last byte.
TEST(decoding, repeated_rows_as_decoded_one_at_a_time) {
    std::mt19937 generator(19);
    const bytes some_rows = random_codes(generator, bytes_per_line, 30);
    // The codes of its first row.
    bytes row;
    for (int x = 0; x < bytes_per_line;) {
        const std::uint8_t code = some_rows[row.size()];
        row.push_back(code);
        if ((code & model::run_flag) == model::run_flag) {
            row.push_back(some_rows[row.size()]);
            x += code & model::count_mask;
        } else {
            ++x;
        }
    }
    bytes other_row = row;
    other_row.back() = static_cast<std::uint8_t>(other_row.back() ^ 1);
    bytes codes;
    for (std::size_t y = 0; y < picture_height; ++y) {
        const bytes& this_row = y % 3 == 2 ? other_row : row;
        codes.insert(codes.end(), this_row.begin(), this_row.end());
    }
    ASSERT_TRUE(decodes_alike(codes, bytes_per_line));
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
            ASSERT_TRUE(decodes_alike(codes, bytes_per_line))
                << singles << " single pixels before the run of " << int{value};
        }
    }
}

// The image data of program pages' pictures, as the writer codes them: literals for most
// pixels between short runs, a long run at the end of each row of the tile sheet.
TEST(decoding, pictures_of_code_as_decoded_one_at_a_time) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        bytes codes(picture_height * pcx_max_row_size);
        codes.resize(encode_image(picture_of_code(seed), codes));
        ASSERT_TRUE(decodes_alike(codes, bytes_per_line)) << "page " << seed;
    }
}

// A run that passes the end of its row, at every place in a block of codes, 300 blocks of
// codes into the image data.
TEST(decoding, run_past_the_end_of_a_row_at_every_place_in_a_block) {
    constexpr std::size_t rows_before = 49;
    // Three pixels too many, and a pair, whose pixels the decoder may take from its bytes,
    // one too many.
    struct passing_run {
        std::uint8_t code;
        std::size_t literals_before;
    };
    for (const auto [code, literals_before] : {passing_run{0xC5, 318}, passing_run{0xC2, 319}}) {
        for (std::size_t shift = 0; shift <= 300; ++shift) {
            bytes codes;
            // The first row one byte longer for each pixel of its own run code.
            for (std::size_t x = 0; x < picture_width; ++x) {
                if (x < shift) {
                    codes.push_back(0xC1);
                }
                codes.push_back(static_cast<std::uint8_t>(x % 3));
            }
            for (std::size_t y = 1; y < picture_height; ++y) {
                const std::size_t literals = y == rows_before ? literals_before : picture_width;
                for (std::size_t x = 0; x < literals; ++x) {
                    codes.push_back(static_cast<std::uint8_t>((x + y) % 5));
                }
                if (y == rows_before) {
                    codes.push_back(code);
                    codes.push_back(9);
                }
            }
            ASSERT_TRUE(decodes_alike(codes, bytes_per_line)) << int{code} << ", shift " << shift;
        }
    }
}

// A pair, or a run of two of a value from 0xC0 up, in every byte of a block of codes and
// the byte after it, among literals, beside runs and other pairs.
TEST(decoding, pairs_at_every_place_in_a_block_of_codes) {
    for (std::size_t before = 0; before < 70; ++before) {
        for (const std::uint8_t value : {std::uint8_t{7}, std::uint8_t{0xC3}}) {
            bytes codes;
            for (std::size_t y = 0; y < picture_height; ++y) {
                std::size_t x = 0;
                for (; x < before; ++x) {
                    codes.push_back(static_cast<std::uint8_t>(x % 3));
                }
                codes.push_back(0xC2);
                codes.push_back(value);
                x += 2;
                for (; x + 4 <= picture_width; x += 4) {
                    const std::array<std::uint8_t, 5> more = {1, 0xC2, 2, 0xC1,
                                                              static_cast<std::uint8_t>(x)};
                    codes.insert(codes.end(), more.begin(), more.end());
                }
                for (; x < picture_width; ++x) {
                    codes.push_back(3);
                }
            }
            ASSERT_TRUE(decodes_alike(codes, bytes_per_line))
                << before << " codes before the pair of " << int{value};
        }
    }
}

// The programs' reader, whichever way it was built, against the plain decoder.
TEST(decoding, the_reader_gives_the_plain_decoders_pixels) {
    std::mt19937 generator(23);
    for (const int line : {bytes_per_line, 400}) {
        const bytes codes = random_codes(generator, line, 40);
        const bytes header = model::header({.bytes_per_line = static_cast<unsigned>(line)}, {});
        bytes picture(raw_picture_size, 0);
        ASSERT_EQ(read_pcx_values(model::joined(header, codes), picture), pcx_refusal::none);
        EXPECT_EQ(picture, decoded_by(decode_image, codes, line).picture) << line;
        bytes modelled(model::pixel_count, 0);
        ASSERT_EQ(model::load(model::joined(header, codes), modelled), model::outcome::loaded);
        EXPECT_TRUE(std::equal(modelled.begin(), modelled.end(), picture.begin())) << line;
    }
}

// ---- Blocks of codes -----------------------------------------------------------------

// Blocks from no run-type bytes at all to nothing else, at every position and in
// stretches of every length.
std::vector<std::array<std::uint8_t, code_block_bytes + 1>> random_blocks() {
    std::mt19937 generator(5);
    std::uniform_int_distribution<unsigned> byte(0, 255);
    std::uniform_int_distribution<unsigned> percent(0, 99);
    std::vector<std::array<std::uint8_t, code_block_bytes + 1>> blocks(4000);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const unsigned run_percent = static_cast<unsigned>(i) % 101;
        for (auto& b : blocks[i]) {
            const auto random = static_cast<std::uint8_t>(byte(generator));
            b = percent(generator) < run_percent ? static_cast<std::uint8_t>(random | 0xC0)
                                                 : static_cast<std::uint8_t>(random & 0xBF);
        }
    }
    return blocks;
}

using code_block_reader = void (*)(std::span<const std::uint8_t, code_block_bytes + 1>,
                                   code_block&);

// The vector readings of a block of codes against the word one: run-type bytes, which all
// read by their top two bits, at every position and in stretches of every length.
testing::AssertionResult blocks_read_alike(code_block_reader read) {
    const auto blocks = random_blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        code_block fast;
        code_block plain;
        read(blocks[i], fast);
        read_code_block_words(blocks[i], plain);
        if (fast.run_type != plain.run_type || fast.starts != plain.starts ||
            fast.counts != plain.counts || fast.values != plain.values ||
            fast.pairs != plain.pairs) {
            return testing::AssertionFailure() << "block " << i << " is read otherwise";
        }
    }
    return testing::AssertionSuccess();
}

TEST(decoding, blocks_of_codes_read_alike_by_vectors_and_words) {
    EXPECT_TRUE(blocks_read_alike(read_code_block));
}

TEST(decoding, blocks_of_codes_read_alike_by_wide_vectors_and_words) {
#if defined(TILES_WIDE_CODE)
    if (!runs_wide_code()) {
        GTEST_SKIP() << "this processor has no AVX-512BW";
    }
    EXPECT_TRUE(blocks_read_alike(read_code_block_wide));
#else
    GTEST_SKIP() << "built without the code for AVX-512BW";
#endif
}

// Pairs, as both readings mark them: a run code of two pixels, its value no run code.
TEST(decoding, pairs_of_blocks_of_codes_read_alike_by_vectors_and_words) {
    const auto blocks = random_blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& codes = blocks[i];
        std::uint64_t pairs = 0;
        for (std::size_t b = 0; b < code_block_bytes; ++b) {
            if (codes[b] == 0xC2 && (codes[b + 1] & 0xC0) != 0xC0) {
                pairs |= std::uint64_t{1} << b;
            }
        }
        code_block fast;
        code_block plain;
        read_code_block(codes, fast);
        read_code_block_words(codes, plain);
        ASSERT_EQ(fast.pairs, pairs) << "block " << i;
        ASSERT_EQ(plain.pairs, pairs) << "block " << i;
    }
}

// The word reading against the codes taken one after the other from byte 0.
TEST(decoding, blocks_of_codes_read_as_codes_one_after_the_other) {
    const auto blocks = random_blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& codes = blocks[i];
        code_block block;
        read_code_block_words(codes, block);
        std::uint64_t starts = 0;
        std::size_t at = 0;
        while (at < code_block_bytes) {
            starts |= std::uint64_t{1} << at;
            const bool run = (codes[at] & 0xC0) == 0xC0;
            ASSERT_EQ(block.counts[at], run ? codes[at] & 0x3F : 1) << "block " << i << ", " << at;
            ASSERT_EQ(block.values[at], run ? codes[at + 1] : codes[at])
                << "block " << i << ", " << at;
            ASSERT_EQ(block.end_of_code(at), at + (run ? 2 : 1)) << "block " << i << ", " << at;
            at += run ? 2 : 1;
        }
        ASSERT_EQ(block.starts, starts) << "block " << i;
        ASSERT_EQ(block.end_of_codes(), at) << "block " << i;
        for (std::size_t b = 0; b < code_block_bytes; ++b) {
            ASSERT_EQ((block.run_type >> b) & 1U, (codes[b] & 0xC0) == 0xC0 ? 1U : 0U)
                << "block " << i << ", byte " << b;
        }
    }
}

}  // namespace
