#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "model/constants.hpp"
#include "model/pcx_decoder.hpp"
#include "model/pcx_file.hpp"
#include "model/rom_images.hpp"
#include "model/tile_sheet.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace {

using namespace model;

const std::string banner(tilegrab_banner);
const std::string rom_name = "GAME.NES";

// --- what the program prints ---

std::string writing_lines(std::size_t first, std::size_t last) {
    std::string lines;
    // With `last` below `first` the loop does not run and the text is empty, which is what an
    // image without a whole page needs: writing_lines(1, 0).
    for (std::size_t n = first; n <= last; ++n) {
        lines += "Writing " + std::to_string(n) + ".PCX...Ok\n";
    }
    return lines;
}

// The whole output of a successful run on `image`, whose header counts are its bytes 4 and 5.
std::string success_output(const bytes& image, std::size_t pages) {
    const std::uint32_t prg = image.size() > 4 ? image[4] : 0;
    const std::uint32_t chr = image.size() > 5 ? image[5] : 0;
    return tilegrab_through_reading(image.size()) +
           tilegrab_announcement(prg * 16384, chr * 8192, pages) + writing_lines(1, pages);
}

std::string picture_name(std::size_t n) {
    return std::to_string(n) + ".PCX";
}

// --- what the program leaves ---

std::set<std::string> with_pictures(std::set<std::string> names, std::size_t first,
                                    std::size_t last) {
    // The names already there come in by value and stay in the result, so the caller lists the
    // files that are not pictures. A range of 1 to 0 adds nothing.
    for (std::size_t n = first; n <= last; ++n) {
        names.insert(picture_name(n));
    }
    return names;
}

::testing::AssertionResult same_bytes(const bytes& actual, const bytes& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    // Walks over the common start of both. When one is merely the beginning of the other, the
    // offset reported is the length of the shorter: equal up to byte 3 and then cut off gives
    // offset 3.
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    return ::testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                         << ", first difference at offset " << at;
}

// --- the picture file, built and read independently of the program ---

// A picture file made of the given encoded rows, 200 of them.
bytes pcx_file_of(const std::vector<bytes>& rows) {
    // The number of rows is not checked here. A caller passing other than 200 gets a file that
    // does not match its header, so the tests size their vectors with `height`.
    bytes file = tilegrab_header();
    for (const bytes& row : rows) {
        file.insert(file.end(), row.begin(), row.end());
    }
    return joined(file, tilegrab_trailer());
}

// 320 pixels of 0: five runs of 63 and one of 5.
const bytes zero_row = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xC5, 0x00};
// The 64 pixels of 0 right of the tile sheet: a run of 63 and a lone 0.
const bytes zero_margin = {0xFF, 0x00, 0x00};

