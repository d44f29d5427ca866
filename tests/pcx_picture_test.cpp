#include "pcx_picture/pcx_picture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "file_io/file_io.hpp"
#include "model/constants.hpp"
#include "model/pcx_decoder.hpp"
#include "model/pcx_file.hpp"
#include "program_runner.hpp"
#include "rom_image/rom_image.hpp"
#include "unit_support.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

constexpr std::size_t header_length = model::pcx_header_bytes;
constexpr std::size_t trailer_length = model::pcx_trailer_bytes;
// 128 header bytes and 769 trailer bytes: what a file holds besides its run-length codes.
constexpr std::size_t frame_length = header_length + trailer_length;  // 897
constexpr std::size_t row_length = model::width;
constexpr std::size_t row_count = model::height;
using model::pixel_count;
// The longest a row can get: 320 lone pixels of 0xC0 or above, at two bytes each.
constexpr std::size_t codes_per_row_limit = 640;
// Filler for output buffers. A byte that still holds it after a call counts as not written, so the
// tests compare against it where nothing may be stored.
constexpr std::uint8_t untouched = 0xEE;

// The header every written file carries, spelled out byte by byte.
const bytes expected_header = [] {
    bytes header = {
        0x0A, 0x05, 0x01, 0x08,  // mark, version, run-length encoding, bits per pixel
        0x00, 0x00, 0x00, 0x00,  // Xmin, Ymin
        0x3F, 0x01, 0xC7, 0x00,  // Xmax 319, Ymax 199
        0x40, 0x01, 0xC8, 0x00,  // resolution 320 x 200
        // The 16 CGA colours.
        0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0x00, 0xAA, 0xAA,  //
        0xAA, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0xAA, 0x55, 0x00, 0xAA, 0xAA, 0xAA,  //
        0x55, 0x55, 0x55, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0x55, 0xFF, 0xFF,  //
        0xFF, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF,  //
        0x00, 0x01,  // reserved, one plane
        0x40, 0x01,  // 320 bytes per line
    };
    // The bytes above end at offset 68; the remaining 60 of the 128 are zero.
    header.resize(header_length, 0x00);
    return header;
}();

// One mark byte, then the 48 colour bytes at offsets 16 to 63 of the header, then 720 zeros: 1 +
// 48 + 720 = 769. It has to stay below expected_header, because globals in one source file are
// initialised in the order of their definitions.
const bytes expected_trailer = [] {
    bytes trailer = {0x0C};
    trailer.insert(trailer.end(), expected_header.begin() + 16, expected_header.begin() + 64);
    trailer.resize(trailer_length, 0x00);
    return trailer;
}();

// FF 00 five times (315 pixels) and C5 00: one all-zero row.
const bytes zero_row_codes = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
                              0xFF, 0x00, 0xFF, 0x00, 0xC5, 0x00};

using model::joined;
using model::repeated;

// A row from (length, value) runs, left to right.
bytes row_of(std::initializer_list<std::pair<std::size_t, std::uint8_t>> runs) {
    // The lengths are not checked here. A caller that wants a full row must make them add up to
    // 320.
    bytes row;
    for (const auto& [length, value] : runs) {
        row.insert(row.end(), length, value);
    }
    return row;
}

void put_word(bytes& file, std::size_t offset, unsigned value) {
    file = model::with_word(file, offset, value);
}

// A picture that holds every value, alone and in runs of up to 70 that cross rows.
bytes all_values_picture() {
    // Run i has i % 70 + 1 pixels of the value i modulo 256, so a value comes back with other
    // lengths: 0 fills 1 pixel at i = 0 and 47 at i = 256. Lengths 64 to 70 need more than one
    // code, as a code counts to 63 at most. The resize cuts the last run at the picture's end.
    bytes picture;
    for (unsigned i = 0; picture.size() < pixel_count; ++i) {
        picture.insert(picture.end(), i % 70 + 1, static_cast<std::uint8_t>(i));
    }
    picture.resize(pixel_count);
    return picture;
}

