// The built tileput as a user meets it: run in a fresh directory, with pictures written
// by the built tilegrab (edited or damaged here), checked by what it prints, its status
// and the files it leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "model/constants.hpp"
#include "model/pcx_decoder.hpp"
#include "model/pcx_file.hpp"
#include "model/rom_images.hpp"
#include "model/tile_sheet.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace model;
using names = std::set<std::string>;

constexpr std::string_view banner = tileput_banner;
// Expected in full, straight after the banner, when fewer than two arguments are given.
constexpr std::string_view usage =
    "Usage: TILEPUT <filename> <number>\n\n"
    "number = amount of PCX files you want to put back\n"
    "         into the NES ROM.\n\n"
    "         please note that the PCX files must be named\n"
    "         1.PCX, 2.PCX, 3.PCX etc.\n";
// Shared by a backup that cannot be written, an image that cannot be written, and an image that is
// itself the backup. The printed text is what tells these apart.
constexpr int status_file_error = 3;

// --- Files -----------------------------------------------------------------------------

names with_pictures(names given, int count) {
    // Pictures are numbered from 1, so a count of 5 adds 1.PCX to 5.PCX and a count of 0 returns
    // the set as given. The set is a copy, so callers can pass a braced list of the other files
    // they expect.
    for (int n = 1; n <= count; ++n) {
        given.insert(std::to_string(n) + ".PCX");
    }
    return given;
}

// `base` with pages first..last taken from `donor`.
bytes with_pages(bytes base, const bytes& donor, std::size_t first, std::size_t last) {
    // Both ends are included and pages count from 1. The two images must each hold page `last`
    // whole, since copy_n checks no bounds; a `first` above `last` leaves `base` as it was.
    for (std::size_t n = first; n <= last; ++n) {
        const auto start = static_cast<std::ptrdiff_t>(page_start(static_cast<int>(n)));
        std::copy_n(donor.begin() + start, page_size, base.begin() + start);
    }
    return base;
}

// --- Pictures --------------------------------------------------------------------------

// A picture file of the given header (taken from a picture tilegrab wrote) with its
// bytes per line set, and the image data built row by row.
bytes picture_with_rows(const bytes& model, unsigned bytes_per_line,
                        const std::function<bytes(std::size_t)>& row_codes) {
    // Only the header is kept from the model; its image data and palette are dropped. The bytes
    // per line must suit what row_codes returns, because nothing here compares the two.
    bytes file = with_word(cut(model, pcx_header_bytes), bytes_per_line_at, bytes_per_line);
    for (std::size_t y = 0; y < height; ++y) {
        // The callback returns codes that are already run-length encoded, and it may describe more
        // pixels than a row holds. It gets the row number so that neighbouring rows can differ and
        // a slip from one row into the next shows up.
        const bytes codes = row_codes(y);
        file.insert(file.end(), codes.begin(), codes.end());
    }
    // No palette follows the last row, so these pictures end with their image data.
    return file;
}

// Every pixel as a run of one: plain, and read by any PCX reader.
bytes encode_picture(const bytes& model, const bytes& pixels) {
    // The header is kept as it is, so `pixels` must have the size and bytes per line that it
    // announces.
    bytes file = cut(model, pcx_header_bytes);
    for (const std::uint8_t pixel : pixels) {
        // The flag turns the byte into a count of 1, with the pixel value in the next byte.
        // Written bare, a value with both top bits set would be read as a count, so no value needs
        // a special case. The 64000 pixels of a 320 by 200 picture become 128000 bytes.
        file.push_back(run_flag | 1U);
        file.push_back(pixel);
    }
    // The trailer with the palette is copied from the end of the model, which must therefore be a
    // complete picture.
    file.insert(file.end(), model.end() - pcx_trailer_bytes, model.end());
    return file;
}

// --- Disks -----------------------------------------------------------------------------

constexpr std::uint64_t disk_block = 4096;

// Rounds up to whole blocks, the space a file's data takes on the small disk. For 16400 bytes,
// (16400 + 4095) / 4096 is 5, which gives 20480; an exact multiple stays the same and 0 stays 0.
std::uint64_t blocks_for(std::uint64_t size) {
    return (size + disk_block - 1) / disk_block * disk_block;
}

// --- The whole run ---------------------------------------------------------------------

// A five-page image with the pictures of another five-page image beside it, so that what
// tileput packs can be told from what was there.
struct five_pages : testing::Test {
    const scratch_directory dir;
    // Two PRG units of 16384 bytes and one CHR unit of 8192 make five pages of 8192 bytes, 40976
    // bytes with the header.
    const bytes original = complete_rom(2, 1);
    // Same page counts as `original`, so page n lies at the same offset in both, but with other
    // contents chosen by the third argument.
    const bytes donor = complete_rom(2, 1, 2);

    // Runs before each test of this fixture. The pictures are taken from `donor`, not from the
    // image on disk, so an image left unpacked cannot pass for a packed one.
    void SetUp() override {
        write_file(dir / "GAME.NES", original);
        grab_pictures(dir.path(), donor);
    }
};

// The plain successful run, and the reference for the text that the other tests build with
// helpers.
TEST_F(five_pages, full_run_prints_every_step_and_packs_every_page) {
    const auto result = run_program(tileput_program(), {"GAME.NES", "5"}, dir.path());
    // Spelled out rather than built by tileput_success, so that a mistake in that helper cannot
    // hide a change in the output. 40976 is 16 + 2 x 16384 + 8192, and the last message ends
    // without a line feed.
    EXPECT_EQ(result.out,
              "TILEPUT v1.0 - PCX pictures back into NES tile pages\n"
              "Allocating 40976 bytes of memory...Ok\n"
              "Allocating memory for pcx buffer...Ok\n"
              "Dumping file to memory...Ok\n"
              "Validating...Ok\n"
              "Backing up ROM to BACKUP.NES\n"
              "CODE: 32768 bytes, CHR: 8192 bytes PCX: 5 file(s)\n"
              "Dumping 5 PCX file(s) to ROM\n"
              "Loading 1.PCX...Ok\n"
              "Loading 2.PCX...Ok\n"
              "Loading 3.PCX...Ok\n"
              "Loading 4.PCX...Ok\n"
              "Loading 5.PCX...Ok\n"
              "Now writing GAME.NES...Done!");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // Comparing with the whole donor works because all five pages are replaced and the two images
    // share the same header.
    EXPECT_TRUE(holds(dir / "GAME.NES", donor));
    EXPECT_TRUE(holds(dir / "BACKUP.NES", original));
    EXPECT_EQ(files_in(dir.path()), with_pictures({"GAME.NES", "BACKUP.NES"}, 5));
}

