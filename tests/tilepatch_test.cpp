// The built tilepatch as a user meets it: run in a fresh directory beside ROM images and
// patches, checked by the exact bytes it prints, its status and the files it leaves; the
// patches it writes applied again by the tests' own readers of both formats.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/bps_reader.hpp"
#include "model/ips_reader.hpp"
#include "model/rom_images.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;
using names = std::set<std::string>;

// The one table of statuses of the four programs.
constexpr int status_usage = 1;
constexpr int status_damaged = 7;
constexpr int status_wrong_original = 8;
constexpr int status_wrong_result = 9;
constexpr int status_differ = 11;
constexpr int status_cannot_make = 12;
constexpr int status_too_large = 13;

constexpr std::size_t page = 8192;
constexpr std::size_t tile = 16;
constexpr std::size_t end_marker_offset = 0x454F46;

const std::string banner =
    "TILEPATCH v1.0 - what a hack changed, tile by tile, and the patch that ships it\n";
const std::string usage =
    "Usage: TILEPATCH <original> <edited> [<patch>]\n"
    "       TILEPATCH --apply <patch> <original> <output>\n\n"
    "Tells what changed from <original> to <edited>, page by page and tile by\n"
    "tile; with <patch>, also writes the patch that makes <edited> from\n"
    "<original>: IPS or BPS by its extension, .ips or .bps.\n"
    "--apply = applies an IPS or BPS patch to <original> and writes <output>.\n";

bytes sample() {
    return read_file(TILEPATCH_SAMPLE_ROM);
}

// The sample with a line across tiles $020 to $022 of its CHR page, 5.PCX.
bytes sample_edited() {
    bytes image = sample();
    for (std::size_t at = 16 + 4 * page + 0x20 * tile; at < 16 + 4 * page + 0x23 * tile; at += 3) {
        image[at] ^= 0x18;
    }
    return image;
}

std::string hex32(std::uint32_t value) {
    std::array<char, 9> text{};
    std::snprintf(text.data(), text.size(), "%08X", value);
    return text.data();
}

// What tilepatch prints as it reads a file whole, and checks its header.
std::string reading(const std::string& role, const std::string& name, std::size_t size,
                    bool validated = true) {
    return role + ": " + name + "\nAllocating " + std::to_string(size) +
           " bytes of memory...Ok\nDumping file to memory...Ok\n" +
           (validated ? "Validating...Ok\n" : "");
}

std::string sums_line(const std::string& name, const bytes& image) {
    const bytes data(image.begin() + std::min<std::ptrdiff_t>(16, std::ssize(image)), image.end());
    return name + ": " + std::to_string(image.size()) + " bytes, CRC-32 " +
           hex32(model::crc32_model(image)) + "; behind its header " + std::to_string(data.size()) +
           " bytes, CRC-32 " + hex32(model::crc32_model(data)) + "\n";
}

const std::string sample_map =
    "Pictures 1.PCX to 4.PCX: program data (PRG)\nPicture 5.PCX: character data (CHR)\n";

std::string unchanged_prg_pages(int last) {
    std::string lines;
    for (int n = 1; n <= last; ++n) {
        lines += std::to_string(n) + ".PCX (PRG): no tile changed\n";
    }
    return lines;
}

// The report on the sample and its edited copy, as both forms print it.
std::string sample_report(const std::string& original, const std::string& edited) {
    return sums_line(original, sample()) + sums_line(edited, sample_edited()) +
           "Header: the same 16 bytes\n" + sample_map + unchanged_prg_pages(4) +
           "5.PCX (CHR): 3 tiles changed: $020-$022\n"
           "Summary: 1 of 5 page(s) changed (3 tiles), header the same: the images differ\n";
}

std::string comparing(const std::string& original, const bytes& original_bytes,
                      const std::string& edited, const bytes& edited_bytes) {
    return banner + reading("Original", original, original_bytes.size()) +
           reading("Edited", edited, edited_bytes.size());
}

struct run_result {
    program_result run;
    names files;
};

// Runs tilepatch in `directory`; every file that was there before must be there after,
// byte for byte.
run_result run_tilepatch(const scratch_directory& directory,
                         const std::vector<std::string>& arguments) {
    std::vector<std::pair<std::string, bytes>> before;
    for (const std::string& name : files_in(directory.path())) {
        if (fs::is_regular_file(directory / name)) {
            before.emplace_back(name, read_file(directory / name));
        }
    }
    run_result result{run_program(tilepatch_program(), arguments, directory.path()),
                      files_in(directory.path())};
    EXPECT_EQ(result.run.err, "");
    for (const auto& [name, contents] : before) {
        // Only a file the run was asked to write may change.
        if (std::find(arguments.begin() + 1, arguments.end(), name) == arguments.end() ||
            name == arguments[arguments.size() > 3 && arguments[0] == "--apply" ? 1 : 0]) {
            EXPECT_TRUE(holds(directory / name, contents)) << name;
        }
    }
    return result;
}

class tilepatch_run : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(directory / "GAME.ORIG.NES", sample());
        write_file(directory / "GAME.NES", sample_edited());
    }
    scratch_directory directory;
};

// --- Comparing -------------------------------------------------------------------------------

