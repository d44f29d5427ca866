// The built tilefind as a user meets it: run in a fresh directory beside a ROM image and a
// dump of the PPU's pattern memory, checked by the exact bytes it prints and its status;
// its reports held to the tests' brute-force model of the search, on images made here that
// hide a dump's tiles on and off the tile grid, whole and 1-bit.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/constants.hpp"
#include "model/rom_images.hpp"
#include "model/tilefind_model.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

constexpr int status_usage = 1;
constexpr int status_file_error = 3;
constexpr int status_bad_header = 4;

const std::string banner = "TILEFIND v1.0 - where the tiles of a PPU dump lie in a ROM image\n";
const std::string usage =
    "Usage: TILEFIND <filename> <dump> [--table 1]\n\n"
    "dump          = the PPU's pattern memory as an emulator dumps it: 8192\n"
    "                bytes (both pattern tables), 4096 (one pattern table) or\n"
    "                16384 (the whole PPU memory, the pattern tables first).\n"
    "--table 1     = a dump of one pattern table (4096 bytes) holds the one\n"
    "                at PPU $1000 (without it, the one at PPU $0000).\n"
    "--help        = these options.\n";

// What tilefind prints up to and including the dump's read, for an image of `size` bytes
// whose header announces 2 PRG and 1 CHR units.
std::string through_dump(std::size_t size) {
    return banner + "Allocating " + std::to_string(size) +
           " bytes of memory...Ok\n"
           "Dumping file to memory...Ok\n"
           "Validating...Ok\n"
           "Reading the PPU dump...Ok\n"
           "CODE: 32768 bytes, CHR: 8192 bytes (as reported by NES file)\n";
}

program_result find_in(const bytes& image, const bytes& dump,
                       const std::vector<std::string>& options = {}, const run_options& how = {}) {
    const scratch_directory directory;
    write_file(directory / "GAME.NES", image);
    write_file(directory / "PPU.BIN", dump);
    std::vector<std::string> arguments{"GAME.NES", "PPU.BIN"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return run_program(tilefind_program(), arguments, directory.path(), how);
}

// A run of the dump's tiles hidden in the data behind the header.
struct hiding {
    std::size_t first;
    std::size_t count;
    std::size_t offset;
    bool one_bit = false;
};

struct hidden_case {
    const char* name = "";
    std::size_t data_size = 0;
    std::size_t dump_size = 8192;
    bool second_table = false;
    std::vector<hiding> hidden;
    std::vector<std::size_t> blank;                         // one colour each, by turns
    std::vector<std::size_t> one_bit;                       // plane 1 empty or plane 0, by turns
    std::vector<std::pair<std::size_t, std::size_t>> same;  // tile second made equal to first
};

// The image and the dump of a case: random bytes, but for the tiles the case shapes and hides.
std::pair<bytes, bytes> made(const hidden_case& c) {
    bytes image = model::make_rom(2, 1, c.data_size, 7);
    bytes dump = model::make_rom(0, 0, c.dump_size, 3);
    dump.erase(dump.begin(), dump.begin() + static_cast<std::ptrdiff_t>(model::rom_header_size));
    const auto tile_at = [&dump](std::size_t n) {
        return dump.begin() + static_cast<std::ptrdiff_t>(n * model::tile_bytes);
    };
    const std::uint8_t colours[4][2] = {{0, 0}, {0xFF, 0xFF}, {0xFF, 0}, {0, 0xFF}};
    for (std::size_t i = 0; i < c.blank.size(); ++i) {
        std::fill_n(tile_at(c.blank[i]), 8, colours[i % 4][0]);
        std::fill_n(tile_at(c.blank[i]) + 8, 8, colours[i % 4][1]);
    }
    for (std::size_t i = 0; i < c.one_bit.size(); ++i) {
        const auto t = tile_at(c.one_bit[i]);
        if (i % 2 == 0) {
            std::fill_n(t + 8, 8, std::uint8_t{0});
        } else {
            std::copy_n(t, 8, t + 8);
        }
    }
    for (const auto& [from, to] : c.same) {
        std::copy_n(tile_at(from), model::tile_bytes, tile_at(to));
    }
    for (const hiding& h : c.hidden) {
        const std::size_t width = h.one_bit ? model::one_bit_bytes : model::tile_bytes;
        EXPECT_LE(h.offset + h.count * width, c.data_size) << c.name;
        if (h.offset + h.count * width > c.data_size) {
            continue;
        }
        for (std::size_t n = 0; n < h.count; ++n) {
            std::copy_n(tile_at(h.first + n), width,
                        image.begin() + static_cast<std::ptrdiff_t>(model::rom_header_size +
                                                                    h.offset + n * width));
        }
    }
    return {image, dump};
}

model::tilefind_model model_of(const bytes& image, const bytes& dump, bool second_table) {
    constexpr std::size_t tables = 8192;
    return {.dump = bytes(dump.begin(), dump.begin() + static_cast<std::ptrdiff_t>(
                                                           std::min(dump.size(), tables))),
            .base = second_table ? 0x1000U : 0U,
            .data = bytes(image.begin() + static_cast<std::ptrdiff_t>(model::rom_header_size),
                          image.end())};
}

// Runs tilefind on the image and the dump and holds it to the model; gives what it printed
// after the start.
std::string held_to_model(const bytes& image, const bytes& dump, bool second_table) {
    const program_result result = find_in(
        image, dump,
        second_table ? std::vector<std::string>{"--table", "1"} : std::vector<std::string>{});
    const auto [report, status] = model_of(image, dump, second_table).report();
    EXPECT_EQ(result.out, through_dump(image.size()) + report);
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.err, "");
    return result.out.substr(std::min(result.out.size(), through_dump(image.size()).size()));
}