::testing::AssertionResult shows_page(const fs::path& picture_file, const bytes& image,
                                      std::size_t n) {
    if (!fs::is_regular_file(picture_file)) {
        return ::testing::AssertionFailure() << picture_file << " is missing";
    }
    // A file that does not decode fails with the decoder's own reason, before any pixel is
    // compared.
    const written_picture picture = decode_written(read_file(picture_file));
    if (!picture.fault.empty()) {
        return ::testing::AssertionFailure() << picture_file << ": " << picture.fault;
    }
    // `n` counts from 1, like the picture names. The expected pixels are worked out from the ROM
    // image itself, so this check does not depend on how the program chose its runs.
    const bytes expected = picture_of(image, static_cast<int>(n));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (picture.pixels[i] != expected[i]) {
            return ::testing::AssertionFailure()
                   << picture_file << ": pixel (" << i % width << ", " << i / width << ") is "
                   << int{picture.pixels[i]} << " instead of " << int{expected[i]};
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult shows_pages(const fs::path& directory, const bytes& image,
                                       std::size_t pages) {
    for (std::size_t n = 1; n <= pages; ++n) {
        // Stops at the first picture that is wrong, so a failure names one file only. For 0 pages
        // it succeeds without looking at anything.
        if (auto result = shows_page(directory / picture_name(n), image, n); !result) {
            return result;
        }
    }
    return ::testing::AssertionSuccess();
}

program_result grab(const scratch_directory& dir, const std::vector<std::string>& arguments,
                    const run_options& options = {}) {
    // The scratch directory is the working directory of the program. That lets the tests pass bare
    // file names, and it is where the pictures are expected.
    return run_program(tilegrab_program(), arguments, dir.path(), options);
}

// A regular file that reports more bytes than a read delivers: sysfs attributes claim a
// page's worth whatever they hold.
std::optional<fs::path> short_reading_file() {
    for (const char* candidate :
         {"/sys/devices/system/cpu/online", "/sys/devices/system/cpu/possible",
          "/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state"}) {
        // The overloads taking an error code keep a missing or unreadable path from throwing, so
        // the search goes on with the next candidate.
        std::error_code error;
        const fs::path path(candidate);
        if (!fs::is_regular_file(path, error)) {
            continue;
        }
        const auto reported = fs::file_size(path, error);
        if (error) {
            continue;
        }
        // Only a trial read shows whether fewer bytes arrive than were reported. A candidate whose
        // read throws is passed over like one that does not fit.
        try {
            if (read_file(path).size() < reported) {
                return path;
            }
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

// --- the runs ---

TEST(tilegrab, writes_every_page_of_the_example) {
    const scratch_directory dir;
    const auto image = complete_rom(2, 1);
    write_file(dir / "GAME.NES", image);
    const auto result = run_program(tilegrab_program(), {"GAME.NES"}, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The text is spelled out in full here, so the wording is pinned without the builders used by
    // the other tests. The numbers follow from PRG 2 and CHR 1: 32768 + 8192 = 40960 bytes are 5
    // pages of 8192, and the 16 header bytes make 40976.
    EXPECT_EQ(result.out,
              "TILEGRAB v1.0 - NES tile pages to PCX pictures\n"
              "Allocating 40976 bytes of memory...Ok\n"
              "Allocating memory for pcx buffer...Ok\n"
              "Allocating memory for temporary data...Ok\n"
              "Dumping file to memory...Ok\n"
              "Validating...Ok\n"
              "CODE: 32768 bytes, CHR: 8192 bytes (as reported by NES file)\n"
              "Dumping 5 CHR pages\n"
              "Writing 1.PCX...Ok\n"
              "Writing 2.PCX...Ok\n"
              "Writing 3.PCX...Ok\n"
              "Writing 4.PCX...Ok\n"
              "Writing 5.PCX...Ok\n");
    EXPECT_EQ(read_file(dir / "GAME.NES"), image);
    EXPECT_EQ(files_in(dir.path()), with_pictures({rom_name}, 1, 5));
    EXPECT_TRUE(shows_pages(dir.path(), image, 5));
}

TEST(tilegrab, without_an_argument_shows_the_usage_text) {
    const scratch_directory dir;
    const auto result = grab(dir, {});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    // The usage text ends without a line feed, and the comparison is exact, so an added one would
    // fail the test.
    EXPECT_EQ(result.out, banner + "Usage: TILEGRAB <filename>");
    EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST(tilegrab, ignores_arguments_after_the_first) {
    const scratch_directory dir;
    // Two pages behind the header match PRG 1 and CHR 0, so the image is complete. OTHER.NES is
    // never created: if the program tried to open it, the output or the status would differ.
    const auto image = make_rom(1, 0, 2 * page_size);
    write_file(dir / rom_name, image);
    const auto result = grab(dir, {rom_name, "OTHER.NES", "7"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, success_output(image, 2));
    EXPECT_EQ(files_in(dir.path()), with_pictures({rom_name}, 1, 2));
    EXPECT_TRUE(shows_pages(dir.path(), image, 2));
    EXPECT_EQ(read_file(dir / rom_name), image);
}

TEST(tilegrab, refuses_names_that_do_not_open_as_a_regular_file) {
    const std::string long_name = std::string(120, 'L') + ".NES";
    const std::string too_long_name = std::string(300, 'T') + ".NES";
    // The names fail for different reasons: not there, empty, 124 characters and missing, 304
    // characters and so beyond the usual limit of 255 for one name, a directory, and a device that
    // opens but is not a regular file. All are expected to end in the same message.
    for (const std::string& name :
         {std::string("MISSING.NES"), std::string(), long_name, too_long_name,
          std::string("FOLDER.NES"), std::string("/dev/null")}) {
        SCOPED_TRACE(name);
        const scratch_directory dir;
        fs::create_directory(dir / "FOLDER.NES");
        const auto result = grab(dir, {name});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, banner + "Sorry, cannot open file : " + name);
        // The directory is made for each name, not just for its own case, so it belongs in every
        // expected listing.
        EXPECT_EQ(files_in(dir.path()), std::set<std::string>{"FOLDER.NES"});
        EXPECT_TRUE(fs::is_empty(dir / "FOLDER.NES"));
    }
}

// Works on a copy, so one base image can serve many cases. The bytes are overwritten in place and
// never appended: `at` plus the number of values must not go past the end of the image.
bytes with_bytes(bytes image, std::size_t at, std::initializer_list<std::uint8_t> values) {
    for (const std::uint8_t value : values) {
        image[at++] = value;
    }
    return image;
}

TEST(tilegrab, refuses_a_header_that_fails_a_check) {
    const std::string not_nes = "This is not a valid .NES file";
    const std::string bad_prg = "This ROM might be damaged, PRG is zero or to big!";
    const bytes page_behind = make_rom(1, 1, page_size);
    struct header_case {
        const char* what;
        bytes image;
        const std::string& reason;
    };
    const std::vector<header_case> cases = {
        {"empty", {}, not_nes},
        {"three bytes", {'N', 'E', 'S'}, not_nes},
        {"zero in place of 0x1A", with_bytes(page_behind, 3, {0x00}), not_nes},
        {"lower case letters", with_bytes(page_behind, 0, {'n', 'e', 's'}), not_nes},
        {"magic alone", {'N', 'E', 'S', 0x1A}, bad_prg},
        {"PRG 0", with_bytes(page_behind, 4, {0}), bad_prg},
        {"PRG 33", with_bytes(page_behind, 4, {33}), bad_prg},
        {"PRG 128", with_bytes(page_behind, 4, {128}), bad_prg},
        {"PRG 255", with_bytes(page_behind, 4, {255}), bad_prg},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.what);
        const scratch_directory dir;
        write_file(dir / rom_name, c.image);
        const auto result = grab(dir, {rom_name});
        EXPECT_EQ(result.status, 4);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out,
                  tilegrab_through_reading(c.image.size()) + "Validating...Failed!\n" + c.reason);
        EXPECT_EQ(files_in(dir.path()), std::set<std::string>{rom_name});
        EXPECT_EQ(read_file(dir / rom_name), c.image);
    }
}

TEST(tilegrab, writes_one_picture_per_whole_page_behind_the_header) {
    struct size_case {
        const char* what;
        bytes image;
        std::size_t pages;
    };
    // The page count comes from the bytes behind the header, rounded down to whole pages; the
    // header counts do not limit or raise it. For example, 5 * 8192 - 16 bytes give 4 pages
    // although the header announces 5, and 4 pages behind PRG 1 and CHR 0 give 4 although it
    // announces 2. No whole page at all is still a success, with status 0 and no picture.
    const std::vector<size_case> cases = {
        {"magic and PRG 1 only", {'N', 'E', 'S', 0x1A, 1}, 0},
        {"one byte short of a page", make_rom(1, 0, page_size - 1), 0},
        {"one page, largest counts", make_rom(32, 255, page_size), 1},
        {"less than announced", make_rom(2, 1, 3 * page_size), 3},
        {"a part-page at the end", make_rom(2, 1, 2 * page_size + 100), 2},
        {"16 bytes short of complete", make_rom(2, 1, 5 * page_size - 16), 4},
        {"more than announced", make_rom(1, 0, 4 * page_size), 4},
        {"rest of the header set",
         with_bytes(make_rom(1, 1, 2 * page_size), 6,
                    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         2},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.what);
        const scratch_directory dir;
        write_file(dir / rom_name, c.image);
        const auto result = grab(dir, {rom_name});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, success_output(c.image, c.pages));
        EXPECT_EQ(files_in(dir.path()), with_pictures({rom_name}, 1, c.pages));
        EXPECT_TRUE(shows_pages(dir.path(), c.image, c.pages));
        EXPECT_EQ(read_file(dir / rom_name), c.image);
    }
}

TEST(tilegrab, lays_out_known_pages_byte_for_byte) {
    // Page 1 all 0xFF: colour 3 all over. Page 2: tile 0 row 0 mixed, tile 1 in colour 3,
    // the last pixel of the last tile in colour 1. Page 3 all 0: nothing of page 2 stays.
    bytes image = make_rom(2, 0, 3 * page_size);
    const std::size_t page1 = rom_header_size;
    const std::size_t page2 = page1 + page_size;
    const std::size_t page3 = page2 + page_size;
    const std::span<std::uint8_t> all(image);
    std::ranges::fill(all.subspan(page1, page_size), std::uint8_t{0xFF});
    // Without a length the subspan runs to the end of the image, so this clears pages 2 and 3
    // together. It has to come before the single bytes of page 2 are set.
    std::ranges::fill(all.subspan(page2), std::uint8_t{0});
    // A pixel takes its low bit from plane 0 and its high bit from plane 1, leftmost pixel in the
    // top bit. 1010 0101 with 0000 1111 gives 1 0 1 0 2 3 2 3.
    image[page2] = 0xA5;                   // tile 0, row 0, plane 0: 1010 0101
    image[page2 + plane_distance] = 0x0F;  // tile 0, row 0, plane 1: 0000 1111
    std::ranges::fill(all.subspan(page2 + tile_bytes, tile_bytes), std::uint8_t{0xFF});  // tile 1
    // Tile 511 is the last of 16 rows of 32 tiles, so its last pixel lies at x = 31 * 8 + 7 = 255
    // and y = 15 * 8 + 7 = 127, the bottom right corner of the sheet.
    image[page2 + 511 * tile_bytes + 7] = 0x01;  // tile 511, row 7, plane 0, last pixel
    ASSERT_EQ(image.size(), page3 + page_size);

    const scratch_directory dir;
    write_file(dir / rom_name, image);
    const auto result = grab(dir, {rom_name});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, success_output(image, 3));
    EXPECT_EQ(files_in(dir.path()), with_pictures({rom_name}, 1, 3));

    // A byte of 0xC0 or more holds a run length in its low six bits and is followed by the value,
    // so one run covers at most 63 pixels. Four runs of 63 and one of 4 make the 256 pixels of the
    // sheet's width.
    const bytes colour3_row =
        joined({repeated({0xFF, 0x03}, 4), {0xC4, 0x03}, zero_margin});  // 256 threes
    std::vector<bytes> page1_rows(sheet_height, colour3_row);
    // The rows below the sheet, 128 to 199, are filled with blank ones.
    page1_rows.resize(height, zero_row);

    std::vector<bytes> page2_rows(height, zero_row);
    // Values 1 0 1 0 2 3 2 3, then the 8 threes of tile 1 join the last 3: a run of 9.
    page2_rows[0] = joined({{0x01, 0x00, 0x01, 0x00, 0x02, 0x03, 0x02, 0xC9, 0x03},
                            repeated({0xFF, 0x00}, 4),
                            {0xF4, 0x00}});
    // In rows 1 to 7 tile 0 is blank and tile 1 still has colour 3: 8 zeros, 8 threes and the same
    // 304 zeros.
    for (std::size_t y = 1; y < 8; ++y) {
        page2_rows[y] = joined({{0xC8, 0x00, 0xC8, 0x03}, repeated({0xFF, 0x00}, 4), {0xF4, 0x00}});
    }
    // 255 zeros, the lone 1 at x = 255, then the margin.
    page2_rows[sheet_height - 1] =
        joined({repeated({0xFF, 0x00}, 4), {0xC3, 0x00, 0x01}, zero_margin});

    const std::vector<bytes> page3_rows(height, zero_row);

    EXPECT_TRUE(same_bytes(read_file(dir / "1.PCX"), pcx_file_of(page1_rows)));
    EXPECT_TRUE(same_bytes(read_file(dir / "2.PCX"), pcx_file_of(page2_rows)));
    EXPECT_TRUE(same_bytes(read_file(dir / "3.PCX"), pcx_file_of(page3_rows)));
    // A blank picture is 200 rows of 12 bytes, with 897 bytes for the 128-byte header and the 769
    // bytes of palette marker and palette: 3297 in all.
    EXPECT_EQ(read_file(dir / "3.PCX").size(), 897U + 200U * 12U);
    EXPECT_EQ(read_file(dir / rom_name), image);
}

TEST(tilegrab, a_second_run_replaces_its_own_pictures_only) {
    const scratch_directory dir;
    const auto first_image = make_rom(2, 1, 5 * page_size, 7);
    write_file(dir / "FIRST.NES", first_image);
    ASSERT_EQ(grab(dir, {"FIRST.NES"}).status, 0);
    // Kept before the second run, which writes only pictures 1 to 3. Pictures 4 and 5 must still
    // be the first run's afterwards.
    const bytes first_fourth = read_file(dir / "4.PCX");
    const bytes first_fifth = read_file(dir / "5.PCX");
    // Longer than any picture, so that a file not emptied first would show it.
    const bytes stale(300000, 0xEE);
    // Planted after the first run, which would otherwise have replaced 1.PCX. The second run has
    // to overwrite this one and leave 9.PCX alone.
    write_file(dir / "1.PCX", stale);
    write_file(dir / "9.PCX", stale);

    const auto image = make_rom(1, 1, 3 * page_size, 8);
    write_file(dir / rom_name, image);
    const auto result = grab(dir, {rom_name});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, success_output(image, 3));
    EXPECT_EQ(files_in(dir.path()), with_pictures({rom_name, "FIRST.NES", "9.PCX"}, 1, 5));
    EXPECT_TRUE(shows_pages(dir.path(), image, 3));
    EXPECT_EQ(read_file(dir / "4.PCX"), first_fourth);
    EXPECT_EQ(read_file(dir / "5.PCX"), first_fifth);
    EXPECT_EQ(read_file(dir / "9.PCX"), stale);
    EXPECT_EQ(read_file(dir / rom_name), image);
}

TEST(tilegrab, writes_pages_beyond_127) {
    constexpr std::size_t pages = 300;
    const scratch_directory dir;
    const auto image = make_rom(32, 255, pages * page_size);
    write_file(dir / rom_name, image);
    const auto result = grab(dir, {rom_name});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, tilegrab_through_reading(image.size()) +
                              tilegrab_announcement(524288, 2088960, pages) +
                              writing_lines(1, pages));
    EXPECT_EQ(files_in(dir.path()), with_pictures({rom_name}, 1, pages));
    EXPECT_TRUE(shows_pages(dir.path(), image, pages));
    EXPECT_EQ(read_file(dir / rom_name), image);
}

// A report that does not reach its reader, after the first line or from the start, ends
// the run with status 3 and no further word, once every picture is written.
TEST(tilegrab, a_lost_report_gives_status_3_after_every_picture) {
    // Every page a header can announce: far more report than the pipe holds.
    const auto image = complete_rom(32, 255);
    const std::size_t pages = image.size() / page_size;
    for (const lost_report_way& way : lost_report_ways()) {
        SCOPED_TRACE(way.name);
        const scratch_directory dir;
        write_file(dir / rom_name, image);
        const auto result = grab(dir, {rom_name}, way.options);
        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, way.options.lines_read ? banner : "");
        EXPECT_EQ(files_in(dir.path()), with_pictures({rom_name}, 1, pages));
        EXPECT_TRUE(shows_pages(dir.path(), image, pages));
    }
}