// If the third argument counted, five pictures would be loaded and pages 3 to 5 would change too.
TEST_F(five_pages, arguments_after_the_second_are_ignored) {
    const auto result = run_program(tileput_program(), {"GAME.NES", "2", "5", "extra"}, dir.path());
    EXPECT_EQ(result.out, tileput_success(original, 2, "GAME.NES"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(holds(dir / "GAME.NES", with_pages(original, donor, 1, 2)));
}

// Leading white space is skipped, one sign is accepted, and digits are read up to the first other
// character. "3.9" therefore gives 3, while "+-2" and "- 2" have no digit after their sign and
// give 0. A result below 1 is raised to 1, so even an empty count packs one picture.
TEST_F(five_pages, count_is_read_as_base_ten_text) {
    const struct {
        std::string text;
        int count;
    } cases[] = {
        {"0", 1},    {"-3", 1},
        {"-0", 1},   {"-99999999999", 1},
        {"abc", 1},  {"", 1},
        {"+-2", 1},  {"- 2", 1},
        {"2abc", 2}, {"3.9", 3},
        {"  +3", 3}, {"\t\n 4", 4},
        {"0005", 5}, {std::string(90, ' ') + "3", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("count \"" + c.text + "\"");
        // All cases share one directory, and the case before has packed pages into GAME.NES.
        // Without a fresh image, pages from a larger count could hide a count that is now read too
        // low.
        write_file(dir / "GAME.NES", original);
        // With the old backup gone, the check below proves that this run wrote one.
        fs::remove(dir / "BACKUP.NES");
        const auto result = run_program(tileput_program(), {"GAME.NES", c.text}, dir.path());
        EXPECT_EQ(result.out, tileput_success(original, c.count, "GAME.NES"));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(holds(dir / "GAME.NES",
                          with_pages(original, donor, 1, static_cast<std::size_t>(c.count))));
        EXPECT_TRUE(holds(dir / "BACKUP.NES", original));
        EXPECT_EQ(files_in(dir.path()), with_pictures({"GAME.NES", "BACKUP.NES"}, 5));
    }
}

// 6 is the first count that does not fit. The larger ones would slip through if they wrapped:
// 2147483648 would turn negative and be raised to 1, and 4294967297 is 2^32 + 1, which leaves 1 in
// its low 32 bits.
TEST_F(five_pages, count_above_the_pages_fails_before_the_backup) {
    // Beyond 32 bits the count is the largest 32-bit value, not what is left of it.
    for (const std::string text : {"6", "2147483647", "2147483648", "4294967297", "99999999999",
                                   "  +99999999999999999999999"}) {
        SCOPED_TRACE("count \"" + text + "\"");
        const auto result = run_program(tileput_program(), {"GAME.NES", text}, dir.path());
        EXPECT_EQ(result.out, tileput_through_reading(original.size()) +
                                  "Validating...Failed!\n"
                                  "Only 5 PCX file(s) will fit in this ROM.");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 5);
        EXPECT_TRUE(holds(dir / "GAME.NES", original));
        // No BACKUP.NES is expected: the count is checked during validation, before anything is
        // written. That is also why the loop needs no clean-up between its cases.
        EXPECT_EQ(files_in(dir.path()), with_pictures({"GAME.NES"}, 5));
    }
}

// Pictures 1 and 2 are loaded before the gap is found, yet GAME.NES must stay as it was, because
// packing happens in memory and the file is written only after the last picture. The backup has
// been made by then and stays.
TEST_F(five_pages, missing_picture_stops_the_run_after_the_backup) {
    fs::remove(dir / "3.PCX");
    const auto result = run_program(tileput_program(), {"GAME.NES", "5"}, dir.path());
    EXPECT_EQ(result.out, tileput_through_dumping(original, 5) + tileput_loading_lines(2) +
                              "Loading 3.PCX...Failed!\nCouldn't find file: 3.PCX");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 10);
    EXPECT_TRUE(holds(dir / "GAME.NES", original));
    EXPECT_TRUE(holds(dir / "BACKUP.NES", original));
    EXPECT_EQ(files_in(dir.path()),
              names({"GAME.NES", "BACKUP.NES", "1.PCX", "2.PCX", "4.PCX", "5.PCX"}));
}

// Three contents tell the runs apart. After the first run pages 1 and 2 come from `donor`; after
// the second, pages 1 to 3 come from `third` and 4 and 5 are still original. The backup is one
// generation deep, so the second run replaces the original image in it.
TEST_F(five_pages, second_run_backs_up_what_the_first_left) {
    ASSERT_EQ(run_program(tileput_program(), {"GAME.NES", "2"}, dir.path()).status, 0);
    const bytes after_first = with_pages(original, donor, 1, 2);
    const bytes third = complete_rom(2, 1, 3);
    // Overwrites the five pictures that SetUp left, so that the second run packs something new.
    grab_pictures(dir.path(), third);
    const auto result = run_program(tileput_program(), {"GAME.NES", "3"}, dir.path());
    // `original` can stand for the rewritten image here because packing changes neither its size
    // nor its header.
    EXPECT_EQ(result.out, tileput_success(original, 3, "GAME.NES"));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(holds(dir / "BACKUP.NES", after_first));
    EXPECT_TRUE(holds(dir / "GAME.NES", with_pages(after_first, third, 1, 3)));
    EXPECT_EQ(files_in(dir.path()), with_pictures({"GAME.NES", "BACKUP.NES"}, 5));
}

// The old backup is longer than the image on purpose. Written over without being shortened, it
// would keep 100000 - 40976 = 59024 bytes of 0xAA at its end.
TEST_F(five_pages, existing_backup_is_replaced_whole) {
    write_file(dir / "BACKUP.NES", bytes(100000, 0xAA));
    const auto result = run_program(tileput_program(), {"GAME.NES", "1"}, dir.path());
    EXPECT_EQ(result.out, tileput_success(original, 1, "GAME.NES"));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(holds(dir / "BACKUP.NES", original));
}

TEST_F(five_pages, backup_that_cannot_be_created_ends_the_run) {
    fs::create_directory(dir / "BACKUP.NES");
    const auto result = run_program(tileput_program(), {"GAME.NES", "5"}, dir.path());
    EXPECT_EQ(result.out, tileput_through_backup(original) +
                              "Failed!\nCouldn't write file: BACKUP.NES: Is a directory");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, status_file_error);
    EXPECT_TRUE(holds(dir / "GAME.NES", original));
    EXPECT_TRUE(fs::is_directory(dir / "BACKUP.NES"));
    EXPECT_TRUE(fs::is_empty(dir / "BACKUP.NES"));
    EXPECT_EQ(files_in(dir.path()), with_pictures({"GAME.NES", "BACKUP.NES"}, 5));
}