const std::vector<hidden_case>& hidden_cases() {
    static const std::vector<hidden_case> cases = [] {
        std::vector<hidden_case> made_cases(7);
        hidden_case& grid = made_cases[0];
        grid.name = "on_and_off_the_grid";
        grid.data_size = 5 * model::page_size;
        grid.hidden = {{64, 64, 0x2400}, {256, 16, 0x4A08}};
        hidden_case& pages = made_cases[1];
        pages.name = "across_pages_bridged_by_blank_tiles";
        pages.data_size = 3 * model::page_size + 400;
        pages.hidden = {{0, 512, 0x1E00}, {100, 40, 0x3F08}, {300, 11, 0x5FE0}, {200, 4, 0x610A}};
        pages.blank = {10, 11, 12, 13, 310, 400};
        hidden_case& repeated = made_cases[2];
        repeated.name = "a_repeated_tile_at_each_place";
        repeated.data_size = 2 * model::page_size;
        repeated.hidden = {{0, 32, 0}, {4, 4, 0x3000}, {50, 1, 0x2000}};
        repeated.same = {{5, 20}, {6, 21}};
        hidden_case& fonts = made_cases[3];
        fonts.name = "one_bit_fonts";
        fonts.data_size = 5 * model::page_size;
        fonts.hidden = {{128, 64, 0x2103, true},
                        {200, 1, 0x5000, true},
                        {140, 1, 0x7000},
                        {400, 8, 0x1FE0, true}};
        fonts.blank = {160};
        for (std::size_t n = 128; n < 192; ++n) {
            // A few of the font's tiles stay 2-bit: the font's run breaks there.
            if (n != 160 && (n < 144 || n >= 150)) {
                fonts.one_bit.push_back(n);
            }
        }
        fonts.one_bit.push_back(200);
        for (std::size_t n = 400; n < 408; ++n) {
            fonts.one_bit.push_back(n);
        }
        hidden_case& table = made_cases[4];
        table.name = "one_table_counted_from_1000";
        table.data_size = 2 * model::page_size;
        table.dump_size = 4096;
        table.second_table = true;
        table.hidden = {{0, 256, 0x10}};
        hidden_case& whole = made_cases[5];
        whole.name = "the_whole_ppu_memory";
        whole.data_size = model::page_size;
        whole.dump_size = 16384;
        whole.hidden = {{0, 512, 0}};
        hidden_case& nowhere = made_cases[6];
        nowhere.name = "nowhere";
        nowhere.data_size = model::page_size;
        return made_cases;
    }();
    return cases;
}

class hidden_tiles : public testing::TestWithParam<hidden_case> {};

TEST_P(hidden_tiles, are_found_as_the_model_finds_them) {
    const hidden_case& c = GetParam();
    const auto [image, dump] = made(c);
    held_to_model(image, dump, c.second_table);
}

INSTANTIATE_TEST_SUITE_P(tilefind, hidden_tiles, testing::ValuesIn(hidden_cases()),
                         [](const auto& each) { return std::string(each.param.name); });

