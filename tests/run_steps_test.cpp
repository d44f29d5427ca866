// The start that every program takes, on made-up ROM images: how it ends, the exact
// lines it prints, and what it leaves in the program's state.

#include "run_steps/run_steps.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "file_io/file_io.hpp"
#include "model/constants.hpp"
#include "model/rom_images.hpp"
#include "program_runner.hpp"
#include "rom_image/rom_image.hpp"
#include "run_steps/command_line.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

// The program's process-wide state, fresh for each case.
struct program_state {
    unique_file in;
    bytes file_buffer;
    bytes raw_picture;
    bytes pcx_file;
    header_values header;
};

struct start_outcome {
    std::string rom_name;
    start_end end;
    std::string printed;
};

// Writes `image` as GAME.NES in a fresh directory (none when it is empty) and starts on it;
// `grab` asks for tilegrab's buffer of a picture file.
start_outcome start_on(const bytes& image, bool grab, bool checks_size,
                       std::optional<std::uint32_t> count, program_state& state) {
    const scratch_directory directory;
    const std::string name = (directory / "GAME.NES").string();
    if (!image.empty()) {
        write_file(name, image);
    }
    const start_plan plan{
        .pcx_file = grab ? &state.pcx_file : nullptr, .checks_size = checks_size, .count = count};
    testing::internal::CaptureStdout();
    const start_end end =
        start_run(name, {state.in, state.file_buffer, state.raw_picture, state.header}, plan);
    return {name, end, testing::internal::GetCapturedStdout()};
}

bytes not_ines() {
    bytes image = model::complete_rom(1, 1);
    image[3] = 0x1B;
    return image;
}

// One PRG unit and one CHR unit short of the two of each that the header announces.
bytes short_of_header() {
    return model::make_rom(2, 2, model::prg_unit + model::chr_unit);
}

struct start_case {
    const char* name;
    bytes image;
    bool grab;
    bool checks_size;
    std::optional<std::uint32_t> count;
    start_end end;
    // What "Validating..." ends with.
    std::string validated;
};

void PrintTo(const start_case& c, std::ostream* os) {
    *os << c.name;
}

class start : public testing::TestWithParam<start_case> {};

TEST_P(start, prints_each_step_and_ends_at_the_first_that_fails) {
    const start_case& c = GetParam();
    program_state state;
    const start_outcome outcome = start_on(c.image, c.grab, c.checks_size, c.count, state);

    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.printed, "Allocating " + std::to_string(c.image.size()) +
                                   " bytes of memory...Ok\n"
                                   "Allocating memory for pcx buffer...Ok\n" +
                                   (c.grab ? "Allocating memory for temporary data...Ok\n" : "") +
                                   "Dumping file to memory...Ok\n"
                                   "Validating..." +
                                   c.validated);
    EXPECT_EQ(state.file_buffer, c.image);
    EXPECT_EQ(state.raw_picture.size(), model::pixel_count + 1);
    EXPECT_EQ(state.pcx_file.empty(), !c.grab);
    EXPECT_NE(state.in, nullptr) << "the image stays open for the program to close";
}

const std::string fits = "Ok\n";
const std::string not_nes = "Failed!\nThis is not a valid .NES file";
const std::string bad_prg = "Failed!\nThis ROM might be damaged, PRG is zero or to big!";
const std::string bad_size = "Failed!\nThe header of this ROM has been damaged or edited!";