TEST_F(five_pages, rewrite_keeps_the_permission_bits) {
    if (under_windows_runner()) {
        GTEST_SKIP() << "POSIX permission bits do not survive a replace by another system";
    }
    fs::permissions(dir / "GAME.NES", fs::perms(0640));
    const auto result = run_program(tileput_program(), {"GAME.NES", "5"}, dir.path());
    EXPECT_EQ(result.out, tileput_success(original, 5, "GAME.NES"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(fs::status(dir / "GAME.NES").permissions(), fs::perms(0640));
    EXPECT_TRUE(holds(dir / "GAME.NES", donor));
}

TEST_F(five_pages, rewrite_keeps_the_owner_when_run_as_root) {
    if (under_windows_runner() || geteuid() != 0) {
        GTEST_SKIP() << "only a privileged run can keep another user's file theirs";
    }
    constexpr uid_t other_user = 65534;  // nobody
    constexpr gid_t other_group = 65534;
    ASSERT_EQ(chown((dir / "GAME.NES").c_str(), other_user, other_group), 0);
    const auto result = run_program(tileput_program(), {"GAME.NES", "5"}, dir.path());
    EXPECT_EQ(result.status, 0);
    struct stat info {};
    ASSERT_EQ(stat((dir / "GAME.NES").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, other_user);
    EXPECT_EQ(info.st_gid, other_group);
    EXPECT_TRUE(holds(dir / "GAME.NES", donor));
}

// Renaming a new file over LINK.NES would turn the link into a plain file and leave REAL.NES old.
// The new image must therefore go to the link's target, while the backup still lands in the
// working directory and not in roms.
TEST_F(five_pages, symbolic_link_stays_a_link_and_its_target_is_rewritten) {
    fs::create_directory(dir / "roms");
    fs::rename(dir / "GAME.NES", dir / "roms" / "REAL.NES");
    fs::create_symlink("roms/REAL.NES", dir / "LINK.NES");
    const auto result = run_program(tileput_program(), {"LINK.NES", "5"}, dir.path());
    EXPECT_EQ(result.out, tileput_success(original, 5, "LINK.NES"));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "LINK.NES"));
    EXPECT_EQ(fs::read_symlink(dir / "LINK.NES"), "roms/REAL.NES");
    EXPECT_TRUE(holds(dir / "roms" / "REAL.NES", donor));
    EXPECT_TRUE(holds(dir / "BACKUP.NES", original));
    // A temporary file left beside the target would show up here.
    EXPECT_EQ(files_in(dir / "roms"), names({"REAL.NES"}));
    EXPECT_EQ(files_in(dir.path()), with_pictures({"LINK.NES", "BACKUP.NES", "roms"}, 5));
}

TEST_F(five_pages, link_into_another_file_system_is_rewritten_there) {
    // A temporary file beside the link could not be renamed over the target.
    const small_disk disk(dir / "disk");
    // An empty answer means that the disk is available; otherwise the text becomes the reason for
    // skipping. `disk` is local to the test body, so it is destroyed before the fixture's
    // directory that contains it.
    if (!disk.why_not().empty()) {
        GTEST_SKIP() << disk.why_not();
    }
    // The image then exists on the other disk alone, and the link is the one way to reach it.
    fs::remove(dir / "GAME.NES");
    write_file(dir / "disk" / "REAL.NES", original);
    fs::create_symlink("disk/REAL.NES", dir / "LINK.NES");
    const auto result = run_program(tileput_program(), {"LINK.NES", "5"}, dir.path());
    EXPECT_EQ(result.out, tileput_success(original, 5, "LINK.NES"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "LINK.NES"));
    EXPECT_TRUE(holds(dir / "disk" / "REAL.NES", donor));
    EXPECT_EQ(files_in(dir / "disk"), names({"REAL.NES"}));
    EXPECT_EQ(files_in(dir.path()), with_pictures({"LINK.NES", "BACKUP.NES", "disk"}, 5));
}

// Here writing the backup and then the image would hit one and the same file, and the packed image
// would replace its own backup. The cases reach that file by different spellings, a symbolic link
// in either direction and a hard link, so comparing names is not enough to detect it.
TEST_F(five_pages, rom_that_is_the_backup_itself_is_refused) {
    const std::string absolute = (dir / "BACKUP.NES").string();
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string argument;
    } cases[] = {
        {"the name", [&] { fs::rename(dir / "GAME.NES", dir / "BACKUP.NES"); }, "BACKUP.NES"},
        {"a path through .", [&] { fs::rename(dir / "GAME.NES", dir / "BACKUP.NES"); },
         "./BACKUP.NES"},
        {"an absolute path", [&] { fs::rename(dir / "GAME.NES", dir / "BACKUP.NES"); }, absolute},
        {"a symbolic link to it",
         [&] {
             fs::rename(dir / "GAME.NES", dir / "BACKUP.NES");
             fs::create_symlink("BACKUP.NES", dir / "GAME.NES");
         },
         "GAME.NES"},
        {"a hard link to it", [&] { fs::create_hard_link(dir / "GAME.NES", dir / "BACKUP.NES"); },
         "GAME.NES"},
        {"BACKUP.NES a link to it", [&] { fs::create_symlink("GAME.NES", dir / "BACKUP.NES"); },
         "GAME.NES"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes a link itself, not its target, and does nothing if the name is absent, as in the
        // first round.
        fs::remove(dir / "BACKUP.NES");
        write_file(dir / "GAME.NES", original);
        // Runs after the fresh image is written, since each preparation renames GAME.NES or links
        // to it.
        c.prepare();
        // Taken after the preparation, so that the names it made count as present before the run.
        const names before = files_in(dir.path());
        const auto result = run_program(tileput_program(), {c.argument, "5"}, dir.path());
        EXPECT_EQ(result.out, tileput_through_backup(original) +
                                  "Failed!\nThe ROM is BACKUP.NES itself, copy it to another "
                                  "name first!");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, status_file_error);
        // BACKUP.NES leads to the image in all of these cases, so this one check covers the image
        // and the backup together.
        EXPECT_TRUE(holds(dir / "BACKUP.NES", original));
        EXPECT_EQ(files_in(dir.path()), before);
        // One case leaves GAME.NES as a link to BACKUP.NES. If it stayed, the next round would
        // remove its target and then write the fresh image through the dangling link, creating
        // BACKUP.NES again.
        fs::remove(dir / "GAME.NES");
    }
}