TEST_F(tilepatch_run, compares_and_writes_nothing) {
    const run_result differ = run_tilepatch(directory, {"GAME.ORIG.NES", "GAME.NES"});
    EXPECT_EQ(differ.run.out, comparing("GAME.ORIG.NES", sample(), "GAME.NES", sample_edited()) +
                                  sample_report("GAME.ORIG.NES", "GAME.NES"));
    EXPECT_EQ(differ.run.status, status_differ);
    EXPECT_EQ(differ.files, (names{"GAME.NES", "GAME.ORIG.NES"}));

    write_file(directory / "COPY.NES", sample());
    const run_result same = run_tilepatch(directory, {"GAME.ORIG.NES", "COPY.NES"});
    EXPECT_EQ(same.run.out, comparing("GAME.ORIG.NES", sample(), "COPY.NES", sample()) +
                                sums_line("GAME.ORIG.NES", sample()) +
                                sums_line("COPY.NES", sample()) + "Header: the same 16 bytes\n" +
                                sample_map + unchanged_prg_pages(4) +
                                "5.PCX (CHR): no tile changed\n"
                                "Summary: 0 of 5 page(s) changed (0 tiles), header the same: the "
                                "images are the same\n");
    EXPECT_EQ(same.run.status, 0);
}

// The line on an edited image shorter than the sample's header announces (40960 bytes).
std::string refused(std::size_t size) {
    return "tileput and tilecheck refuse EDITED.NES: its header announces 40960 bytes of PRG and "
           "CHR data, more than the file's " +
           std::to_string(size) + " bytes\n";
}