TEST(tilegrab, reads_a_rom_image_under_a_long_name) {
    const std::string long_file = std::string(200, 'F') + ".NES";
    const std::string long_path =
        "a_directory_with_a_rather_long_name/and_another_one_below_it/and_a_third/" + rom_name;
    for (const std::string& name : {long_file, long_path}) {
        SCOPED_TRACE(name);
        // Guards the test itself: the path is just 81 characters long, and renaming a directory in
        // it could make it too short to count as long.
        ASSERT_GE(name.size(), 80U);
        const scratch_directory dir;
        const auto image = make_rom(1, 0, 2 * page_size);
        // For the plain file name the parent is the scratch directory, which is there already, and
        // the call then does nothing.
        fs::create_directories((dir / name).parent_path());
        write_file(dir / name, image);
        // The listing shows the first part of the path: the file itself for the long name, the
        // outermost directory for the long path. The pictures are expected beside that, in the
        // working directory, not next to the ROM image.
        const std::string top = fs::path(name).begin()->string();
        const auto result = grab(dir, {name});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, success_output(image, 2));
        EXPECT_EQ(files_in(dir.path()), with_pictures({top}, 1, 2));
        EXPECT_TRUE(shows_pages(dir.path(), image, 2));
        EXPECT_EQ(read_file(dir / name), image);
    }
}