TEST_F(five_pages, rom_that_cannot_be_opened_for_writing_is_refused) {
    // Root writes through permission bits, so for root the image sits on a read-only disk.
    std::string rom_name = "GAME.NES";
    names left_beside_it = with_pictures({"GAME.NES", "BACKUP.NES"}, 5);
    std::optional<small_disk> disk;
    std::string reason = "Permission denied";
    if (geteuid() == 0) {
        disk.emplace(dir / "ro");
        if (!disk->why_not().empty()) {
            GTEST_SKIP() << disk->why_not();
        }
        rom_name = "ro/GAME.NES";
        left_beside_it = {"GAME.NES"};
        // Wine says a file cannot be made on a read-only mount as it says any refusal.
        if (!under_windows_runner()) {
            reason = "Read-only file system";
        }
        fs::remove(dir / "GAME.NES");
        write_file(dir / rom_name, original);
        disk->make_read_only();
    } else {
        fs::permissions(dir / rom_name, fs::perms(0444));
    }
    const auto result = run_program(tileput_program(), {rom_name, "5"}, dir.path());
    EXPECT_EQ(result.out, tileput_through_dumping(original, 5) + tileput_loading_lines(5) +
                              "Now writing " + rom_name +
                              "...Failed!\nCouldn't write file: " + rom_name + ": " + reason);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, status_file_error);
    EXPECT_TRUE(holds(dir / rom_name, original));
    EXPECT_TRUE(holds(dir / "BACKUP.NES", original));
    EXPECT_EQ(files_in((dir / rom_name).parent_path()), left_beside_it);
}

// Grabbing and packing must be exact inverses: the image goes out to five pictures and comes back
// with no edit between.
TEST(tileput, round_trip_without_edits_keeps_every_byte) {
    const scratch_directory dir;
    // A part-page at the end and a busy rest of the header, to be kept as they are.
    bytes image = make_rom(2, 1, 5 * page_size + 100);
    // Sets bytes 6 to 15 to 0xF6 up to 0xFF. The magic and the two unit counts in bytes 0 to 5 are
    // left alone, so the image still passes validation.
    for (std::size_t i = 6; i < rom_header_size; ++i) {
        image[i] = static_cast<std::uint8_t>(0xF0 + i);
    }
    write_file(dir / "GAME.NES", image);
    ASSERT_EQ(run_program(tilegrab_program(), {"GAME.NES"}, dir.path()).status, 0);
    const auto result = run_program(tileput_program(), {"GAME.NES", "5"}, dir.path());
    EXPECT_EQ(result.out, tileput_success(image, 5, "GAME.NES"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(holds(dir / "GAME.NES", image));
    EXPECT_TRUE(holds(dir / "BACKUP.NES", image));
    EXPECT_EQ(files_in(dir.path()), with_pictures({"GAME.NES", "BACKUP.NES"}, 5));
}

// The expected image is built by setting the same pixels directly in the tile data, so a wrong
// bit, tile or plane shows, as does any change outside the edits.
TEST(tileput, edited_pixels_change_exactly_their_bits) {
    const scratch_directory dir;
    const bytes original = complete_rom(2, 1);
    write_file(dir / "GAME.NES", original);
    ASSERT_EQ(run_program(tilegrab_program(), {"GAME.NES"}, dir.path()).status, 0);
    const bytes picture = read_file(dir / "2.PCX");
    // Sized before the call, because load fills a buffer that it is handed.
    bytes pixels(pixel_count);
    ASSERT_EQ(load(picture, pixels), outcome::loaded);
    const struct {
        std::size_t x, y;
        unsigned value;
    } edits[] = {
        {0, 0, 3},                                             // first pixel of the first tile
        {255, 127, 0},                                         // last pixel of the last tile
        {100, 37, 1},  {101, 37, 2}, {102, 37, 3}, {8, 8, 7},  // not a tile colour: packs as 0
        {300, 150, 3},                                         // outside the tile sheet: no effect
        {10, 130, 2},                                          // below the tile sheet: no effect
    };
    // Edits are applied to the picture and to this copy of the image side by side. A page has 512
    // tiles of 8 by 8 pixels, drawn as a sheet of 256 by 128 in the corner of the 320 by 200
    // picture.
    bytes expected = original;
    for (const auto& edit : edits) {
        // Rows are 320 pixels apart even though the sheet is 256 wide: the edit at 100, 37 goes to
        // index 37 x 320 + 100 = 11940.
        pixels[edit.y * width + edit.x] = static_cast<std::uint8_t>(edit.value);
        if (in_sheet(edit.x, edit.y)) {
            // A value above 3 is expected as 0 and not cut to its low two bits, which would make 3
            // out of the 7. The page is 2 because the edited picture is 2.PCX.
            set_value(expected, 2, edit.x, edit.y,
                      static_cast<std::uint8_t>(edit.value <= 3 ? edit.value : 0));
        }
    }
    // Guards the test itself: if the edits happened to match what was there, the comparison at the
    // end would prove nothing.
    ASSERT_NE(expected, original);
    write_file(dir / "2.PCX", encode_picture(picture, pixels));
    const auto result = run_program(tileput_program(), {"GAME.NES", "5"}, dir.path());
    EXPECT_EQ(result.out, tileput_success(original, 5, "GAME.NES"));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(holds(dir / "GAME.NES", expected));
    EXPECT_TRUE(holds(dir / "BACKUP.NES", original));
}

// The arguments are counted before the image is read, so even a valid file name alone yields no
// step messages and no backup.
TEST(tileput, fewer_than_two_arguments_show_the_usage) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"GAME.NES"}}) {
        SCOPED_TRACE(std::to_string(arguments.size()) + " argument(s)");
        const scratch_directory dir;
        const bytes image = complete_rom(2, 1);
        write_file(dir / "GAME.NES", image);
        const auto result = run_program(tileput_program(), arguments, dir.path());
        EXPECT_EQ(result.out, std::string(banner) + std::string(usage));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(holds(dir / "GAME.NES", image));
        EXPECT_EQ(files_in(dir.path()), names({"GAME.NES"}));
    }
}