// Random values, in runs of random length when `max_run` is above 1.
bytes random_picture(std::uint32_t seed, unsigned max_run) {
    // The fixed seed makes a failing picture repeatable. max_run must be at least 1, since the
    // distribution needs a lower bound no greater than its upper one. With 1, equal neighbours
    // still occur, but only by chance.
    std::mt19937 generator(seed);
    std::uniform_int_distribution<unsigned> value(0, 255);
    std::uniform_int_distribution<unsigned> run(1, max_run);
    bytes picture;
    while (picture.size() < pixel_count) {
        picture.insert(picture.end(), run(generator), static_cast<std::uint8_t>(value(generator)));
    }
    picture.resize(pixel_count);
    return picture;
}

// Builds into a buffer of the full pcx_file_size and cuts it to the length that build_pcxfile
// returns, so the result is exactly what belongs in the file.
bytes built_file(const bytes& picture) {
    bytes buffer(pcx_file_size, untouched);
    const std::size_t length = build_pcxfile(picture, buffer);
    buffer.resize(length);
    return buffer;
}

// The run-length codes alone. The file must be at least frame_length long, or the two iterators
// would cross.
bytes image_data_of(const bytes& file) {
    return {file.begin() + header_length, file.end() - trailer_length};
}

struct call_result {
    int result;
    std::string printed;
};

// What tileput prints of the load, and its result: 1 for a refusal.
call_result load_from(const std::filesystem::path& path, bytes& picture) {
    const pcx_refusal refusal = load_pcxfile(path.string(), picture);
    if (refusal == pcx_refusal::none) {
        return {0, ""};
    }
    return {1, loading_failure(refusal, path.string())};
}

// The caller supplies the buffer in which the file is built, so a test can use one buffer for
// several writes and so cover what an earlier picture left in it.
call_result write_to(const std::filesystem::path& path, const bytes& picture, bytes& buffer) {
    testing::internal::CaptureStdout();
    const int result = write_pcxfile(path.string(), picture, buffer);
    return {result, testing::internal::GetCapturedStdout()};
}

// Writes `file` as a picture file in a fresh directory and loads it into `picture`.
call_result load(const bytes& file, bytes& picture) {
    // Declared first so that the directory outlives the load.
    const scratch_directory directory;
    write_file(directory / "1.PCX", file);
    return load_from(directory / "1.PCX", picture);
}

// ---- Row encoder ---------------------------------------------------------------------

struct encode_case {
    std::string name;
    bytes row;
    bytes codes;
};

// GoogleTest finds PrintTo through the parameter's type and shows the case by its name instead of
// dumping the object's bytes.
void PrintTo(const encode_case& c, std::ostream* os) {
    *os << c.name;
}

class row_encoder : public testing::TestWithParam<encode_case> {};

// The row length is checked first because a table entry whose runs do not add up to 320 would test
// something else. The returned length is checked before it is used to slice `out`, as an iterator
// beyond the end would be undefined behaviour.
TEST_P(row_encoder, writes_the_documented_codes) {
    const auto& param = GetParam();
    ASSERT_EQ(param.row.size(), row_length);
    bytes out(codes_per_row_limit, untouched);
    const std::size_t length = encode_row(param.row, out);
    ASSERT_LE(length, out.size());
    EXPECT_EQ(bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length)), param.codes);
}

// With two different values no neighbours are equal, so each pixel is a run of its own.
bytes alternating_row(std::uint8_t first, std::uint8_t second) {
    bytes row;
    for (std::size_t x = 0; x < row_length; ++x) {
        row.push_back(x % 2 == 0 ? first : second);
    }
    return row;
}