TEST_F(tilepatch_run, names_the_header_bytes_and_the_pages_that_came_or_went) {
    bytes header = sample();
    header[4] = 3;
    header[6] = 0x01;
    header[9] = 0x10;
    bytes grown = sample();
    grown.resize(grown.size() + page + 100, 0x5A);
    bytes grown_more = sample();
    grown_more.back() ^= 1;
    grown_more.resize(grown_more.size() + 4 * page, 0x11);
    bytes shrunk = sample();
    shrunk.resize(16 + 3 * page + 10);
    bytes cut_short = sample();
    cut_short.resize(16 + page / 2);
    bytes header_only = sample();
    header_only.resize(16);
    bytes chr_count = sample();
    chr_count[5] = 64;
    const struct {
        const char* name;
        bytes edited;
        std::string report;
    } cases[] = {
        {"header", header,
         "Header: 3 bytes differ: PRG count 2 -> 3, flags 6 $00 -> $01, byte 9 $00 -> $10\n"
         "tileput and tilecheck refuse EDITED.NES: its header announces 57344 bytes of PRG and "
         "CHR data, more than the file's 40976 bytes\n" +
             sample_map +
             "By the header of EDITED.NES:\nPictures 1.PCX to 5.PCX: program data (PRG)\n" +
             unchanged_prg_pages(4) +
             "5.PCX (CHR): no tile changed\n"
             "Summary: 0 of 5 page(s) changed (0 tiles), 3 header bytes changed: the images "
             "differ\n"},
        {"grown", grown,
         "Header: the same 16 bytes\n" + sample_map + "By the header of EDITED.NES:\n" +
             sample_map +
             "Picture 6.PCX: data beyond what the header announces\n"
             "Part-page: the last 100 bytes, after page 6, are in no picture; tileput leaves "
             "them as they are\n" +
             unchanged_prg_pages(4) +
             "5.PCX (CHR): no tile changed\n"
             "6.PCX (beyond): a new page, only in EDITED.NES\n"
             "Part-page: 0 bytes after page 5 in GAME.ORIG.NES, 100 bytes after page 6 in "
             "EDITED.NES\n"
             "Summary: 0 of 5 page(s) changed (0 tiles), 1 page(s) only in EDITED.NES, header "
             "the same, part-page changed: the images differ\n"},
        {"grown by many pages", grown_more,
         "Header: the same 16 bytes\n" + sample_map + "By the header of EDITED.NES:\n" +
             sample_map + "Pictures 6.PCX to 9.PCX: data beyond what the header announces\n" +
             unchanged_prg_pages(4) +
             "5.PCX (CHR): 1 tile changed: $1FF\n"
             "6.PCX to 9.PCX (beyond): 4 new pages, only in EDITED.NES\n"
             "Summary: 1 of 5 page(s) changed (1 tile), 4 page(s) only in EDITED.NES, header "
             "the same: the images differ\n"},
        {"shrunk", shrunk,
         "Header: the same 16 bytes\n" + refused(shrunk.size()) + sample_map +
             "By the header of EDITED.NES:\nPictures 1.PCX to 3.PCX: program data (PRG)\n"
             "Part-page: the last 10 bytes, after page 3, are in no picture; tileput leaves "
             "them as they are\n" +
             unchanged_prg_pages(3) +
             "4.PCX (PRG): gone, only in GAME.ORIG.NES\n"
             "5.PCX (CHR): gone, only in GAME.ORIG.NES\n"
             "Part-page: 0 bytes after page 5 in GAME.ORIG.NES, 10 bytes after page 3 in "
             "EDITED.NES\n"
             "Summary: 0 of 3 page(s) changed (0 tiles), 2 page(s) only in GAME.ORIG.NES, header "
             "the same, part-page changed: the images differ\n"},
        {"cut short inside its first page", cut_short,
         "Header: the same 16 bytes\n" + refused(cut_short.size()) + sample_map +
             "By the header of EDITED.NES:\n"
             "Part-page: the last 4096 bytes, after page 0, are in no picture; tileput leaves "
             "them as they are\n"
             "1.PCX to 4.PCX (PRG): 4 pages gone, only in GAME.ORIG.NES\n"
             "5.PCX (CHR): gone, only in GAME.ORIG.NES\n"
             "Part-page: 0 bytes after page 5 in GAME.ORIG.NES, 4096 bytes after the header in "
             "EDITED.NES\n"
             "Summary: 0 of 0 page(s) changed (0 tiles), 5 page(s) only in GAME.ORIG.NES, header "
             "the same, part-page changed: the images differ\n"},
        {"cut short to its header", header_only,
         "Header: the same 16 bytes\n" + refused(16) + sample_map +
             "EDITED.NES: no picture, nothing behind its header\n"
             "1.PCX to 4.PCX (PRG): 4 pages gone, only in GAME.ORIG.NES\n"
             "5.PCX (CHR): gone, only in GAME.ORIG.NES\n"
             "Summary: 0 of 0 page(s) changed (0 tiles), 5 page(s) only in GAME.ORIG.NES, header "
             "the same: the images differ\n"},
        {"a CHR count that tileput refuses", chr_count,
         "Header: 1 byte differs: CHR count 1 -> 64\n"
         "tileput and tilecheck refuse EDITED.NES: its header announces 557056 bytes of PRG and "
         "CHR data, more than the file's 40976 bytes\n" +
             sample_map + unchanged_prg_pages(4) +
             "5.PCX (CHR): no tile changed\n"
             "Summary: 0 of 5 page(s) changed (0 tiles), 1 header byte changed: the images "
             "differ\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(directory / "EDITED.NES", c.edited);
        const run_result result = run_tilepatch(directory, {"GAME.ORIG.NES", "EDITED.NES"});
        EXPECT_EQ(result.run.out, comparing("GAME.ORIG.NES", sample(), "EDITED.NES", c.edited) +
                                      sums_line("GAME.ORIG.NES", sample()) +
                                      sums_line("EDITED.NES", c.edited) + c.report);
        EXPECT_EQ(result.run.status, status_differ);
    }
}

// --- Writing a patch -------------------------------------------------------------------------

TEST_F(tilepatch_run, writes_the_patch_that_gives_the_edit_and_checks_it_on_a_fresh_copy) {
    for (const char* patch_name : {"GAME.IPS", "GAME.bps", "HACK.Ips"}) {
        SCOPED_TRACE(patch_name);
        const bool ips = patch_name[5] == 'I' || patch_name[5] == 'i';
        const run_result made = run_tilepatch(directory, {"GAME.ORIG.NES", "GAME.NES", patch_name});
        ASSERT_EQ(made.run.status, 0) << made.run.out;
        const bytes patch = read_file(directory / patch_name);
        EXPECT_EQ(made.run.out,
                  comparing("GAME.ORIG.NES", sample(), "GAME.NES", sample_edited()) +
                      sample_report("GAME.ORIG.NES", "GAME.NES") + "Making the " +
                      (ips ? "IPS" : "BPS") +
                      " patch...Ok, applied to GAME.ORIG.NES in memory it gives GAME.NES byte "
                      "for byte\nWriting " +
                      patch_name + "...Ok\n" + patch_name + ": " + std::to_string(patch.size()) +
                      " bytes, CRC-32 " +
                      (ips ? hex32(model::crc32_model(patch)) + "\n"
                           : hex32(model::crc32_model(patch, patch.size() - 4)) +
                                 " (of all but its last 4 bytes, which hold it)\n"));
        EXPECT_TRUE(made.files.contains(patch_name));
        // No temporary file is left beside it.
        EXPECT_TRUE(std::none_of(made.files.begin(), made.files.end(),
                                 [](const std::string& name) { return name.starts_with("."); }));
        const bytes model_output =
            ips ? model::read_ips(patch, sample()).output : model::read_bps(patch, sample()).output;
        EXPECT_TRUE(model_output == sample_edited());

        write_file(directory / "FRESH.NES", sample());
        const run_result applied =
            run_tilepatch(directory, {"--apply", patch_name, "FRESH.NES", "NEW.NES"});
        EXPECT_TRUE(holds(directory / "NEW.NES", sample_edited()));
        const std::string checks =
            ips ? "Ok, 1 byte record(s) and 0 run record(s)\n"
                  "IPS carries no checksum: it cannot tell whether FRESH.NES is the image it "
                  "was made for\n"
                : "Ok, " +
                      std::to_string(model::read_bps(patch, sample()).actions[0] +
                                     model::read_bps(patch, sample()).actions[1] +
                                     model::read_bps(patch, sample()).actions[2] +
                                     model::read_bps(patch, sample()).actions[3]) +
                      " action(s)\nFRESH.NES is the image it was made for: 40976 bytes, CRC-32 " +
                      hex32(model::crc32_model(sample())) +
                      "\nIt gives the image it was made to give: 40976 bytes, CRC-32 " +
                      hex32(model::crc32_model(sample_edited())) + "\n";
        EXPECT_EQ(applied.run.out, banner + reading("Patch", patch_name, patch.size(), false) +
                                       reading("Original", "FRESH.NES", sample().size(), false) +
                                       "Applying " + patch_name +
                                       (ips ? " (IPS)..." : " (BPS)...") + checks +
                                       "Validating FRESH.NES...Ok\nValidating the result...Ok\n"
                                       "Writing NEW.NES...Ok\n" +
                                       sample_report("FRESH.NES", "NEW.NES"));
        EXPECT_EQ(applied.run.status, 0);
    }
}

TEST_F(tilepatch_run, refuses_what_ips_cannot_say_and_writes_nothing) {
    const bytes original = model::make_rom(2, 1, 0x1000000, 3);
    bytes edited = original;
    edited.back() ^= 1;
    write_file(directory / "BIG.NES", original);
    write_file(directory / "BIG.EDIT.NES", edited);
    const run_result result = run_tilepatch(directory, {"BIG.NES", "BIG.EDIT.NES", "BIG.IPS"});
    EXPECT_TRUE(result.run.out.ends_with(
        "Making the IPS patch...Failed!\nIPS cannot say this edit: it changes bytes at or past 16 "
        "MiB, beyond the reach of its 24-bit offsets; make a .bps patch instead\n"))
        << result.run.out;
    EXPECT_EQ(result.run.status, status_cannot_make);
    EXPECT_FALSE(result.files.contains("BIG.IPS"));
    const run_result bps = run_tilepatch(directory, {"BIG.NES", "BIG.EDIT.NES", "BIG.BPS"});
    EXPECT_EQ(bps.run.status, 0);
    EXPECT_TRUE(model::read_bps(read_file(directory / "BIG.BPS"), original).output == edited);
}

TEST_F(tilepatch_run, says_why_a_patch_cannot_be_written) {
    const run_result result =
        run_tilepatch(directory, {"GAME.ORIG.NES", "GAME.NES", "missing/GAME.BPS"});
    EXPECT_TRUE(result.run.out.ends_with(
        "Writing missing/GAME.BPS...Failed!\nCouldn't write file: missing/GAME.BPS: No such file "
        "or directory\n"))
        << result.run.out;
    EXPECT_EQ(result.run.status, 3);
    EXPECT_EQ(result.files, (names{"GAME.NES", "GAME.ORIG.NES"}));
}

// The report is what a run is for: one that does not reach its reader, after the first
// line or from the start, fails the run with status 3, whatever the run found (the images
// differ: 5), once the patch or the output is written whole.
TEST(tilepatch_report, a_lost_report_gives_status_3_after_the_file_is_written) {
    // Every page a header can announce, a tile changed in each: far more report than the
    // pipe holds.
    const bytes original = model::complete_rom(32, 255);
    bytes edited = original;
    for (std::size_t at = 16; at < edited.size(); at += page + tile) {
        edited[at] ^= 0x81;
    }
    const scratch_directory made;
    write_file(made / "GAME.ORIG.NES", original);
    write_file(made / "GAME.NES", edited);
    ASSERT_EQ(run_tilepatch(made, {"GAME.ORIG.NES", "GAME.NES", "GAME.BPS"}).run.status, 0);
    const bytes patch = read_file(made / "GAME.BPS");
    ASSERT_TRUE(model::read_bps(patch, original).output == edited);
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<std::string> written;  // with what it holds
        const bytes* contents;
    } cases[] = {
        {"comparing", {"GAME.ORIG.NES", "GAME.NES"}, std::nullopt, nullptr},
        {"making a patch", {"GAME.ORIG.NES", "GAME.NES", "NEW.BPS"}, "NEW.BPS", &patch},
        {"applying it", {"--apply", "GAME.BPS", "GAME.ORIG.NES", "OUT.NES"}, "OUT.NES", &edited},
    };
    for (const lost_report_way& way : lost_report_ways()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            const scratch_directory directory;
            for (const char* name : {"GAME.ORIG.NES", "GAME.NES", "GAME.BPS"}) {
                fs::copy_file(made / name, directory / name);
            }
            const program_result result =
                run_program(tilepatch_program(), c.arguments, directory.path(), way.options);
            EXPECT_EQ(result.out, way.options.lines_read ? banner : "");
            EXPECT_EQ(result.err, "Couldn't write the report: " + std::string(way.reason) + "\n");
            EXPECT_EQ(result.status, 3);
            names files{"GAME.ORIG.NES", "GAME.NES", "GAME.BPS"};
            if (c.written) {
                EXPECT_TRUE(holds(directory / *c.written, *c.contents));
                files.insert(*c.written);
            }
            EXPECT_EQ(files_in(directory.path()), files);
        }
    }
}