TEST(tilegrab, stops_at_a_short_read_of_the_rom_image) {
    const auto source = short_reading_file();
    if (!source) {
        GTEST_SKIP() << "no file here reports more bytes than a read delivers";
    }
    const scratch_directory dir;
    const std::string name = source->string();
    const auto result = grab(dir, {name});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, "");
    // The announced size is the one the file system reports, since memory is set aside before the
    // read shows how few bytes there are. The expected output stops at the failed read, with no
    // validation after it.
    EXPECT_EQ(result.out, banner + "Allocating " + std::to_string(fs::file_size(*source)) +
                              " bytes of memory...Ok\n"
                              "Allocating memory for pcx buffer...Ok\n"
                              "Allocating memory for temporary data...Ok\n"
                              "Dumping file to memory...Failed!\n"
                              "Couldn't read file: " +
                              name);
    EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST(tilegrab, stops_at_a_picture_that_cannot_be_created) {
    const scratch_directory dir;
    const auto image = complete_rom(2, 1);
    write_file(dir / rom_name, image);
    fs::create_directory(dir / "3.PCX");
    const auto result = grab(dir, {rom_name});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, tilegrab_through_reading(image.size()) +
                              tilegrab_announcement(32768, 8192, 5) + writing_lines(1, 2) +
                              "Writing 3.PCX...Failed!\n"
                              "Couldn't write file: 3.PCX: Is a directory");
    EXPECT_EQ(files_in(dir.path()), with_pictures({rom_name}, 1, 3));
    EXPECT_TRUE(shows_pages(dir.path(), image, 2));
    EXPECT_TRUE(fs::is_directory(dir / "3.PCX"));
    EXPECT_TRUE(fs::is_empty(dir / "3.PCX"));
    EXPECT_EQ(read_file(dir / rom_name), image);
}