// A run is coded as 0xC0 + count, with a count up to 63, and then the value. A lone pixel below
// 0xC0 stands for itself, but one from 0xC0 up would read as a count and needs the prefix 0xC1. So
// 64 pixels of 5 give FF 05 and a bare 05, while 64 of 0xC8 give FF C8 C1 C8. A remainder of 256
// pixels is 4 x 63 + 4, hence four FF codes and C4; 316 is 5 x 63 + 1 and ends in a lone pixel.
INSTANTIATE_TEST_SUITE_P(
    table, row_encoder,
    testing::Values(
        encode_case{"all_zero", row_of({{320, 0}}), zero_row_codes},
        encode_case{"all_0xC0", row_of({{320, 0xC0}}),
                    joined({repeated({0xFF, 0xC0}, 5), {0xC5, 0xC0}})},
        encode_case{"64_fives_then_sevens", row_of({{64, 5}, {256, 7}}),
                    joined({{0xFF, 0x05, 0x05}, repeated({0xFF, 0x07}, 4), {0xC4, 0x07}})},
        encode_case{"64_of_0xC8_then_zero", row_of({{64, 0xC8}, {256, 0}}),
                    joined({{0xFF, 0xC8, 0xC1, 0xC8}, repeated({0xFF, 0x00}, 4), {0xC4, 0x00}})},
        encode_case{"exactly_63_then_other", row_of({{63, 1}, {257, 2}}),
                    joined({{0xFF, 0x01}, repeated({0xFF, 0x02}, 4), {0xC5, 0x02}})},
        encode_case{
            "lone_pixels", row_of({{1, 0xC0}, {1, 0}, {1, 0xFF}, {1, 0xBF}, {316, 0}}),
            joined({{0xC1, 0xC0, 0x00, 0xC1, 0xFF, 0xBF}, repeated({0xFF, 0x00}, 5), {0x00}})},
        encode_case{"runs_of_two", row_of({{2, 0x3F}, {2, 0xC0}, {316, 9}}),
                    joined({{0xC2, 0x3F, 0xC2, 0xC0}, repeated({0xFF, 0x09}, 5), {0x09}})},
        encode_case{"alternating_high_values", alternating_row(0xC0, 0xFF),
                    repeated({0xC1, 0xC0, 0xC1, 0xFF}, 160)},
        encode_case{"alternating_low_values", alternating_row(0x00, 0xBF),
                    repeated({0x00, 0xBF}, 160)}),
    [](const auto& test) { return test.param.name; });

// ---- File builder --------------------------------------------------------------------

TEST(file_builder, all_zero_picture_is_header_twelve_bytes_a_row_and_trailer) {
    // 320 = 5 x 63 + 5 takes six two-byte codes a row, so the file has 897 + 200 x 12 = 3297
    // bytes.
    const bytes file = built_file(bytes(pixel_count, 0));
    EXPECT_EQ(file.size(), frame_length + row_count * 12);
    EXPECT_EQ(file,
              joined({expected_header, repeated(zero_row_codes, row_count), expected_trailer}));
}

// One picture has long runs and the other mostly lone pixels, so the image data between header and
// trailer differs in content and length.
TEST(file_builder, header_and_trailer_do_not_depend_on_the_pixels) {
    for (const bytes& picture : {all_values_picture(), random_picture(1, 1)}) {
        const bytes file = built_file(picture);
        ASSERT_GT(file.size(), frame_length);
        EXPECT_EQ(bytes(file.begin(), file.begin() + header_length), expected_header);
        EXPECT_EQ(bytes(file.end() - trailer_length, file.end()), expected_trailer);
    }
}

// The tests' model writes the same frame, spelled out above, so that the end-to-end tests
// that build pictures with it hold tilegrab to these bytes too.
TEST(file_builder, the_tests_model_writes_the_same_header_and_trailer) {
    EXPECT_EQ(model::tilegrab_header(), expected_header);
    EXPECT_EQ(model::tilegrab_trailer(), expected_trailer);
}