// --- Usage -------------------------------------------------------------------------------------

TEST_F(tilepatch_run, shows_the_usage_and_writes_nothing) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {"no argument", {}, banner + usage},
        {"one image", {"GAME.ORIG.NES"}, banner + usage},
        {"too many", {"GAME.ORIG.NES", "GAME.NES", "A.IPS", "B.IPS"}, banner + usage},
        {"another option", {"--make", "GAME.ORIG.NES", "GAME.NES"}, banner + usage},
        {"--apply short of an output", {"--apply", "A.IPS", "GAME.ORIG.NES"}, banner + usage},
        {"another extension", {"GAME.ORIG.NES", "GAME.NES", "GAME.UPS"}, banner + usage},
        {"no extension", {"GAME.ORIG.NES", "GAME.NES", "GAME"}, banner + usage},
        {"the patch over the original",
         {"GAME.ORIG.NES", "GAME.NES", "GAME.ORIG.NES"},
         banner + usage},
        {"the patch over the edited image by another path",
         {"GAME.ORIG.NES", "GAME.NES", "./GAME.NES.ips"},
         banner + reading("Original", "GAME.ORIG.NES", 40976) +
             reading("Edited", "GAME.NES", 40976) + sample_report("GAME.ORIG.NES", "GAME.NES") +
             "Making the IPS patch...Ok, applied to GAME.ORIG.NES in memory it gives GAME.NES "
             "byte for byte\n"},
        {"the output over the original",
         {"--apply", "GAME.IPS", "GAME.ORIG.NES", "./GAME.ORIG.NES"},
         banner + "Sorry, ./GAME.ORIG.NES is GAME.ORIG.NES: the output may be neither input\n"},
        {"the output over the patch",
         {"--apply", "GAME.IPS", "GAME.ORIG.NES", "GAME.IPS"},
         banner + "Sorry, GAME.IPS is GAME.IPS: the output may be neither input\n"},
    };
    write_file(directory / "GAME.IPS", bytes{'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F'});
    fs::create_symlink("GAME.NES", directory / "LINK.NES");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result result = run_tilepatch(directory, c.arguments);
        if (std::string(c.name).starts_with("the patch over the edited")) {
            // A name of its own is no input, whatever it contains.
            EXPECT_EQ(result.run.status, 0);
            EXPECT_TRUE(result.run.out.starts_with(c.output)) << result.run.out;
            fs::remove(directory / "GAME.NES.ips");
            continue;
        }
        EXPECT_EQ(result.run.out, c.output);
        EXPECT_EQ(result.run.status, status_usage);
        EXPECT_EQ(result.files, (names{"GAME.IPS", "GAME.NES", "GAME.ORIG.NES", "LINK.NES"}));
    }
    if (!under_emulator()) {
        const run_result linked =
            run_tilepatch(directory, {"GAME.ORIG.NES", "GAME.NES", "LINK.NES"});
        EXPECT_EQ(linked.run.out, banner + usage);  // no extension
        fs::create_symlink("GAME.NES", directory / "LINK.IPS");
        const run_result through_link =
            run_tilepatch(directory, {"GAME.ORIG.NES", "GAME.NES", "LINK.IPS"});
        EXPECT_EQ(through_link.run.out,
                  banner + "Sorry, LINK.IPS is GAME.NES: the patch may be neither input\n");
        EXPECT_EQ(through_link.run.status, status_usage);
        EXPECT_TRUE(holds(directory / "GAME.NES", sample_edited()));
    }
}