TEST(tilegrab, stops_at_a_picture_that_does_not_fit_the_disk) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    // Pixels 1 0 1 0 ... across the tile sheet: one byte each, 34,913 bytes a picture,
    // so a 64 KiB disk holds the first picture and not the second.
    bytes image = make_rom(2, 0, 2 * page_size);
    const std::span<std::uint8_t> all(image);
    for (std::size_t tile = rom_header_size; tile < image.size(); tile += tile_bytes) {
        std::ranges::fill(all.subspan(tile, plane_distance), std::uint8_t{0xAA});
        std::ranges::fill(all.subspan(tile + plane_distance, plane_distance), std::uint8_t{0x00});
    }
    // The last 0 of the tile sheet joins the margin: a run of 63 and one of 2.
    std::vector<bytes> rows(sheet_height,
                            joined({repeated({0x01, 0x00}, 127), {0x01, 0xFF, 0x00, 0xC2, 0x00}}));
    rows.resize(height, zero_row);
    const bytes first_picture = pcx_file_of(rows);
    ASSERT_EQ(first_picture.size(), 34913U);

    const scratch_directory dir;
    write_file(dir / rom_name, image);
    const small_disk disk(dir / "disk", std::size_t{64} * 1024);
    if (!disk.why_not().empty()) {
        GTEST_SKIP() << disk.why_not();
    }
    const auto result = run_program(tilegrab_program(), {"../" + rom_name}, dir / "disk");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, "");
    // Wine's C library leaves the cause of a short write unsaid.
    const std::string reason =
        under_windows_runner() ? "Input/output error" : "No space left on device";
    EXPECT_EQ(result.out, tilegrab_through_reading(image.size()) +
                              tilegrab_announcement(32768, 0, 2) + writing_lines(1, 1) +
                              "Writing 2.PCX...Failed!\n"
                              "Couldn't write file: 2.PCX: " +
                              reason);
    const auto names = files_in(dir / "disk");
    EXPECT_TRUE(names.contains("1.PCX"));
    EXPECT_TRUE(names.size() == 1 || (names.size() == 2 && names.contains("2.PCX")));
    EXPECT_TRUE(same_bytes(read_file(dir / "disk" / "1.PCX"), first_picture));
    EXPECT_EQ(read_file(dir / rom_name), image);
}