// The largest file there can be, since no pixel takes more than two bytes: 897 + 200 x 640 =
// 128897. It has to fit into pcx_file_size, the size callers give their buffers.
TEST(file_builder, alternating_high_values_take_640_bytes_a_row) {
    bytes picture;
    for (std::size_t y = 0; y < row_count; ++y) {
        const bytes row = alternating_row(0xC0, 0xFF);
        picture.insert(picture.end(), row.begin(), row.end());
    }
    bytes buffer(pcx_file_size, untouched);
    const std::size_t length = build_pcxfile(picture, buffer);
    EXPECT_EQ(length, frame_length + row_count * 640);
    EXPECT_LE(length, pcx_file_size);
    // The file is the buffer's first `length` bytes; nothing behind them is written.
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(length), buffer.end(),
                            [](std::uint8_t b) { return b == untouched; }));
}

TEST(file_builder, every_row_ends_its_last_run_even_when_the_next_row_continues_it) {
    bytes picture(pixel_count, 0);
    // Pixels 310 to 329 form one run of 20 in memory, 10 on each side of the row boundary. Each
    // row must code its own half as CA 07; an encoder that ran on would write D4 07. The other 310
    // pixels of each row are 4 x 63 + 58, and 0xC0 + 58 is 0xFA.
    std::fill_n(picture.begin() + 310, 20, std::uint8_t{7});  // row 0 ends, row 1 starts
    const bytes data = image_data_of(built_file(picture));
    const bytes row0 = joined({repeated({0xFF, 0x00}, 4), {0xFA, 0x00, 0xCA, 0x07}});
    const bytes row1 = joined({{0xCA, 0x07}, repeated({0xFF, 0x00}, 4), {0xFA, 0x00}});
    EXPECT_EQ(data, joined({row0, row1, repeated(zero_row_codes, row_count - 2)}));
}

// ---- Writing -------------------------------------------------------------------------

TEST(file_writer, writes_the_built_file_over_any_earlier_one) {
    const scratch_directory directory;
    const auto path = directory / "1.PCX";
    const bytes picture = all_values_picture();
    const bytes expected = built_file(picture);
    EXPECT_EQ(expected.size(), frame_length + image_data_of(expected).size());

    // Longer than any file the builder can produce, so if the writer did not truncate the old
    // file, its tail would remain and the comparison would fail.
    write_file(path, bytes(300000, 0x42));
    bytes buffer(pcx_file_size);
    const auto [result, printed] = write_to(path, picture, buffer);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(read_file(path), expected);

    // Once more over the file just written.
    EXPECT_EQ(write_to(path, picture, buffer).result, 0);
    EXPECT_EQ(read_file(path), expected);
}

// The parent directory does not exist, so opening for writing fails. The writer reports this
// through its result alone and prints nothing, unlike the reader, which prints its reasons.
TEST(file_writer, reports_a_file_it_cannot_create) {
    const scratch_directory directory;
    bytes buffer(pcx_file_size);
    const auto [result, printed] =
        write_to(directory / "no-such-dir" / "1.PCX", bytes(pixel_count, 0), buffer);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(printed, "");
}

// The parameter is a seed and the longest run for random_picture.
class write_then_read : public testing::TestWithParam<std::pair<std::uint32_t, unsigned>> {};

TEST_P(write_then_read, gives_back_the_same_pixels) {
    const auto [seed, max_run] = GetParam();
    // Seed 0 does not reach random_picture, so its run length of 0 is not used as a distribution
    // bound.
    const bytes picture = seed == 0 ? all_values_picture() : random_picture(seed, max_run);
    const scratch_directory directory;
    const auto path = directory / "1.PCX";
    bytes buffer(pcx_file_size);
    ASSERT_EQ(write_to(path, picture, buffer).result, 0);
    // raw_picture_size leaves room behind the pixels, so a store past the last pixel changes the
    // marker there instead of running out of the vector.
    bytes loaded(raw_picture_size, untouched);
    const auto [result, printed] = load_from(path, loaded);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(bytes(loaded.begin(), loaded.begin() + pixel_count), picture);
    EXPECT_EQ(loaded.back(), untouched);  // the byte behind the pixels
}