TEST_F(tilepatch_run, stops_at_a_file_it_cannot_open_or_an_image_that_is_not_ines) {
    const bytes image = sample();
    write_file(directory / "HEADLESS.BIN", bytes(image.begin() + 16, image.end()));
    write_file(directory / "EMPTY.IPS", bytes{'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F'});
    fs::create_directory(directory / "FOLDER.NES");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string output;
        int status;
    } cases[] = {
        {"a missing original",
         {"MISSING.NES", "GAME.NES"},
         banner + "Original: MISSING.NES\nSorry, cannot open file : MISSING.NES\n",
         1},
        {"a directory as the edited image",
         {"GAME.ORIG.NES", "FOLDER.NES"},
         banner + reading("Original", "GAME.ORIG.NES", 40976) +
             "Edited: FOLDER.NES\nSorry, cannot open file : FOLDER.NES\n",
         1},
        {"a missing patch",
         {"--apply", "MISSING.BPS", "GAME.ORIG.NES", "OUT.NES"},
         banner + "Patch: MISSING.BPS\nSorry, cannot open file : MISSING.BPS\n",
         1},
        {"an original that is not iNES",
         {"HEADLESS.BIN", "GAME.NES"},
         banner + "Original: HEADLESS.BIN\nAllocating 40960 bytes of memory...Ok\n"
                  "Dumping file to memory...Ok\nValidating...Failed!\nThis is not a valid .NES "
                  "file\n",
         4},
        {"an edited image that is not iNES",
         {"GAME.ORIG.NES", "HEADLESS.BIN", "GAME.BPS"},
         banner + reading("Original", "GAME.ORIG.NES", 40976) +
             "Edited: HEADLESS.BIN\nAllocating 40960 bytes of memory...Ok\n"
             "Dumping file to memory...Ok\nValidating...Failed!\nThis is not a valid .NES file\n",
         4},
        {"a patch applied to an image that is not iNES",
         {"--apply", "EMPTY.IPS", "HEADLESS.BIN", "OUT.NES"},
         banner + reading("Patch", "EMPTY.IPS", 8, false) +
             reading("Original", "HEADLESS.BIN", 40960, false) +
             "Applying EMPTY.IPS (IPS)...Ok, 0 byte record(s) and 0 run record(s)\n"
             "IPS carries no checksum: it cannot tell whether HEADLESS.BIN is the image it was "
             "made for\nValidating HEADLESS.BIN...Failed!\nThis is not a valid .NES file\n",
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result result = run_tilepatch(directory, c.arguments);
        EXPECT_EQ(result.run.out, c.output);
        EXPECT_EQ(result.run.status, c.status);
        EXPECT_EQ(result.files,
                  (names{"EMPTY.IPS", "FOLDER.NES", "GAME.NES", "GAME.ORIG.NES", "HEADLESS.BIN"}));
    }
}

// --- Images past the limit ---------------------------------------------------------------------