TEST(tilegrab, reports_a_rom_image_too_large_for_memory) {
    if (built_with_address_sanitizer()) {
        GTEST_SKIP() << "a sanitized program cannot start under a small address space limit";
    }
    if (under_emulator()) {
        GTEST_SKIP() << "an emulator cannot start under a small address space limit";
    }
    constexpr std::uint64_t gib = std::uint64_t{1} << 30;
    // Both sizes exceed the limit of 1 GiB. 3 GiB does not fit a signed 32-bit number and 5 GiB
    // not even an unsigned one, where it would shrink to 1 GiB and show up in the printed size.
    for (const std::uint64_t size : {3 * gib, 5 * gib}) {
        SCOPED_TRACE(size);
        const scratch_directory dir;
        // Only the header is really written; the resize below adds the rest. A file system that
        // cannot hold such a size leads to a skip, which also ends the loop.
        write_file(dir / rom_name, make_rom(1, 1, 0));
        std::error_code error;
        fs::resize_file(dir / rom_name, size, error);  // sparse: takes no disk space
        if (error) {
            GTEST_SKIP() << "cannot make a sparse file of " << size
                         << " bytes: " << error.message();
        }
        // Taken after the resize, which itself changes the time, so a later difference can only
        // come from the run. Reading gigabytes back to compare them is thereby avoided.
        const auto written = fs::last_write_time(dir / rom_name);
        run_options options;
        options.address_space_limit = gib;
        const auto result = grab(dir, {rom_name}, options);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out,
                  banner + "Allocating " + std::to_string(size) + " bytes of memory...Failed!\n");
        EXPECT_EQ(files_in(dir.path()), std::set<std::string>{rom_name});
        EXPECT_EQ(fs::file_size(dir / rom_name), size);
        EXPECT_EQ(fs::last_write_time(dir / rom_name), written);
    }
}

}  // namespace