// Seed 0 is the picture that holds every value.
INSTANTIATE_TEST_SUITE_P(table, write_then_read,
                         testing::Values(std::pair{0U, 0U}, std::pair{1U, 1U}, std::pair{2U, 1U},
                                         std::pair{3U, 4U}, std::pair{4U, 70U}, std::pair{5U, 200U},
                                         std::pair{6U, 400U}));

// Values from 0xC0 up matter most here, because in the file they look like counts. `loaded` keeps
// the previous value's pixels, so a pixel that the reader failed to store would differ from the
// new picture.
TEST(write_then_read, every_single_value_fills_the_picture) {
    const scratch_directory directory;
    const auto path = directory / "1.PCX";
    bytes buffer(pcx_file_size);
    bytes loaded(pixel_count, untouched);
    for (unsigned value = 0; value < 256; ++value) {
        SCOPED_TRACE(value);
        const bytes picture(pixel_count, static_cast<std::uint8_t>(value));
        ASSERT_EQ(write_to(path, picture, buffer).result, 0);
        ASSERT_EQ(load_from(path, loaded).result, 0);
        ASSERT_EQ(loaded, picture);
    }
}

// ---- Reader refusals -----------------------------------------------------------------

// What the reader prints for a refusal: "Failed!" and the reason.
std::string failed(model::outcome why) {
    // The text ends without a newline, and the comparisons are exact, so an added line break in
    // the reader's output would fail them.
    return "Failed!\n" + std::string(model::reason(why));
}
const std::string depth_text = failed(model::outcome::bad_depth);
const std::string size_text = failed(model::outcome::bad_dimensions);
const std::string planes_text = failed(model::outcome::bad_planes);
const std::string short_lines_text = failed(model::outcome::short_lines);
const std::string early_end_text = failed(model::outcome::truncated);

// A valid file of 3297 bytes, the starting point for the damaged ones below. As nothing else is
// wrong with it, the printed reason must come from the change made.
bytes zero_file() {
    return built_file(bytes(pixel_count, 0));
}

bytes with_byte(std::size_t offset, std::uint8_t value) {
    bytes file = zero_file();
    file[offset] = value;
    return file;
}

bytes with_words(std::initializer_list<std::pair<std::size_t, unsigned>> words) {
    bytes file = zero_file();
    for (const auto& [offset, value] : words) {
        put_word(file, offset, value);
    }
    return file;
}

// Meant for cutting: a length above 3297 would pad the file with zeros instead.
bytes first_bytes(std::size_t length) {
    bytes file = zero_file();
    file.resize(length);
    return file;
}

struct refusal_case {
    std::string name;
    bytes file;
    std::string printed;
};

void PrintTo(const refusal_case& c, std::ostream* os) {
    *os << c.name;
}

// Each case pairs a damaged file with the exact text expected for it.
class refusal : public testing::TestWithParam<refusal_case> {};

// Refused in the header: no pixel has been stored.
TEST_P(refusal, prints_its_reason_and_leaves_the_picture_alone) {
    bytes picture(raw_picture_size, untouched);
    const auto [result, printed] = load(GetParam().file, picture);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(printed, GetParam().printed);
    // Compares the whole buffer, including what lies behind the pixels.
    EXPECT_EQ(picture, bytes(raw_picture_size, untouched));
}

using model::bits_per_pixel_at;
using model::planes_at;
constexpr std::size_t xmin = model::xmin_at;
constexpr std::size_t ymin = model::ymin_at;
constexpr std::size_t xmax = model::xmax_at;
constexpr std::size_t ymax = model::ymax_at;
constexpr std::size_t bytes_per_line = model::bytes_per_line_at;