// Opening comes before the count is judged: 99999999999 gets the message about the file and not
// the one about how many pictures fit. The long name has 124 characters and must be printed uncut.
TEST(tileput, rom_that_cannot_be_opened_is_reported_whatever_the_count) {
    const std::string long_name = std::string(120, 'L') + ".NES";
    const struct {
        std::string name;
        std::string count;
        bool directory;
    } cases[] = {
        {"NOPE.NES", "1", false},
        {"NOPE.NES", "abc", false},
        {"NOPE.NES", "99999999999", false},
        {"NOPE.NES", "0", false},
        {long_name, "1", false},
        {"ROMS", "1", true},  // opens, but is no file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.count);
        const scratch_directory dir;
        if (c.directory) {
            // On POSIX systems a directory can be opened for reading, so a successful open alone
            // does not show that the name is an image.
            fs::create_directory(dir / c.name);
        }
        const names before = files_in(dir.path());
        const auto result = run_program(tileput_program(), {c.name, c.count}, dir.path());
        EXPECT_EQ(result.out, std::string(banner) + "Sorry, cannot open file : " + c.name);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(files_in(dir.path()), before);
    }
}

// The checks run in the order magic, PRG count, size, and the first failure gives the message. A
// PRG count of 33 also announces more data than the file has, yet it is reported as a PRG error;
// 32 is the highest count accepted.
TEST(tileput, header_failures_write_nothing) {
    // Takes the image by value, so `complete` stays intact and calls can be nested to change
    // several bytes.
    const auto with_byte = [](bytes image, std::size_t at, std::uint8_t value) {
        image[at] = value;
        return image;
    };
    // The cases derived from this differ from a valid image in the named bytes alone. With a CHR
    // count of 2 the header announces 2 x 16384 + 2 x 8192 = 49152 bytes, more than the 40976
    // present.
    const bytes complete = complete_rom(2, 1);
    const std::string not_nes = "This is not a valid .NES file";
    const std::string bad_prg = "This ROM might be damaged, PRG is zero or to big!";
    const std::string bad_size = "The header of this ROM has been damaged or edited!";
    const struct {
        const char* name;
        bytes image;
        std::string reason;
    } cases[] = {
        {"empty file", {}, not_nes},
        {"three bytes", {'N', 'E', 'S'}, not_nes},
        {"zero for 0x1A", with_byte(complete, 3, 0), not_nes},
        {"lower case", with_byte(with_byte(with_byte(complete, 0, 'n'), 1, 'e'), 2, 's'), not_nes},
        {"magic alone", {'N', 'E', 'S', 0x1A}, bad_prg},
        {"PRG count 0", with_byte(complete, 4, 0), bad_prg},
        {"PRG count 33", with_byte(complete, 4, 33), bad_prg},
        {"PRG count 255", with_byte(complete, 4, 255), bad_prg},
        // The size check leaves the 16 header bytes out of its sum.
        {"one byte below the announced data", make_rom(2, 1, 2 * prg_unit + chr_unit - 17),
         bad_size},
        {"CHR count beyond the file", with_byte(complete, 5, 2), bad_size},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const scratch_directory dir;
        write_file(dir / "GAME.NES", c.image);
        // Good pictures are in place, so the header is the one thing that can stop the run.
        grab_pictures(dir.path(), complete_rom(2, 1, 2));
        const auto result = run_program(tileput_program(), {"GAME.NES", "1"}, dir.path());
        EXPECT_EQ(result.out,
                  tileput_through_reading(c.image.size()) + "Validating...Failed!\n" + c.reason);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 4);
        EXPECT_TRUE(holds(dir / "GAME.NES", c.image));
        EXPECT_EQ(files_in(dir.path()), with_pictures({"GAME.NES"}, 5));
    }
}

// The lower edge of the size check: 40960 bytes in all, equal to the announced data. Without the
// header 40944 are left, which is four pages of 8192 and a rest that is 16 bytes short of a fifth.
TEST(tileput, image_of_exactly_the_announced_data_passes) {
    const scratch_directory dir;
    // 2 x 16384 + 8192 bytes in all, header included: four whole pages behind it.
    const bytes image = make_rom(2, 1, 2 * prg_unit + chr_unit - rom_header_size);
    const bytes donor = complete_rom(2, 1, 2);
    write_file(dir / "GAME.NES", image);
    grab_pictures(dir.path(), donor);
    const auto result = run_program(tileput_program(), {"GAME.NES", "4"}, dir.path());
    EXPECT_EQ(result.out, tileput_success(image, 4, "GAME.NES"));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(holds(dir / "GAME.NES", with_pages(image, donor, 1, 4)));
    // Runs on the image that was just packed, which still has its size and header. It shows that
    // the limit comes from the whole pages present and not from the five that the header
    // announces.
    const auto too_many = run_program(tileput_program(), {"GAME.NES", "5"}, dir.path());
    EXPECT_EQ(too_many.out, tileput_through_reading(image.size()) +
                                "Validating...Failed!\nOnly 4 PCX file(s) will fit in this ROM.");
    EXPECT_EQ(too_many.status, 5);
}

// The 100 bytes behind page 5 belong to no page. The donor has such a tail as well, and with_pages
// leaves the image's own tail in the expected result, so a copy that runs too far is caught.
TEST(tileput, part_page_at_the_end_is_never_changed) {
    const scratch_directory dir;
    const bytes image = make_rom(2, 1, 5 * page_size + 100);
    const bytes donor = make_rom(2, 1, 5 * page_size + 100, 2);
    write_file(dir / "GAME.NES", image);
    grab_pictures(dir.path(), donor);
    const auto result = run_program(tileput_program(), {"GAME.NES", "5"}, dir.path());
    EXPECT_EQ(result.out, tileput_success(image, 5, "GAME.NES"));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(holds(dir / "GAME.NES", with_pages(image, donor, 1, 5)));
    // The tail must not be rounded up to a sixth page.
    const auto beyond = run_program(tileput_program(), {"GAME.NES", "6"}, dir.path());
    EXPECT_EQ(beyond.out, tileput_through_reading(image.size()) +
                              "Validating...Failed!\nOnly 5 PCX file(s) will fit in this ROM.");
    EXPECT_EQ(beyond.status, 5);
}