// An image past 256 MiB is refused before it is read: a sparse file costs nothing.
TEST_F(tilepatch_run, refuses_an_image_past_256_mib_before_reading_it) {
    const std::uint64_t past_limit = (std::uint64_t{256} << 20) + 1;
    write_file(directory / "BIG.NES", sample());
    fs::resize_file(directory / "BIG.NES", past_limit);
    write_file(directory / "EMPTY.IPS", bytes{'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F'});
    const std::string refusal =
        "Sorry, BIG.NES is 268435457 bytes: tilepatch takes images of up "
        "to 256 MiB (268435456 bytes)\n";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {"the original",
         {"BIG.NES", "GAME.NES", "GAME.BPS"},
         banner + "Original: BIG.NES\n" + refusal},
        {"the edited image",
         {"GAME.ORIG.NES", "BIG.NES"},
         banner + reading("Original", "GAME.ORIG.NES", 40976) + "Edited: BIG.NES\n" + refusal},
        {"the original a patch is applied to",
         {"--apply", "EMPTY.IPS", "BIG.NES", "OUT.NES"},
         banner + reading("Patch", "EMPTY.IPS", 8, false) + "Original: BIG.NES\n" + refusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result result = run_tilepatch(directory, c.arguments);
        EXPECT_EQ(result.run.out, c.output);
        EXPECT_EQ(result.run.status, status_too_large);
        EXPECT_EQ(result.files, (names{"BIG.NES", "EMPTY.IPS", "GAME.NES", "GAME.ORIG.NES"}));
    }
}

// --- Applying: every refusal ------------------------------------------------------------------

bytes numbers(std::initializer_list<std::uint64_t> values) {
    bytes out;
    for (const std::uint64_t v : values) {
        model::put_bps_number(out, v);
    }
    return out;
}

using model::ips_of;
const bytes& eof = model::ips_eof;