// The width is Xmax - Xmin + 1, so Xmax 318 gives 319 and Xmax 320 gives 321; heights work the
// same way. The bytes-per-line word lies at offsets 66 and 67: a file of 67 bytes has only half of
// it and is refused as having short lines, while one of 68 bytes has a good value and fails only
// on the missing rest of the header.
INSTANTIATE_TEST_SUITE_P(
    table, refusal,
    testing::Values(
        refusal_case{"depth_0", with_byte(bits_per_pixel_at, 0), depth_text},
        refusal_case{"depth_1", with_byte(bits_per_pixel_at, 1), depth_text},
        refusal_case{"depth_24", with_byte(bits_per_pixel_at, 24), depth_text},
        refusal_case{"depth_255", with_byte(bits_per_pixel_at, 0xFF), depth_text},
        refusal_case{"width_319", with_words({{xmax, 318}}), size_text},
        refusal_case{"width_321", with_words({{xmax, 320}}), size_text},
        refusal_case{"height_199", with_words({{ymax, 198}}), size_text},
        refusal_case{"height_201", with_words({{ymax, 200}}), size_text},
        refusal_case{"xmin_1", with_words({{xmin, 1}}), size_text},
        refusal_case{"ymin_1", with_words({{ymin, 1}}), size_text},
        refusal_case{"xmin_above_xmax", with_words({{xmin, 1}, {xmax, 0}}), size_text},
        // 0 - 65217 + 1 would be 320 if it wrapped at 16 bits.
        refusal_case{"width_wraps_to_320", with_words({{xmin, 65217}, {xmax, 0}}), size_text},
        refusal_case{"height_wraps_to_200", with_words({{ymin, 65337}, {ymax, 0}}), size_text},
        refusal_case{"no_planes", with_byte(planes_at, 0), planes_text},
        refusal_case{"two_planes", with_byte(planes_at, 2), planes_text},
        refusal_case{"three_planes", with_byte(planes_at, 3), planes_text},
        refusal_case{"planes_255", with_byte(planes_at, 0xFF), planes_text},
        refusal_case{"lines_of_0", with_words({{bytes_per_line, 0}}), short_lines_text},
        refusal_case{"lines_of_1", with_words({{bytes_per_line, 1}}), short_lines_text},
        refusal_case{"lines_of_319", with_words({{bytes_per_line, 319}}), short_lines_text},
        refusal_case{"ends_in_lines_field", first_bytes(67), short_lines_text},
        refusal_case{"ends_before_lines_field", first_bytes(66), short_lines_text},
        refusal_case{"ends_after_lines_field", first_bytes(68), early_end_text},
        refusal_case{"ends_in_header_rest", first_bytes(100), early_end_text},
        refusal_case{"one_header_byte_short", first_bytes(127), early_end_text},
        refusal_case{"header_alone", first_bytes(128), early_end_text}),
    [](const auto& test) { return test.param.name; });

// Every file shorter than the header, cut from a good one, is refused by the first field
// it lacks.
TEST(refusal, every_cut_header_is_refused) {
    // This pins the order in which the fields are read and checked. The depth is at offset 3, the
    // window ends at offset 11, the plane count is at 65 and the line length at 66 and 67. A cut
    // to 11 bytes, for example, has half of Ymax and must be refused for its size. The loop
    // includes the full 128 bytes, where the header is complete but the first row is missing.
    for (std::size_t length = 0; length <= header_length; ++length) {
        SCOPED_TRACE(length);
        const std::string& expected = length < 4    ? depth_text
                                      : length < 12 ? size_text
                                      : length < 66 ? planes_text
                                      : length < 68 ? short_lines_text
                                                    : early_end_text;
        bytes picture(pixel_count, untouched);
        const auto [result, printed] = load(first_bytes(length), picture);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(printed, expected);
        EXPECT_EQ(picture, bytes(pixel_count, untouched));
    }
}