// 130 does not fit in a signed 8-bit number, where it would become -126, so a counter of that
// width would go wrong here.
TEST(tileput, counts_above_127_reach_every_picture) {
    const scratch_directory dir;
    // 2 x 32 PRG pages and 66 CHR pages: 130 in all.
    const bytes image = complete_rom(32, 66);
    const bytes donor = complete_rom(32, 66, 2);
    write_file(dir / "GAME.NES", image);
    grab_pictures(dir.path(), donor);
    const auto result = run_program(tileput_program(), {"GAME.NES", "130"}, dir.path());
    EXPECT_EQ(result.out, tileput_success(image, 130, "GAME.NES"));
    // Checked apart from the helper's text: the last picture is number 130, and writing starts
    // straight after it.
    EXPECT_NE(result.out.find("Loading 130.PCX...Ok\nNow writing"), std::string::npos);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(holds(dir / "GAME.NES", donor));
    EXPECT_TRUE(holds(dir / "BACKUP.NES", image));
    EXPECT_EQ(files_in(dir.path()), with_pictures({"GAME.NES", "BACKUP.NES"}, 130));
}

// A report that does not reach its reader, after the first line or from the start, ends
// the run with status 3 and no further word, once the image is rewritten; or, when the run
// fails on its own, with status 3 too (a refused picture's 10 here), having done what it
// does then.
TEST(tileput, a_lost_report_gives_status_3_after_the_rewrite) {
    // Every page a header can announce: far more report than the pipe holds.
    const bytes image = complete_rom(32, 255);
    const bytes donor = complete_rom(32, 255, 2);
    const int pages = static_cast<int>(image.size() / page_size);
    const scratch_directory pictures;
    grab_pictures(pictures.path(), donor);
    for (const lost_report_way& way : lost_report_ways()) {
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(std::string(way.name) + (refused ? ", a picture refused" : ""));
            const scratch_directory dir;
            write_file(dir / "GAME.NES", image);
            for (const auto& entry : fs::directory_iterator(pictures.path())) {
                fs::copy_file(entry.path(), dir / entry.path().filename());
            }
            if (refused) {
                write_file(dir / (std::to_string(pages) + ".PCX"), bytes(10, 0));
            }
            const auto result = run_program(tileput_program(), {"GAME.NES", std::to_string(pages)},
                                            dir.path(), way.options);
            EXPECT_EQ(result.status, status_file_error);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.out, way.options.lines_read ? std::string(banner) : "");
            EXPECT_TRUE(holds(dir / "GAME.NES", refused ? image : donor));
            EXPECT_TRUE(holds(dir / "BACKUP.NES", image));
            EXPECT_EQ(files_in(dir.path()), with_pictures({"GAME.NES", "BACKUP.NES"}, pages));
        }
    }
}

// The name has 104 characters and the count argument 91, with its digit at the very end. Cutting
// the name would miss the file or misprint it, and cutting the count would lose the 3.
TEST(tileput, long_names_are_kept_whole) {
    const scratch_directory dir;
    const std::string name = std::string(100, 'R') + ".NES";
    const bytes image = complete_rom(2, 1);
    const bytes donor = complete_rom(2, 1, 2);
    write_file(dir / name, image);
    grab_pictures(dir.path(), donor);
    const auto result =
        run_program(tileput_program(), {name, std::string(90, ' ') + "3"}, dir.path());
    EXPECT_EQ(result.out, tileput_success(image, 3, name));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(holds(dir / name, with_pages(image, donor, 1, 3)));
    EXPECT_EQ(files_in(dir.path()), with_pictures({name, "BACKUP.NES"}, 5));
}