TEST_F(tilepatch_run, refuses_a_damaged_or_wrong_patch_and_writes_nothing) {
    const bytes original = sample();
    const bytes headless(original.begin() + 16, original.end());
    const std::uint32_t original_crc = model::crc32_model(original);
    const std::uint32_t edited_crc = model::crc32_model(sample_edited());
    // A whole TargetRead of the edited image.
    bytes whole = numbers({(original.size() - 1) << 2 | 1});
    const bytes edited = sample_edited();
    whole.insert(whole.end(), edited.begin(), edited.end());
    const bytes good =
        model::bps_patch(original.size(), original.size(), whole, original_crc, edited_crc);
    bytes damaged = good;
    damaged[100] ^= 0x01;
    const bytes for_headless =
        model::bps_patch(headless.size(), headless.size(), numbers({(headless.size() - 1) << 2}),
                         model::crc32_model(headless), model::crc32_model(headless));
    bytes other = original;
    other[20] ^= 1;
    const bytes for_other =
        model::bps_patch(original.size(), original.size(), numbers({(original.size() - 1) << 2}),
                         model::crc32_model(other), model::crc32_model(other));
    const bytes wrong_target =
        model::bps_patch(original.size(), original.size(), numbers({(original.size() - 1) << 2}),
                         original_crc, edited_crc);
    const bytes past_source =
        model::bps_patch(original.size(), original.size() + 1, numbers({original.size() << 2}),
                         original_crc, edited_crc);
    // The sizes that actions must give exactly; the numbers before them.
    const bytes ends_short =
        model::bps_patch(original.size(), original.size(), numbers({(original.size() - 2) << 2}),
                         original_crc, edited_crc);
    const bytes writes_past =
        model::bps_patch(original.size(), original.size() - 1,
                         numbers({(original.size() - 1) << 2}), original_crc, edited_crc);
    const bytes metadata = [&] {
        bytes p{'B', 'P', 'S', '1'};
        const bytes n = numbers({original.size(), original.size(), std::uint64_t{1} << 50});
        p.insert(p.end(), n.begin(), n.end());
        model::put_le32(p, original_crc);
        model::put_le32(p, edited_crc);
        model::put_le32(p, model::crc32_model(p));
        return p;
    }();
    const bytes huge_source = [&] {
        bytes p{'B', 'P', 'S', '1', 0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x81};
        model::put_le32(p, original_crc);
        model::put_le32(p, edited_crc);
        model::put_le32(p, model::crc32_model(p));
        return p;
    }();
    const std::uint64_t past_limit = (std::uint64_t{256} << 20) + 1;
    const bytes too_large = model::bps_patch(
        original.size(), past_limit, numbers({(past_limit - 1) << 2}), original_crc, edited_crc);
    write_file(directory / "HEADLESS.BIN", headless);
    const std::string crc_words = "CRC-32 " + hex32(original_crc);
    const struct {
        const char* name;
        bytes patch;
        std::string original_name;
        std::string refusal;
        int status;
    } cases[] = {
        {"not a patch", original, "GAME.ORIG.NES",
         "Applying P...Failed!\nThis is not a patch: it starts with neither PATCH (IPS) nor BPS1 "
         "(BPS)\n",
         status_damaged},
        {"a BPS patch with a byte changed", damaged, "GAME.ORIG.NES",
         "Applying P (BPS)...Failed!\nThe patch is damaged: its CRC-32 is not the one it ends "
         "with\nP ends with CRC-32 " +
             hex32(model::crc32_model(bytes(good.begin(), good.end() - 4))) +
             ", and its bytes give " +
             hex32(model::crc32_model(bytes(damaged.begin(), damaged.end() - 4))) + "\n",
         status_damaged},
        {"a BPS patch for another image", for_other, "GAME.ORIG.NES",
         "Applying P (BPS)...Failed!\nThe patch was made for another original: its CRC-32 "
         "differs\nIt was made for 40976 bytes of CRC-32 " +
             hex32(model::crc32_model(other)) + "; GAME.ORIG.NES has 40976 bytes of " + crc_words +
             "\n",
         status_wrong_original},
        {"a BPS patch for the image without its header", for_headless, "GAME.ORIG.NES",
         "Applying P (BPS)...Failed!\nThe patch was made for an original of another size\nIt "
         "was made for 40960 bytes of CRC-32 " +
             hex32(model::crc32_model(headless)) + "; GAME.ORIG.NES has 40976 bytes of " +
             crc_words +
             "\nThe patch was made for the image without its 16-byte iNES header, and "
             "GAME.ORIG.NES has one: the data behind it is that image\n",
         status_wrong_original},
        {"a BPS patch for the image with its header", good, "HEADLESS.BIN",
         "Applying P (BPS)...Failed!\nThe patch was made for an original of another size\nIt "
         "was made for 40976 bytes of " +
             crc_words + "; HEADLESS.BIN has 40960 bytes of CRC-32 " +
             hex32(model::crc32_model(headless)) +
             "\nThe patch was made for the image with its 16-byte iNES header, and HEADLESS.BIN "
             "has none\n",
         status_wrong_original},
        {"a BPS patch that gives another image", wrong_target, "GAME.ORIG.NES",
         "Applying P (BPS)...Failed!\nThe patched image is not the one the patch was made to "
         "give: its CRC-32 differs\nIt was made to give 40976 bytes of CRC-32 " +
             hex32(edited_crc) + "; they have CRC-32 " + hex32(original_crc) + "\n",
         status_wrong_result},
        {"a BPS patch that reads past the original", past_source, "GAME.ORIG.NES",
         "Applying P (BPS)...Failed!\nThe patch is damaged: a SourceRead past the end of the "
         "original\nAt byte 11 of P, in action 1\n",
         status_damaged},
        {"BPS actions that end short of the target size", ends_short, "GAME.ORIG.NES",
         "Applying P (BPS)...Failed!\nThe patch is damaged: its actions end before the size it "
         "announces\nAt byte 14 of P, in action 2\n",
         status_damaged},
        {"BPS actions that write past the target size", writes_past, "GAME.ORIG.NES",
         "Applying P (BPS)...Failed!\nThe patch is damaged: its actions write past the size it "
         "announces\nAt byte 11 of P, in action 1\n",
         status_damaged},
        {"BPS metadata of 2^50 bytes", metadata, "GAME.ORIG.NES",
         "Applying P (BPS)...Failed!\nThe patch is cut short: its metadata runs into its "
         "checksums\nAt byte 10 of P, in its metadata\n",
         status_damaged},
        {"a BPS source size past 64 bits", huge_source, "GAME.ORIG.NES",
         "Applying P (BPS)...Failed!\nThe patch is damaged: a number past 64 bits\nAt byte 4 of "
         "P, in its source size\n",
         status_damaged},
        {"a BPS target past 256 MiB", too_large, "GAME.ORIG.NES",
         "Applying P (BPS)...Failed!\nThe patch announces an image larger than 256 MiB\nIt "
         "announces 268435457 bytes\n",
         status_too_large},
        {"an IPS patch cut short", ips_of({{0, 0, 16, 0, 4, 1}}), "GAME.ORIG.NES",
         "Applying P (IPS)...Failed!\nThe patch is cut short: it ends inside a record or before "
         "its end marker\nAt byte 5 of P, in record 1\n",
         status_damaged},
        {"an IPS patch with no end marker", ips_of({{0, 0, 16, 0, 1, 7}}), "GAME.ORIG.NES",
         "Applying P (IPS)...Failed!\nThe patch is cut short: it ends inside a record or before "
         "its end marker\nAt byte 11 of P, in record 2\n",
         status_damaged},
        {"an IPS run of length 0", ips_of({{0, 0, 16, 0, 0, 0, 0, 7}, eof}), "GAME.ORIG.NES",
         "Applying P (IPS)...Failed!\nThe patch is damaged: a run record of length 0\nAt byte 5 "
         "of P, in record 1\n",
         status_damaged},
        {"an IPS record past 16 MiB", ips_of({{0xFF, 0xFF, 0xF0, 0, 0x20}, bytes(0x20, 1), eof}),
         "GAME.ORIG.NES",
         "Applying P (IPS)...Failed!\nThe patch is damaged: a record reaches past 16 MiB\nAt "
         "byte 5 of P, in record 1\n",
         status_damaged},
        {"bytes after the IPS end marker", ips_of({eof, {0, 1}}), "GAME.ORIG.NES",
         "Applying P (IPS)...Failed!\nThe patch is damaged: its end marker is followed by bytes "
         "other than a 3-byte size\nAt byte 8 of P, in record 1\n",
         status_damaged},
        {"an IPS truncation past the end", ips_of({eof, {0xFF, 0, 0}}), "GAME.ORIG.NES",
         "Applying P (IPS)...Failed!\nThe patch is damaged: it truncates the image to a size "
         "past its end\nAt byte 8 of P, in record 1\n",
         status_damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(directory / "P", c.patch);
        const run_result result =
            run_tilepatch(directory, {"--apply", "P", c.original_name, "OUT.NES"});
        const std::size_t original_size = read_file(directory / c.original_name).size();
        EXPECT_EQ(result.run.out, banner + reading("Patch", "P", c.patch.size(), false) +
                                      reading("Original", c.original_name, original_size, false) +
                                      c.refusal);
        EXPECT_EQ(result.run.status, c.status);
        EXPECT_FALSE(result.files.contains("OUT.NES"));
    }
}

// --- Round trips ------------------------------------------------------------------------------

class random_bytes {
  public:
    explicit random_bytes(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ = state_ * 1103515245U + 12345U;
        return state_ >> 8;
    }
    bytes block(std::size_t size) {
        bytes out(size);
        for (auto& b : out) {
            b = static_cast<std::uint8_t>(next());
        }
        return out;
    }

  private:
    std::uint32_t state_;
};

struct round_trip {
    std::string name;
    bytes original;
    bytes edited;
};

std::vector<round_trip> round_trips() {
    std::vector<round_trip> trips;
    std::uint32_t seed = 40;
    for (const std::size_t pages : {1U, 2U, 3U, 5U, 9U, 24U, 40U}) {
        const bytes original = model::make_rom(2, 1, pages * page + (pages % 3) * 100, ++seed);
        random_bytes random(seed);
        bytes tiles = original;
        for (int i = 0; i < 6; ++i) {
            const std::size_t at = 16 + random.next() % (pages * page / tile) * tile;
            const bytes new_tile = random.block(tile);
            std::copy(new_tile.begin(), new_tile.end(),
                      tiles.begin() + static_cast<std::ptrdiff_t>(at));
        }
        const std::string size = std::to_string(original.size()) + " bytes, ";
        trips.push_back({size + "tiles", original, tiles});
        bytes header = original;
        header[5] = static_cast<std::uint8_t>(header[5] + 1);
        header[7] = 0x08;
        header[15] = 0xFF;
        trips.push_back({size + "header", original, header});
        bytes grown = original;
        const bytes more = random.block(page + 7);
        grown.insert(grown.end(), more.begin(), more.end());
        trips.push_back({size + "grown", original, grown});
        trips.push_back(
            {size + "shrunk", original,
             bytes(original.begin(),
                   original.begin() + static_cast<std::ptrdiff_t>(16 + pages * page / 2 + 3))});
        bytes last = original;
        last.back() ^= 0x80;
        trips.push_back({size + "last byte", original, last});
    }
    // Data past the pages, so that the offset the IPS end marker reads as lies in the image.
    const bytes big = model::make_rom(2, 1, end_marker_offset + 3000, 77);
    bytes at_marker = big;
    at_marker[end_marker_offset] ^= 0x01;
    at_marker[end_marker_offset + 1] ^= 0x01;
    trips.push_back({"an edit at 0x454F46", big, at_marker});
    return trips;
}

TEST_F(tilepatch_run, makes_patches_that_both_readers_and_its_own_apply) {
    for (const round_trip& trip : round_trips()) {
        SCOPED_TRACE(trip.name);
        write_file(directory / "A.NES", trip.original);
        write_file(directory / "B.NES", trip.edited);
        for (const char* patch_name : {"A.IPS", "A.BPS"}) {
            SCOPED_TRACE(patch_name);
            const run_result made = run_tilepatch(directory, {"A.NES", "B.NES", patch_name});
            ASSERT_EQ(made.run.status, 0) << made.run.out;
            const bytes patch = read_file(directory / patch_name);
            const bytes model_output = patch_name[2] == 'I'
                                           ? model::read_ips(patch, trip.original).output
                                           : model::read_bps(patch, trip.original).output;
            EXPECT_TRUE(model_output == trip.edited);
            const run_result applied =
                run_tilepatch(directory, {"--apply", patch_name, "A.NES", "C.NES"});
            EXPECT_EQ(applied.run.status, 0) << applied.run.out;
            EXPECT_TRUE(holds(directory / "C.NES", trip.edited));
            fs::remove(directory / "C.NES");
        }
    }
}

TEST(tilepatch_game, round_trips_an_edit_of_a_real_game) {
    if (!fs::exists(TILEPATCH_GAME_ROM)) {
        GTEST_SKIP() << TILEPATCH_GAME_ROM << " is missing: tools/fetch_efp.sh could not fetch it";
    }
    const scratch_directory directory;
    const bytes game = read_file(TILEPATCH_GAME_ROM);
    bytes edited = game;
    for (std::size_t at = 16 + page + 0x40 * tile; at < 16 + page + 0x48 * tile; ++at) {
        edited[at] = static_cast<std::uint8_t>(~edited[at]);
    }
    write_file(directory / "EFP.NES", game);
    write_file(directory / "EFP.EDIT.NES", edited);
    for (const char* patch_name : {"EFP.IPS", "EFP.BPS"}) {
        SCOPED_TRACE(patch_name);
        const program_result made = run_program(
            tilepatch_program(), {"EFP.NES", "EFP.EDIT.NES", patch_name}, directory.path());
        EXPECT_EQ(made.status, 0);
        EXPECT_NE(made.out.find("2.PCX (PRG): 8 tiles changed: $040-$047\n"), std::string::npos)
            << made.out;
        const program_result applied = run_program(
            tilepatch_program(), {"--apply", patch_name, "EFP.NES", "OUT.NES"}, directory.path());
        EXPECT_EQ(applied.status, 0);
        EXPECT_TRUE(holds(directory / "OUT.NES", edited));
    }
}

}  // namespace