TEST(refusal, a_missing_file_is_named) {
    const scratch_directory directory;
    // The second path is the scratch directory itself: it exists but is not a readable file, and
    // must get the same message as a missing one.
    for (const auto& path : {directory / "7.PCX", directory.path()}) {
        bytes picture(pixel_count, untouched);
        const auto [result, printed] = load_from(path, picture);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(printed, "Failed!\nCouldn't find file: " + path.string());
        EXPECT_EQ(picture, bytes(pixel_count, untouched));
    }
}

// The parameter is the number of image data bytes kept behind the header.
class early_end : public testing::TestWithParam<std::size_t> {};

// The image data stops before row 199 is complete.
TEST_P(early_end, inside_the_image_data_is_refused) {
    // The zero picture has 200 x 12 = 2400 bytes of image data, so each parameter has to stay
    // below that. Rows before the cut may already have been stored when the end is noticed, which
    // is why the picture's content is not checked here.
    bytes file = zero_file();
    file.resize(header_length + GetParam());
    bytes picture(pixel_count, untouched);
    const auto [result, printed] = load(file, picture);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(printed, early_end_text);
}

// 1: a run code without its value byte; 12: after row 0; 2398: before the last code of
// row 199; 2399: that last code without its value byte.
INSTANTIATE_TEST_SUITE_P(table, early_end, testing::Values(1, 2, 12, 1200, 2398, 2399));

// ---- Decoder -------------------------------------------------------------------------

bytes file_with_data(const bytes& data, unsigned line_length = 320) {
    // No trailer is added: the reader must stop once the last row is complete. The line length is
    // written after copying the header, so that a test can declare lines longer than 320.
    bytes file = expected_header;
    put_word(file, bytes_per_line, line_length);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// Loads the file and expects success, no output, these pixels and an unchanged last byte in the
// buffer.
void expect_loads(const bytes& file, const bytes& expected) {
    bytes picture(raw_picture_size, untouched);
    const auto [result, printed] = load(file, picture);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(bytes(picture.begin(), picture.begin() + pixel_count), expected);
    EXPECT_EQ(picture.back(), untouched);
}

TEST(decoder, a_count_of_0_takes_its_value_and_stores_nothing) {
    // C0 07 is a count of 0, and its 07 must be read and dropped. Taken as a lone pixel, it would
    // put a 7 in column 0 and shift the ones that follow, which already fill the row with 5 x 63 +
    // 5 = 320 pixels.
    const bytes row0 = joined({{0xC0, 0x07}, repeated({0xFF, 0x01}, 5), {0xC5, 0x01}});
    const bytes file = file_with_data(joined({row0, repeated(zero_row_codes, 199)}));
    bytes expected(pixel_count, 0);
    std::fill_n(expected.begin(), row_length, std::uint8_t{1});
    expect_loads(file, expected);
}

// Row 0 codes 315 + 9 pixels, so four of the twos are dropped; carried over, they would push the
// fives of row 1 to the right. In row 199 the surplus of 58 pixels would land beyond the picture.
// Between them lie 197 zero rows, as three of the 200 are spelled out.
TEST(decoder, a_run_past_the_last_column_is_cut_and_the_next_row_starts_afresh) {
    const bytes row0 = joined({repeated({0xFF, 0x01}, 5), {0xC9, 0x02}});  // 324 pixels
    const bytes row1 = joined({{0xC3, 0x05}, repeated({0xFF, 0x00}, 5), {0xC2, 0x00}});
    const bytes row199 = repeated({0xFF, 0x03}, 6);  // 378 pixels in the last row
    const bytes file =
        file_with_data(joined({row0, row1, repeated(zero_row_codes, row_count - 3), row199}));
    bytes expected(pixel_count, 0);
    const bytes first = row_of({{315, 1}, {5, 2}});
    const bytes second = row_of({{3, 5}, {317, 0}});
    std::copy(first.begin(), first.end(), expected.begin());
    std::copy(second.begin(), second.end(), expected.begin() + row_length);
    std::fill(expected.end() - row_length, expected.end(), std::uint8_t{3});
    expect_loads(file, expected);
}

// Each row of 322 ends in two lone pixels that must be consumed and dropped.
TEST(decoder, longer_lines_are_consumed_whole_and_cut_to_320) {
    bytes data;
    bytes expected;
    // Body and end values change from row to row, so codes read in the wrong row show up. Both
    // stay below 0xC0, and 0x0A and 0x0B stand for single pixels in columns 320 and 321. Left
    // unread, those two would become the first pixels of the next row.
    for (std::size_t y = 0; y < row_count; ++y) {
        const auto body = static_cast<std::uint8_t>(y % 50 + 1);
        const auto end = static_cast<std::uint8_t>(y % 50 + 0x80);
        const bytes codes = joined({repeated({0xFF, body}, 5), {0xC5, end, 0x0A, 0x0B}});
        data.insert(data.end(), codes.begin(), codes.end());
        const bytes row = row_of({{315, body}, {5, end}});
        expected.insert(expected.end(), row.begin(), row.end());
    }
    expect_loads(file_with_data(data, 322), expected);
}

// Overwrites `length` header bytes from `offset` on with `value`.
struct ignored_field_case {
    std::string name;
    std::size_t offset;
    std::size_t length;
    std::uint8_t value;
};

void PrintTo(const ignored_field_case& c, std::ostream* os) {
    *os << c.name;
}

class ignored_field : public testing::TestWithParam<ignored_field_case> {};

// The picture with every value is used so that a field that did influence decoding would have
// varied runs and values to disturb.
TEST_P(ignored_field, has_no_effect_on_the_pixels) {
    const bytes picture = all_values_picture();
    bytes file = built_file(picture);
    const auto& param = GetParam();
    std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(param.offset), param.length,
                param.value);
    expect_loads(file, picture);
}