// The image is 3 GiB while the program may use 1 GiB of address space, so the request for the
// buffer fails however much memory the machine has.
TEST(tileput, buffer_that_cannot_be_allocated_ends_the_run) {
    if (built_with_address_sanitizer()) {
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
    }
    // An empty variable counts as unset.
    if (const char* runner = std::getenv("TILES_RUNNER"); runner != nullptr && *runner != '\0') {
        GTEST_SKIP() << "the limit would fall on the runner " << runner << " as well";
    }
    const scratch_directory dir;
    constexpr std::uint64_t three_gib = 3ULL << 30;
    write_file(dir / "HUGE.NES", complete_rom(2, 1));
    // Extends the file with a hole, which reads as zeros. The size is what matters, since the run
    // ends before the contents are looked at.
    fs::resize_file(dir / "HUGE.NES", three_gib);  // sparse: takes no disk space
    run_options options;
    // Passed with this one run, so the test process keeps its own address space.
    options.address_space_limit = 1ULL << 30;
    const auto result = run_program(tileput_program(), {"HUGE.NES", "1"}, dir.path(), options);
    EXPECT_EQ(result.out,
              std::string(banner) + "Allocating 3221225472 bytes of memory...Failed!\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 2);
    // Only the size is compared, because comparing the contents would mean reading 3 GiB.
    EXPECT_EQ(fs::file_size(dir / "HUGE.NES"), three_gib);
    EXPECT_EQ(files_in(dir.path()), names({"HUGE.NES"}));
}

// --- What the picture reader makes of pictures a user can meet -------------------------

// A two-page image, and picture 1 as tilegrab writes it from another image.
struct two_pages : testing::Test {
    const scratch_directory dir;
    // One PRG unit and no CHR: two pages, 16400 bytes with the header.
    const bytes original = complete_rom(1, 0);
    const bytes donor = complete_rom(1, 0, 2);
    // Built from `donor`, so it must stay declared after it; members are initialised in the order
    // of their declaration.
    const bytes picture_1 = grabbed_picture(donor, 1);
    const bytes picture_2 = grabbed_picture(donor, 2);

    // Writes the image alone. The tests add the pictures themselves, since those are what they
    // vary.
    void SetUp() override { write_file(dir / "GAME.NES", original); }
};

// The bytes of a page whose tile-sheet rows alternate between two pixel values.
bytes page_of_rows(unsigned even_rows, unsigned odd_rows) {
    // Holds the tile data directly, so expected pages do not depend on the picture reader or the
    // packer under test.
    bytes page(page_size);
    for (std::size_t tile = 0; tile < page.size() / tile_bytes; ++tile) {
        for (std::size_t row = 0; row < plane_distance; ++row) {
            // A tile has 8 rows, an even number, so odd and even rows inside a tile are also odd
            // and even rows of the sheet.
            const unsigned value = row % 2 == 0 ? even_rows : odd_rows;
            // Each row has its low bits in one byte and its high bits in the byte 8 further on.
            // All eight pixels of a row are alike, so each byte is full or empty: value 2 gives
            // 0x00 here and 0xFF in the second plane, value 3 gives 0xFF in both.
            page[tile * tile_bytes + row] = (value & 1U) != 0 ? 0xFF : 0x00;
            page[tile * tile_bytes + plane_distance + row] = (value & 2U) != 0 ? 0xFF : 0x00;
        }
    }
    return page;
}

// Surplus data gets other values than the real pixels, so keeping it would change the page. The
// two extra bytes of a 322-byte line are 1 among 3s, and the empty run carries a 2. The moved
// origin still spans 329 - 10 + 1 = 320 by 204 - 5 + 1 = 200 pixels.
TEST_F(two_pages, reader_loads_pictures_a_paint_program_may_write) {
    const bytes full_row = run_of(width, 3);
    bytes other_palette = picture_1;
    // Only the colours at the very end change. The same page is expected, because pixel numbers
    // are packed and not the colours they stand for.
    std::fill(other_palette.end() - static_cast<std::ptrdiff_t>(palette_bytes), other_palette.end(),
              std::uint8_t{0x55});
    const struct {
        const char* name;
        bytes picture;
        bytes page;
    } cases[] = {
        {"322 bytes per line, the excess dropped",
         picture_with_rows(picture_1, 322,
                           [&](std::size_t) { return joined(full_row, run_of(2, 1)); }),
         page_of_rows(3, 3)},
        {"runs past the row end, cut there",
         picture_with_rows(
             picture_1, 320,
             [&](std::size_t y) { return y % 2 == 0 ? run_of(width + 10, 3) : run_of(width, 1); }),
         page_of_rows(3, 1)},
        {"a run of none stores nothing",
         picture_with_rows(picture_1, 320,
                           [&](std::size_t) {
                               return joined({run_flag, 2}, full_row);
                           }),
         page_of_rows(3, 3)},
        {"no trailing palette", cut(picture_1, picture_1.size() - pcx_trailer_bytes),
         page_bytes(donor, 1)},
        {"another palette", other_palette, page_bytes(donor, 1)},
        {"encoding byte 0", with_byte(picture_1, encoding_at, 0), page_bytes(donor, 1)},
        {"origin at 10, 5",
         with_word(
             with_word(with_word(with_word(picture_1, xmin_at, 10), ymin_at, 5), xmax_at, 329),
             ymax_at, 204),
         page_bytes(donor, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before has packed page 1, and several cases expect the same page, so an old
        // result could pass for a new one.
        write_file(dir / "GAME.NES", original);
        write_file(dir / "1.PCX", c.picture);
        const auto result = run_program(tileput_program(), {"GAME.NES", "1"}, dir.path());
        EXPECT_EQ(result.out, tileput_success(original, 1, "GAME.NES"));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(holds(dir / "GAME.NES", with_page(original, 1, c.page)));
    }
}

// Picture 1 is good and picture 2 is not, so page 1 is already packed in memory when the run
// fails; GAME.NES must still be the old image. The header fields are judged in the order depth,
// size, planes, bytes per line, and a file that ends before a field gets that field's message.
TEST_F(two_pages, refused_pictures_end_the_run_with_the_image_unchanged) {
    const bytes& good = picture_2;
    // The wording comes from the model's own table, so these cases fix which reason is given
    // rather than its text.
    const std::string depth(reason(outcome::bad_depth));
    const std::string size(reason(outcome::bad_dimensions));
    const std::string planes(reason(outcome::bad_planes));
    const std::string short_lines(reason(outcome::short_lines));
    const std::string too_early(reason(outcome::truncated));
    // Where the image data ends and the palette begins. Cutting one byte before it leaves a count
    // without its value, and also takes away the palette, whose bytes could otherwise be read as
    // pixels.
    const std::size_t data_end = good.size() - pcx_trailer_bytes;
    const struct {
        const char* name;
        bytes picture;
        std::string reason;
    } cases[] = {
        {"4 bits per pixel", with_byte(good, bits_per_pixel_at, 4), depth},
        {"empty file", {}, depth},
        {"3 bytes", cut(good, 3), depth},
        {"319 wide", with_word(good, xmax_at, 318), size},
        {"201 high", with_word(good, ymax_at, 200), size},
        {"Xmin above Xmax", with_word(good, xmin_at, 320), size},
        {"ends inside the size", cut(good, 11), size},
        {"three planes", with_byte(good, planes_at, 3), planes},
        {"ends before the planes", cut(good, 65), planes},
        {"319 bytes per line", with_word(good, bytes_per_line_at, 319), short_lines},
        {"0 bytes per line", with_word(good, bytes_per_line_at, 0), short_lines},
        {"ends inside bytes per line", cut(good, 67), short_lines},
        {"ends after bytes per line", cut(good, 68), too_early},
        {"ends inside the header's rest", cut(good, 100), too_early},
        {"a bare header", cut(good, pcx_header_bytes), too_early},
        {"cut in its image data", cut(good, pcx_header_bytes + 500), too_early},
        {"cut before a run's value", cut(good, data_end - 1), too_early},
    };
    // Written once, since no case changes it. The image needs no renewal either, because each run
    // must leave it as it was.
    write_file(dir / "1.PCX", picture_1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "BACKUP.NES");
        write_file(dir / "2.PCX", c.picture);
        const auto result = run_program(tileput_program(), {"GAME.NES", "2"}, dir.path());
        EXPECT_EQ(result.out, tileput_through_dumping(original, 2) + tileput_loading_lines(1) +
                                  "Loading 2.PCX...Failed!\n" + c.reason);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 10);
        EXPECT_TRUE(holds(dir / "GAME.NES", original));
        EXPECT_TRUE(holds(dir / "BACKUP.NES", original));
        EXPECT_EQ(files_in(dir.path()), with_pictures({"GAME.NES", "BACKUP.NES"}, 2));
    }
}

// A file larger than 64 MiB is not read whole: of it only the first 26,214,128 bytes, all
// that 200 lines of 65,535 pixels, each a code and a value, can take. A picture whose
// codes end within them loads; one whose codes go on beyond them, which only runs of no
// pixels make, is refused, where the rest of the file would have completed it.
TEST_F(two_pages, pictures_in_files_too_large_to_read_whole) {
    constexpr std::uintmax_t too_large_file = std::uintmax_t{65} * 1024 * 1024;
    constexpr std::size_t read_start = pcx_header_bytes + std::size_t{200} * 65535 * 2;
    write_file(dir / "1.PCX", picture_1);
    fs::resize_file(dir / "1.PCX", too_large_file);
    bytes runs_of_none = cut(picture_1, pcx_header_bytes);
    runs_of_none.resize(read_start);
    for (std::size_t at = pcx_header_bytes; at < read_start; at += 2) {
        runs_of_none[at] = run_flag;
    }
    write_file(dir / "2.PCX", runs_of_none);
    fs::resize_file(dir / "2.PCX", too_large_file);
    const auto result = run_program(tileput_program(), {"GAME.NES", "2"}, dir.path());
    EXPECT_EQ(result.out, tileput_through_dumping(original, 2) + tileput_loading_lines(1) +
                              "Loading 2.PCX...Failed!\n"
                              "PCX file is too large, its image goes on past 26214128 bytes!");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 10);
    EXPECT_TRUE(holds(dir / "GAME.NES", original));
}