// complete_rom(1, 1) has three pages; short_of_header() three too.
INSTANTIATE_TEST_SUITE_P(
    table, start,
    testing::Values(start_case{"tilegrab_on_a_complete_image", model::complete_rom(1, 1), true,
                               false, std::nullopt, start_end::started, fits},
                    start_case{"tilegrab_on_an_image_short_of_its_header", short_of_header(), true,
                               false, std::nullopt, start_end::started, fits},
                    start_case{"tileput_with_every_page", model::complete_rom(1, 1), false, true, 3,
                               start_end::started, fits},
                    start_case{"tileput_with_one_page_too_many", model::complete_rom(1, 1), false,
                               true, 4, start_end::no_fit,
                               "Failed!\nOnly 3 PCX file(s) will fit in this ROM."},
                    start_case{"tilecheck_without_a_count", model::complete_rom(1, 1), false, true,
                               std::nullopt, start_end::started, fits},
                    start_case{"short_of_its_header_before_the_count", short_of_header(), false,
                               true, 9, start_end::bad_header, bad_size},
                    start_case{"not_ines_before_the_size", not_ines(), false, true, 1,
                               start_end::bad_header, not_nes},
                    start_case{"not_ines_for_tilegrab", not_ines(), true, false, std::nullopt,
                               start_end::bad_header, not_nes},
                    start_case{"prg_count_0", model::make_rom(0, 1, model::chr_unit), false, true,
                               1, start_end::bad_header, bad_prg},
                    start_case{"prg_count_33_for_tilegrab", model::complete_rom(33, 0), true, false,
                               std::nullopt, start_end::bad_header, bad_prg}),
    [](const testing::TestParamInfo<start_case>& param) { return std::string(param.param.name); });

TEST(start_run, tells_a_file_it_cannot_open_and_allocates_nothing) {
    program_state state;
    const start_outcome outcome = start_on({}, true, true, 1, state);
    EXPECT_EQ(outcome.end, start_end::cannot_open);
    EXPECT_EQ(outcome.printed, "Sorry, cannot open file : " + outcome.rom_name);
    EXPECT_TRUE(state.file_buffer.empty() && state.raw_picture.empty() && state.pcx_file.empty());
}

// A plan's largest size: a file past it is refused once open, before anything is
// allocated or printed; one of that size is taken.
TEST(start_run, refuses_a_file_past_the_largest_size_before_allocating) {
    const bytes image = model::complete_rom(1, 1);
    for (const bool past : {true, false}) {
        SCOPED_TRACE(past ? "past" : "at");
        const scratch_directory directory;
        const std::string name = (directory / "GAME.NES").string();
        write_file(name, image);
        program_state state;
        const start_plan plan{.picture_buffer = false,
                              .validates = false,
                              .largest_size = image.size() - (past ? 1 : 0)};
        testing::internal::CaptureStdout();
        const start_end end =
            start_run(name, {state.in, state.file_buffer, state.raw_picture, state.header}, plan);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(end, past ? start_end::too_large : start_end::started);
        EXPECT_EQ(state.file_buffer.empty(), past);
        EXPECT_EQ(printed.empty(), past);
        EXPECT_NE(state.in, nullptr) << "the file stays open for the program to close";
    }
    EXPECT_EQ(start_status(start_end::too_large), 13);
}

// --- The command line ------------------------------------------------------------------

struct reading_case {
    std::vector<std::string> arguments;  // after the program's name
    std::vector<std::string> positional;
    command_refusal refusal;
    tile_layout layout;
    bool any_layout;
    bool fix;
    option_set accepted;
};

// The reading views the arguments, which stay here until the next call.
command_reading read_arguments(const std::vector<std::string>& arguments, option_set accepted) {
    static std::vector<std::string> kept;
    kept = arguments;
    kept.insert(kept.begin(), "PROGRAM");
    static std::vector<char*> argv;
    argv.clear();
    for (std::string& argument : kept) {
        argv.push_back(argument.data());
    }
    return read_command_line(static_cast<int>(argv.size()), argv.data(), accepted);
}