// Together with the depth, window, plane and line length fields tested elsewhere, these ranges
// cover the 128 header bytes. Encoding 0 is among them: the data is still decoded as run-length
// codes.
INSTANTIATE_TEST_SUITE_P(table, ignored_field,
                         testing::Values(ignored_field_case{"manufacturer", 0, 1, 0x00},
                                         ignored_field_case{"version", 1, 1, 0x00},
                                         ignored_field_case{"encoding_0", 2, 1, 0x00},
                                         ignored_field_case{"resolution", 12, 4, 0xFF},
                                         ignored_field_case{"header_palette", 16, 48, 0x33},
                                         ignored_field_case{"reserved", 64, 1, 0xFF},
                                         ignored_field_case{"header_rest", 68, 60, 0xFF}),
                         [](const auto& test) { return test.param.name; });

// Only the differences count: 329 - 10 + 1 = 320 and 204 - 5 + 1 = 200. The window's origin must
// not move the pixels, so the first one still goes to index 0.
TEST(decoder, an_offset_window_is_stored_from_the_top_left) {
    const bytes picture = all_values_picture();
    bytes file = built_file(picture);
    put_word(file, xmin, 10);
    put_word(file, ymin, 5);
    put_word(file, xmax, 329);
    put_word(file, ymax, 204);
    expect_loads(file, picture);
}

// The same image data is followed in turn by nothing, by the mark byte alone, by random bytes and
// by a full trailer with 1000 more bytes. The file ending directly behind row 199 is the strictest
// case: one read too many would meet the end of the file.
TEST(decoder, the_trailing_palette_is_never_read) {
    const bytes picture = random_picture(9, 5);
    const bytes file = built_file(picture);
    const bytes data_end(file.begin(), file.end() - trailer_length);
    expect_loads(data_end, picture);
    expect_loads(joined({data_end, {0x0C}}), picture);
    expect_loads(joined({data_end, random_picture(10, 1)}), picture);
    expect_loads(joined({file, bytes(1000, 0xC3)}), picture);
}

}  // namespace