// --- A disk that fills up, and a run cut short -----------------------------------------

TEST(tileput, full_disk_leaves_the_image_and_the_old_backup_as_they_were) {
    const bytes image = complete_rom(1, 0);
    const bytes old_backup(100, 0xAA);
    const struct {
        const char* name;
        bool old_backup_there;
        std::uint64_t spare;
        std::string ending;
    } cases[] = {
        {"no room for the backup", false, disk_block * 2,
         "Failed!\nCouldn't write file: BACKUP.NES: No space left on device"},
        {"no room for the new backup", true, disk_block * 2,
         "Failed!\nCouldn't write file: BACKUP.NES: No space left on device"},
        {"room for the backup, not for the new image", false,
         blocks_for(image.size()) + disk_block * 2,
         "CODE: 16384 bytes, CHR: 0 bytes PCX: 1 file(s)\n"
         "Dumping 1 PCX file(s) to ROM\n"
         "Loading 1.PCX...Ok\n"
         "Now writing GAME.NES...Failed!\nCouldn't write file: GAME.NES: No space left on "
         "device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const scratch_directory dir;
        const small_disk disk(dir / "disk");
        if (!disk.why_not().empty()) {
            GTEST_SKIP() << disk.why_not();
        }
        const fs::path here = dir / "disk";
        write_file(here / "GAME.NES", image);
        write_file(here / "1.PCX", grabbed_picture(complete_rom(1, 0, 2), 1));
        if (c.old_backup_there) {
            write_file(here / "BACKUP.NES", old_backup);
        }
        disk.leave_free(c.spare);
        const auto result = run_program(tileput_program(), {"GAME.NES", "1"}, here);
        EXPECT_EQ(result.out, tileput_through_backup(image) + c.ending);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, status_file_error);
        EXPECT_TRUE(holds(here / "GAME.NES", image));
        const bool backup_written = c.spare > disk_block * 2;
        if (backup_written) {
            EXPECT_TRUE(holds(here / "BACKUP.NES", image));
        } else if (c.old_backup_there) {
            EXPECT_TRUE(holds(here / "BACKUP.NES", old_backup));
        }
        names expected{"GAME.NES", "1.PCX"};
        if (backup_written || c.old_backup_there) {
            expected.insert("BACKUP.NES");
        }
        EXPECT_EQ(files_in(here), expected);
    }
}

// Kills the program at 40 moments spread over its run. The image must be entirely old or entirely
// new each time, which holds if the new one is finished in a temporary file before it takes the
// name.
TEST(tileput, killed_rewrite_leaves_the_old_or_the_new_image) {
    if (under_emulator()) {
        GTEST_SKIP() << "SIGKILL reaches the emulator, not the program it runs";
    }
    const scratch_directory dir;
    // 2 x 32 PRG pages and 236 CHR pages: 300 in all, 2.4 MB to rewrite.
    const bytes original = complete_rom(32, 236);
    const bytes donor = complete_rom(32, 236, 2);
    grab_pictures(dir.path(), donor);
    write_file(dir / "GAME.NES", original);
    const std::vector<std::string> arguments{"GAME.NES", "300"};

    // One uncut run comes first. It gives the length from which the delays are derived, and proves
    // that a full run does end with the donor's image.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run_program(tileput_program(), arguments, dir.path()).status, 0);
    const auto whole_run = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(holds(dir / "GAME.NES", donor));

    constexpr int attempts = 40;
    int old_images = 0;
    int new_images = 0;
    int temporaries_left = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // A few over the whole run, most over its second half where the image is written,
        // the last a little past the end of an uncut run.
        constexpr int early = 8;
        // The first 8 delays step through sixteenths of the run, from 0 to 7/16. The rest start at
        // 1/2 and reach 1/2 + 31 x 6 / 320, about 1.08 of it. For a run of 16000 us, attempt 7
        // waits 7000, attempt 8 waits 8000 and attempt 39 waits 17300. Multiplying before dividing
        // keeps the whole-number steps from collapsing.
        const auto delay = attempt < early ? whole_run * attempt / (2 * early)
                                           : whole_run / 2 + whole_run * (attempt - early) * 6 /
                                                                 ((attempts - early) * 10);
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
        // An earlier attempt may have finished, and its new image would then count for this one.
        write_file(dir / "GAME.NES", original);
        fs::remove(dir / "BACKUP.NES");
        const auto result =
            run_program_killed_after(tileput_program(), arguments, dir.path(), delay);
        const bytes now = read_file(dir / "GAME.NES");
        // Where the kill lands depends on timing, so both images are accepted, but a mixture or a
        // shortened file is not.
        EXPECT_TRUE(now == original || now == donor) << "GAME.NES is neither old nor new";
        old_images += now == original ? 1 : 0;
        new_images += now == donor ? 1 : 0;
        // An early kill may come before the backup exists. Once the name is there, the file behind
        // it must be complete.
        if (fs::exists(dir / "BACKUP.NES")) {
            EXPECT_TRUE(holds(dir / "BACKUP.NES", original));
        }
        // A killed program cannot remove its temporary file; one that ended must have.
        for (const std::string& name : files_in(dir.path())) {
            // Temporary files are recognised by their leading dot. The loop walks over a list of
            // names taken beforehand, so removing files does not disturb it.
            if (name.starts_with(".")) {
                EXPECT_NE(result.status, 0) << name << " left by a finished run";
                // Cleared by hand, so that the next attempt is not blamed for this one's leftover.
                fs::remove(dir / name);
                ++temporaries_left;
            }
        }
    }
    // Printed and not checked, since the split depends on the speed of the machine. It lets a
    // reader see whether the kills fell on both sides of the replacement.
    std::cout << "[          ] " << attempts << " kills in a run of " << whole_run.count()
              << " us: " << old_images << " old, " << new_images << " new images, "
              << temporaries_left << " temporary files left behind\n";
}

}  // namespace