TEST(command_line, takes_options_anywhere_and_the_rest_in_order) {
    constexpr option_set put{.any_layout = true};
    constexpr option_set check{.fix = true};
    const auto none = command_refusal::none;
    const reading_case cases[] = {
        {{"GAME.NES", "5"}, {"GAME.NES", "5"}, none, tile_layout::rows, false, false, put},
        {{"GAME.NES", "--layout", "tables", "48"},
         {"GAME.NES", "48"},
         none,
         tile_layout::tables,
         false,
         false,
         put},
        {{"--layout=8x16", "GAME.NES", "-3", "--any-layout"},
         {"GAME.NES", "-3"},
         none,
         tile_layout::tall_sprites,
         true,
         false,
         put},
        {{"GAME.NES", "--fix", "--fix", "--layout", "rows"},
         {"GAME.NES"},
         none,
         tile_layout::rows,
         false,
         true,
         check},
        {{"GAME.NES", "--layout"},
         {"GAME.NES"},
         command_refusal::missing_layout,
         tile_layout::rows,
         false,
         false,
         put},
        {{"GAME.NES", "--layout=", "5"},
         {"GAME.NES"},
         command_refusal::missing_layout,
         tile_layout::rows,
         false,
         false,
         put},
        {{"GAME.NES", "--layout", "8X16"},
         {"GAME.NES"},
         command_refusal::unknown_layout,
         tile_layout::rows,
         false,
         false,
         put},
        {{"--layout", "rows", "--layout", "rows"},
         {},
         command_refusal::given_twice,
         tile_layout::rows,
         false,
         false,
         put},
        {{"--any-layout", "--any-layout"},
         {},
         command_refusal::given_twice,
         tile_layout::rows,
         true,
         false,
         put},
        {{"GAME.NES", "--any-layout"},
         {"GAME.NES"},
         command_refusal::unknown_option,
         tile_layout::rows,
         false,
         false,
         check},
        {{"GAME.NES", "--fix"},
         {"GAME.NES"},
         command_refusal::unknown_option,
         tile_layout::rows,
         false,
         false,
         put},
        {{"--"}, {}, command_refusal::unknown_option, tile_layout::rows, false, false, put},
        {{"GAME.NES", "--help"},
         {"GAME.NES"},
         command_refusal::help_not_alone,
         tile_layout::rows,
         false,
         false,
         put},
    };
    for (const reading_case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) {
            line += " " + argument;
        }
        SCOPED_TRACE(line);
        const command_reading reading = read_arguments(c.arguments, c.accepted);
        EXPECT_EQ(reading.refusal, c.refusal);
        EXPECT_EQ(
            std::vector<std::string>(reading.line.arguments.begin(), reading.line.arguments.end()),
            c.positional);
        EXPECT_EQ(reading.line.layout, c.layout);
        EXPECT_EQ(reading.line.any_layout, c.any_layout);
        EXPECT_EQ(reading.line.fix, c.fix);
        EXPECT_FALSE(reading.line.help);
    }
    const command_reading help = read_arguments({"--help"}, {});
    EXPECT_EQ(help.refusal, command_refusal::none);
    EXPECT_TRUE(help.line.help);
}

// --table for tilefind, which takes no --layout; the other programs know neither.
TEST(command_line, takes_a_pattern_table_where_asked_and_no_layout_where_not) {
    constexpr option_set find{.layout = false, .table = true};
    constexpr option_set grab{};
    const struct {
        std::vector<std::string> arguments;
        option_set accepted;
        command_refusal refusal;
        std::optional<unsigned> table;
        std::string_view argument;
    } cases[] = {
        {{"GAME.NES", "PPU.BIN"}, find, command_refusal::none, std::nullopt, ""},
        {{"GAME.NES", "--table", "1", "PPU.BIN"}, find, command_refusal::none, 1U, ""},
        {{"--table=0", "GAME.NES", "PPU.BIN"}, find, command_refusal::none, 0U, ""},
        {{"GAME.NES", "--table", "01"}, find, command_refusal::unknown_table, std::nullopt, "01"},
        {{"GAME.NES", "--table"}, find, command_refusal::missing_value, std::nullopt, "--table"},
        {{"--table=", "GAME.NES"}, find, command_refusal::missing_value, std::nullopt, "--table"},
        {{"--table", "1", "--table=1"}, find, command_refusal::given_twice, 1U, "--table"},
        {{"GAME.NES", "--layout", "rows"},
         find,
         command_refusal::unknown_option,
         std::nullopt,
         "--layout"},
        {{"GAME.NES", "--table", "1"},
         grab,
         command_refusal::unknown_option,
         std::nullopt,
         "--table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const command_reading reading = read_arguments(c.arguments, c.accepted);
        EXPECT_EQ(reading.refusal, c.refusal);
        EXPECT_EQ(reading.line.table, c.table);
        EXPECT_EQ(reading.argument, c.argument);
    }
    EXPECT_EQ(options_text(find),
              "--table 1     = a dump of one pattern table (4096 bytes) holds the one\n"
              "                at PPU $1000 (without it, the one at PPU $0000).\n"
              "--help        = these options.\n");
}

}  // namespace