// The forms of the report, worked out by hand: so that the model and the program cannot
// agree on a wrong word.
TEST(tilefind, words_its_report_as_worked_out_by_hand) {
    const std::string behind_header = " behind the header\n";
    const auto off_grid = [](int count) {
        std::string text = " ";
        text.append(std::to_string(count)).append(" bytes off the tile grid\n");
        return text;
    };
    const struct {
        const char* name;
        std::vector<std::string> lines;
        int status;
    } cases[] = {
        {"on_and_off_the_grid",
         {"Looking for 512 non-blank tiles of PPU $0000-$1FFF in the 40960 bytes" + behind_header,
          "PPU $0400-$07FF (64 tiles): file offset $002410, 2.PCX tiles $040-$07F\n",
          "PPU $1000-$10FF (16 tiles): file offset $004A18, 3.PCX from its byte $0A08," +
              off_grid(8),
          "Not found, likely compressed or built at run time:\n", "PPU $0000-$03FF (64 tiles)\n",
          "PPU $0800-$0FFF (128 tiles)\n", "PPU $1100-$1FFF (240 tiles)\n",
          "Found 80 of 512 non-blank tiles: 64 on the tile grid, 16 off it, 0 stored 1-bit\n"},
         15},
        {"across_pages_bridged_by_blank_tiles",
         {"PPU $0000-$1FFF (512 tiles): file offset $001E10, 1.PCX tiles $1E0-$1FF" +
              std::string(" and 2.PCX tiles $000-$1DF\n"),
          "PPU $0640-$08BF (40 tiles): file offset $003F18, 2.PCX from its byte $1F08" +
              std::string(" to 3.PCX byte $0187,") + off_grid(8),
          "PPU $12C0-$135F (10 tiles): file offset $005FF0, 3.PCX tiles $1FE-$1FF" +
              std::string(" and bytes in no picture\n"),
          "PPU $0C80-$0CBF (4 tiles): file offset $00611A, in no picture," + off_grid(10)},
         0},
        {"one_bit_fonts",
         {"PPU $0800-$08FF (16 tiles, 1-bit): file offset $002113, 2.PCX from its byte $0103\n",
          "PPU $0960-$0BFF (42 tiles, 1-bit): file offset $0021C3, 2.PCX from its byte $01B3\n",
          "Not found, likely compressed or built at run time:\n", "PPU $0900-$095F (6 tiles)\n",
          "PPU $1900-$197F (8 tiles, 1-bit): file offset $001FF0, 1.PCX from its byte $1FE0" +
              std::string(" to 2.PCX byte $001F\n"),
          "Isolated matches (a tile alone, not listed): 1\n",
          "Isolated 1-bit matches (8 bytes alone, too few to count as found): 1\n"},
         15},
        {"one_table_counted_from_1000",
         {"Looking for 256 non-blank tiles of PPU $1000-$1FFF in the 16384 bytes" + behind_header,
          "PPU $1000-$1FFF (256 tiles): file offset $000020, 1.PCX tiles $001-$100\n",
          "Found 256 of 256 non-blank tiles: 256 on the tile grid, 0 off it, 0 stored 1-bit\n"},
         0},
        {"nowhere",
         {"No run of 2 tiles or more found\n",
          "Found 0 of 512 non-blank tiles: 0 on the tile grid, 0 off it, 0 stored 1-bit\n"},
         15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chosen = std::ranges::find_if(
            hidden_cases(), [&c](const hidden_case& h) { return std::string(h.name) == c.name; });
        ASSERT_NE(chosen, hidden_cases().end());
        const auto [image, dump] = made(*chosen);
        const program_result result =
            find_in(image, dump,
                    chosen->second_table ? std::vector<std::string>{"--table", "1"}
                                         : std::vector<std::string>{});
        for (const std::string& line : c.lines) {
            EXPECT_NE(result.out.find(line), std::string::npos) << line << "in:\n" << result.out;
        }
        EXPECT_EQ(result.status, c.status);
    }
}

// The sample's CHR page as the dump: every tile found on the grid, in that page's picture.
TEST(tilefind, finds_every_tile_of_the_samples_chr_page) {
    const bytes sample = read_file(TILEFIND_SAMPLE_ROM);
    const auto chr = sample.end() - static_cast<std::ptrdiff_t>(model::chr_unit);
    const bytes tables(chr, sample.end());
    bytes whole_ppu = tables;
    whole_ppu.resize(16384, 0x3F);
    const struct {
        const char* name;
        bytes dump;
        bool second_table;
        const char* summary;
    } cases[] = {
        {"both tables", tables, false,
         "Found 164 of 164 non-blank tiles: 164 on the tile grid, 0 off it, 0 stored 1-bit\n"},
        {"the whole PPU memory", whole_ppu, false,
         "Found 164 of 164 non-blank tiles: 164 on the tile grid, 0 off it, 0 stored 1-bit\n"},
        {"the second table", bytes(tables.begin() + 4096, tables.end()), true, "non-blank tiles: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = held_to_model(sample, c.dump, c.second_table);
        EXPECT_NE(report.find(c.summary), std::string::npos) << report;
        EXPECT_NE(report.find("5.PCX tiles"), std::string::npos) << report;
        EXPECT_EQ(report.find("off the tile grid"), std::string::npos) << report;
        EXPECT_EQ(report.find("Not found"), std::string::npos) << report;
    }
}

// --- Refusals ----------------------------------------------------------------------------------

TEST(tilefind, refuses_what_it_cannot_search_with_exact_words) {
    const bytes image = model::complete_rom(2, 1);
    const std::string started = banner + "Allocating " + std::to_string(image.size()) +
                                " bytes of memory...Ok\n"
                                "Dumping file to memory...Ok\n"
                                "Validating...Ok\n";
    bytes not_nes = image;
    not_nes[0] = 'X';
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<bytes> rom;
        std::optional<bytes> dump;
        std::string out;
        int status;
    } cases[] = {
        {"no argument", {}, image, bytes(8192), banner + usage, status_usage},
        {"the dump missing from the line",
         {"GAME.NES"},
         image,
         bytes(8192),
         banner + usage,
         status_usage},
        {"an argument too many",
         {"GAME.NES", "PPU.BIN", "MORE"},
         image,
         bytes(8192),
         banner + usage,
         status_usage},
        {"--help", {"--help"}, image, bytes(8192), banner + usage, 0},
        {"--help with more",
         {"GAME.NES", "--help"},
         image,
         bytes(8192),
         banner + "--help goes alone, with no other argument\n" + usage,
         status_usage},
        {"an unknown option",
         {"GAME.NES", "PPU.BIN", "--fix"},
         image,
         bytes(8192),
         banner + "Unknown option: --fix\n" + usage,
         status_usage},
        {"--layout, which it draws no pictures in",
         {"GAME.NES", "PPU.BIN", "--layout", "rows"},
         image,
         bytes(8192),
         banner + "Unknown option: --layout\n" + usage,
         status_usage},
        {"a table other than 0 or 1",
         {"GAME.NES", "PPU.BIN", "--table=2"},
         image,
         bytes(4096),
         banner + "Unknown pattern table: 2 (--table takes 0 or 1)\n" + usage,
         status_usage},
        {"--table without its table",
         {"GAME.NES", "PPU.BIN", "--table"},
         image,
         bytes(4096),
         banner + "--table needs a pattern table, 0 or 1\n" + usage,
         status_usage},
        {"--table twice",
         {"GAME.NES", "PPU.BIN", "--table", "1", "--table", "1"},
         image,
         bytes(4096),
         banner + "--table is given twice\n" + usage,
         status_usage},
        {"no image",
         {"GAME.NES", "PPU.BIN"},
         std::nullopt,
         bytes(8192),
         banner + "Sorry, cannot open file : GAME.NES",
         status_usage},
        {"an image that is no iNES one",
         {"GAME.NES", "PPU.BIN"},
         not_nes,
         bytes(8192),
         banner + "Allocating " + std::to_string(image.size()) +
             " bytes of memory...Ok\nDumping file to memory...Ok\nValidating...Failed!\n"
             "This is not a valid .NES file",
         status_bad_header},
        {"no dump",
         {"GAME.NES", "PPU.BIN"},
         image,
         std::nullopt,
         started + "Sorry, cannot open file : PPU.BIN",
         status_usage},
        {"a dump folder",
         {"GAME.NES", "."},
         image,
         std::nullopt,
         started + "Sorry, cannot open file : .",
         status_usage},
        {"an empty dump",
         {"GAME.NES", "PPU.BIN"},
         image,
         bytes{},
         started +
             "Sorry, PPU.BIN holds 0 bytes: a PPU dump holds 8192 (both pattern tables), 4096 "
             "(one pattern table) or 16384 (the whole PPU memory)\n" +
             usage,
         status_usage},
        {"a dump of another size",
         {"GAME.NES", "PPU.BIN"},
         image,
         bytes(8193),
         started +
             "Sorry, PPU.BIN holds 8193 bytes: a PPU dump holds 8192 (both pattern tables), "
             "4096 (one pattern table) or 16384 (the whole PPU memory)\n" +
             usage,
         status_usage},
        {"a dump larger than the PPU memory",
         {"GAME.NES", "PPU.BIN"},
         image,
         bytes(1 << 20),
         started +
             "Sorry, PPU.BIN holds 1048576 bytes: a PPU dump holds 8192 (both pattern tables), "
             "4096 (one pattern table) or 16384 (the whole PPU memory)\n" +
             usage,
         status_usage},
        {"--table with both tables",
         {"GAME.NES", "PPU.BIN", "--table", "0"},
         image,
         bytes(8192),
         started +
             "Sorry, --table is for a dump of one pattern table, 4096 bytes: PPU.BIN holds 8192 "
             "bytes\n" +
             usage,
         status_usage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const scratch_directory directory;
        if (c.rom) {
            write_file(directory / "GAME.NES", *c.rom);
        }
        if (c.dump) {
            write_file(directory / "PPU.BIN", *c.dump);
        }
        const program_result result =
            run_program(tilefind_program(), c.arguments, directory.path());
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, "");
    }
}

TEST(tilefind, a_dump_of_blank_tiles_has_nothing_to_find) {
    const bytes image = model::complete_rom(2, 1);
    const program_result result = find_in(image, bytes(4096, 0xFF));
    EXPECT_EQ(result.out, through_dump(image.size()) +
                              "Looking for 0 non-blank tiles of PPU $0000-$0FFF in the 40960 "
                              "bytes behind the header\n"
                              "No run of 2 tiles or more found\n"
                              "Found 0 of 0 non-blank tiles: 0 on the tile grid, 0 off it, 0 "
                              "stored 1-bit\n");
    EXPECT_EQ(result.status, 0);
}

// One tile 512 times in the dump, and an image of 1 MiB that is that tile throughout: each
// window matches all 512 tiles, and the search keeps its runs alone, not every match.
TEST(tilefind, a_tile_many_times_in_the_dump_and_everywhere_in_the_image) {
    if (built_with_address_sanitizer()) {
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
    }
    if (under_emulator()) {
        GTEST_SKIP() << "the limit would fall on the runner as well";
    }
    // Sixteen different bytes: the tile is at no offset off the grid of its repetitions.
    bytes one_tile(model::tile_bytes);
    for (std::size_t i = 0; i < one_tile.size(); ++i) {
        one_tile[i] = static_cast<std::uint8_t>(0x11 * i + 1);
    }
    bytes dump;
    for (int n = 0; n < 512; ++n) {
        dump.insert(dump.end(), one_tile.begin(), one_tile.end());
    }
    constexpr std::size_t data_size = std::size_t{1} << 20;
    bytes image = model::make_rom(2, 1, data_size);
    for (std::size_t at = model::rom_header_size; at < image.size(); ++at) {
        image[at] = one_tile[(at - model::rom_header_size) % model::tile_bytes];
    }
    run_options options;
    options.address_space_limit = std::uint64_t{256} << 20;
    const program_result result = find_in(image, dump, {}, options);
    // Tile 0 starts a run at each place but the last, tiles 1 to 510 one at the first place;
    // tile 0 at the last place and tile 511 at the first stand alone.
    std::size_t runs = 0;
    for (std::size_t at = result.out.find("\nPPU "); at != std::string::npos;
         at = result.out.find("\nPPU ", at + 1)) {
        ++runs;
    }
    EXPECT_EQ(runs, data_size / model::tile_bytes - 1 + 510);
    EXPECT_NE(result.out.find("PPU $0000-$1FFF (512 tiles): file offset $000010, 1.PCX tiles "
                              "$000-$1FF\n"),
              std::string::npos);
    EXPECT_TRUE(result.out.ends_with(
        "Isolated matches (a tile alone, not listed): 2\n"
        "Found 512 of 512 non-blank tiles: 512 on the tile grid, 0 off it, 0 stored 1-bit\n"));
    EXPECT_EQ(result.status, 0);
}

TEST(tilefind, a_lost_report_is_status_3) {
    // Pairs of tiles apart from each other: a run line each, more than a pipe holds.
    hidden_case pairs;
    pairs.data_size = 3 * model::page_size;
    for (std::size_t n = 0; n < 512; n += 2) {
        pairs.hidden.push_back({n, 2, n * 40});
    }
    const auto [image, dump] = made(pairs);
    for (const lost_report_way& way : lost_report_ways()) {
        SCOPED_TRACE(way.name);
        const program_result result = find_in(image, dump, {}, way.options);
        EXPECT_EQ(result.out, way.options.lines_read ? banner : "");
        EXPECT_EQ(result.err, "Couldn't write the report: " + std::string(way.reason) + "\n");
        EXPECT_EQ(result.status, status_file_error);
    }
}

}  // namespace
