// Pictures written by the built tilegrab, damaged in every way a header field or the image
// data can be, and read by the built tileput: each one is either refused with its reason,
// status 10 and the ROM image unchanged, or packed into exactly the page that the plain
// model of the reader decodes from it.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/constants.hpp"
#include "model/pcx_decoder.hpp"
#include "model/pcx_file.hpp"
#include "model/rom_images.hpp"
#include "model/tile_sheet.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

namespace {

using namespace model;

// The one status for every refused picture; the printed reason tells the refusals apart.
constexpr int status_bad_picture = 10;

// Page 1 of a two-page image, as tilegrab writes it.
const bytes& grabbed_picture() {
    // Runs tilegrab once, at the first call, and keeps the bytes for later calls. They are read
    // while dir still exists. A run that fails leaves the picture empty, which the tests must rule
    // out before using it.
    static const bytes picture = [] {
        const scratch_directory dir;
        write_file(dir / "DONOR.NES", complete_rom(1, 0, 2));
        const auto result = run_program(tilegrab_program(), {"DONOR.NES"}, dir.path());
        return result.status == 0 ? read_file(dir / "1.PCX") : bytes{};
    }();
    return picture;
}

// The grabbed picture's header with new image data, row by row, and its trailer.
bytes with_rows(const std::function<bytes(std::size_t)>& row) {
    // The header is copied as it is, bytes per line included, so a case with longer lines must set
    // that field on the result. A row may hold any number of codes; nothing here holds it to 320
    // pixels.
    const bytes& model = grabbed_picture();
    bytes file(model.begin(), model.begin() + pcx_header_bytes);
    for (std::size_t y = 0; y < height; ++y) {
        const bytes codes = row(y);
        file.insert(file.end(), codes.begin(), codes.end());
    }
    file.insert(file.end(), model.end() - pcx_trailer_bytes, model.end());
    return file;
}

// The whole text expected on stdout, for a GAME.NES that held rom before the run. Neither ending
// has a newline after its last word, and the comparison is exact.
std::string output(const bytes& rom, outcome result) {
    const std::string text = tileput_through_dumping(rom, 1) + "Loading 1.PCX...";
    if (result == outcome::loaded) {
        return text + "Ok\nNow writing GAME.NES...Done!";
    }
    return text + "Failed!\n" + std::string(reason(result));
}

// The outcome is written down by hand, so the model is itself checked before tileput is compared
// with it.
struct damage {
    std::string name;
    bytes picture;
    outcome expected;
};

std::vector<damage> damages() {
    const bytes& good = grabbed_picture();
    // Just past the last code of the image data. An empty picture would make this subtraction
    // wrap.
    const std::size_t data_end = good.size() - pcx_trailer_bytes;
    // Header cases change one field of a good picture, or several where only the combination
    // matters. Width is Xmax - Xmin + 1 and must not wrap at 16 bits: 65535 - 65216 + 1 is 320 and
    // loads, while 318 - 65535 + 1 is -65216, which equals 320 only modulo 65536, and is refused.
    std::vector<damage> cases = {
        {"undamaged", good, outcome::loaded},
        {"bits per pixel 1", with_byte(good, bits_per_pixel_at, 1), outcome::bad_depth},
        {"bits per pixel 0x88", with_byte(good, bits_per_pixel_at, 0x88), outcome::bad_depth},
        {"bits per pixel 24", with_byte(good, bits_per_pixel_at, 24), outcome::bad_depth},
        {"Xmax 318", with_word(good, xmax_at, 318), outcome::bad_dimensions},
        {"Xmax 320", with_word(good, xmax_at, 320), outcome::bad_dimensions},
        {"Ymax 198", with_word(good, ymax_at, 198), outcome::bad_dimensions},
        {"Ymax 200", with_word(good, ymax_at, 200), outcome::bad_dimensions},
        {"Ymin 1", with_word(good, ymin_at, 1), outcome::bad_dimensions},
        {"Xmax 65535", with_word(good, xmax_at, 65535), outcome::bad_dimensions},
        {"320 wide only modulo 65536",
         with_word(with_word(good, xmin_at, 65536 - 320), xmax_at, 65535), outcome::loaded},
        {"Xmin above Xmax, 320 apart with a wrap",
         with_word(with_word(good, xmin_at, 65535), xmax_at, 318), outcome::bad_dimensions},
        {"origin at 1, 1",
         with_word(with_word(with_word(with_word(good, xmin_at, 1), ymin_at, 1), xmax_at, 320),
                   ymax_at, 200),
         outcome::loaded},
        {"planes 0", with_byte(good, planes_at, 0), outcome::bad_planes},
        {"planes 3", with_byte(good, planes_at, 3), outcome::bad_planes},
        {"planes 0x81", with_byte(good, planes_at, 0x81), outcome::bad_planes},
        {"planes 0xFF", with_byte(good, planes_at, 0xFF), outcome::bad_planes},
        {"bytes per line 0", with_word(good, bytes_per_line_at, 0), outcome::short_lines},
        {"bytes per line 1", with_word(good, bytes_per_line_at, 1), outcome::short_lines},
        {"bytes per line 319", with_word(good, bytes_per_line_at, 319), outcome::short_lines},
        // Each row takes the first code of the next, and the data runs out.
        {"bytes per line 321", with_word(good, bytes_per_line_at, 321), outcome::truncated},
        {"bytes per line 321 with rows of 321",
         with_word(
             with_rows([](std::size_t y) { return run_of(321, static_cast<std::uint8_t>(y)); }),
             bytes_per_line_at, 321),
         outcome::loaded},
        {"bytes per line 65535", with_word(good, bytes_per_line_at, 65535), outcome::truncated},
        {"runs of none before every row", with_rows([](std::size_t y) {
             // A run with a count of 0 and the row number as its value, ahead of the real pixels.
             // The data suffices either way, so the outcome alone would not show a stray pixel at
             // the row's start; comparing the packed page does.
             return joined({run_flag, static_cast<std::uint8_t>(y)}, run_of(320, 3));
         }),
         outcome::loaded},
        {"runs of 63 past the row end",
         with_rows([](std::size_t y) { return run_of(378, static_cast<std::uint8_t>(y % 4)); }),
         outcome::loaded},
        // Sound rows are decoded as one line; the run past its row's end stops that.
        {"one run past the end of row 100", with_rows([](std::size_t y) {
             // 330 is 5 x 63 + 15, ten pixels more than the row holds. Rows 100 and 101 have the
             // values 0 and 1 and lie within the tile sheet's 128 rows, so pixels that ended up in
             // the wrong row would show in the packed page.
             return run_of(y == 100 ? 330 : 320, static_cast<std::uint8_t>(y % 4));
         }),
         outcome::loaded},
        {"one run past the end of row 100, cut in row 150",
         cut(with_rows([](std::size_t y) {
                 // 320 and 330 pixels both take six codes of two bytes, so the long row leaves the
                 // 12 bytes per row intact. The cut keeps three codes of row 150, which is 189 of
                 // its 320 pixels.
                 return run_of(y == 100 ? 330 : 320, static_cast<std::uint8_t>(y % 4));
             }),
             pcx_header_bytes + std::size_t{150} * 12 + 6),
         outcome::truncated},
        {"a run of 63 from column 319", with_rows([](std::size_t) {
             // Column 319 is the last of the row, so one pixel of this run fits and the other 62
             // lie past the end.
             return joined(run_of(319, 2), {0xFF, 1});
         }),
         outcome::loaded},
        {"runs of 63 of value 0xFF", with_rows([](std::size_t) { return run_of(320, 0xFF); }),
         outcome::loaded},
        {"cut between a run's count and its value",
         cut(with_rows([](std::size_t) { return run_of(320, 1); }),
             pcx_header_bytes + std::size_t{200} * 12 - 1),
         outcome::truncated},
    };
    // Every boundary of the header's fields, and a point inside each field.
    const struct {
        // Bytes kept from the front of the good picture.
        std::size_t length;
        outcome expected;
    } cuts[] = {
        {0, outcome::bad_depth},
        {1, outcome::bad_depth},
        {2, outcome::bad_depth},
        {3, outcome::bad_depth},
        {4, outcome::bad_dimensions},
        {5, outcome::bad_dimensions},
        {6, outcome::bad_dimensions},
        {8, outcome::bad_dimensions},
        {10, outcome::bad_dimensions},
        {11, outcome::bad_dimensions},
        {12, outcome::bad_planes},
        {14, outcome::bad_planes},
        {16, outcome::bad_planes},
        {40, outcome::bad_planes},
        {64, outcome::bad_planes},
        {65, outcome::bad_planes},
        {66, outcome::short_lines},
        {67, outcome::short_lines},
        {68, outcome::truncated},
        {100, outcome::truncated},
        {127, outcome::truncated},
        {128, outcome::truncated},
        {129, outcome::truncated},
        {2000, outcome::truncated},
        {data_end - 1, outcome::truncated},
        {data_end, outcome::loaded},
        {data_end + 1, outcome::loaded},
    };
    // The lengths also pin down the order of the checks: depth, dimensions, planes, bytes per
    // line, then data. At 3 bytes the depth is still missing, at 4 it is there and the dimensions
    // fail, at 12 the planes do, at 66 the line length, and from 68 on only data is lacking. A
    // picture cut at data_end loads, so the trailer is not needed.
    for (const auto& c : cuts) {
        cases.push_back(
            {"cut to " + std::to_string(c.length) + " bytes", cut(good, c.length), c.expected});
    }
    return cases;
}

TEST(damaged_pictures, are_refused_whole_or_decoded_exactly) {
    // Comes before damages(), which takes sizes and iterators from this picture and cannot work on
    // an empty one.
    ASSERT_FALSE(grabbed_picture().empty());
    const bytes original = complete_rom(1, 0);
    const scratch_directory dir;
    for (const damage& c : damages()) {
        SCOPED_TRACE(c.name);
        // TILEPUT starts from a cleared picture.
        bytes picture(pixel_count);
        // The model decides first; its picture is used further down only when it loaded.
        const outcome decoded = load(c.picture, picture);
        // Stops the whole test, since tileput cannot be judged by a model that contradicts the
        // table.
        ASSERT_EQ(decoded, c.expected) << "the table and the model disagree";
        // Stays a plain copy for a refused picture, so the comparison below then demands an
        // unchanged ROM image.
        bytes expected = original;
        if (decoded == outcome::loaded) {
            pack_page(picture, 1, expected);
        }

        // Both files are written afresh for each case, because a picture that loaded in an earlier
        // case has changed GAME.NES.
        write_file(dir / "GAME.NES", original);
        write_file(dir / "1.PCX", c.picture);
        const auto result = run_program(tileput_program(), {"GAME.NES", "1"}, dir.path());
        EXPECT_EQ(result.out, output(original, decoded));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, decoded == outcome::loaded ? 0 : status_bad_picture);
        EXPECT_EQ(read_file(dir / "GAME.NES"), expected);
        // Expected after a refusal too: the backup holds the image as it was before the run.
        EXPECT_EQ(read_file(dir / "BACKUP.NES"), original);
        // The picture is input only, whatever the outcome.
        EXPECT_EQ(read_file(dir / "1.PCX"), c.picture);
    }
}

// The undamaged picture gives back the page it was drawn from, so the model above is
// held to the programs' round trip as well.
TEST(damaged_pictures, undamaged_picture_decodes_to_its_page) {
    bytes picture(pixel_count);
    ASSERT_EQ(load(grabbed_picture(), picture), outcome::loaded);
    // The page is packed into an image built without the donor's third argument, then compared
    // with the donor's page 1, so the whole page has to come through the picture.
    bytes image = complete_rom(1, 0);
    pack_page(picture, 1, image);
    const bytes donor = complete_rom(1, 0, 2);
    EXPECT_EQ(page_bytes(image, 1), page_bytes(donor, 1));
}

}  // namespace
