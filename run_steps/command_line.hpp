// The command line of tilegrab, tileput, tilecheck and tilefind, read by one rule in all: the
// options (an argument that begins with "--") anywhere, the other arguments in their
// order, the ROM image's name first and then the picture count. A usage error is found
// before anything is read or written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rom_image/tile_layout.hpp"

// The options a program takes beside the ones every program takes (--layout, --help).
struct option_set {
    bool any_layout = false;  // tileput's
    bool fix = false;         // tilecheck's
    bool colours = false;     // --colors and --nes-palette: tilegrab's and tileput's
    bool layout = true;       // --layout: every program's that draws or reads pictures
    bool table = false;       // --table 0 or 1: tilefind's
    bool png = false;         // --png: tilegrab's, tileput's and tilecheck's
};

struct command_line {
    std::vector<std::string_view> arguments;  // the ones that are no options, in their order
    tile_layout layout = tile_layout::rows;
    bool any_layout = false;
    bool fix = false;
    std::vector<std::string_view> colours;        // each --colors, in their order
    std::optional<std::string_view> nes_palette;  // --nes-palette's file
    std::optional<unsigned> table;                // --table's pattern table, 0 or 1
    bool png = false;                             // the pictures are N.PNG, not N.PCX
    bool help = false;                            // --help, given alone
};

enum class command_refusal {
    none,
    unknown_option,  // begins with "--" and is no option of the program
    unknown_layout,  // a name after --layout that is no layout's
    missing_layout,  // --layout last, or "--layout="
    given_twice,     // --layout, --any-layout, --nes-palette, --png or --table again
    missing_value,   // --colors, --nes-palette or --table last, or with "=" and nothing after it
    help_not_alone,  // --help beside other arguments
    unknown_table,   // a value after --table other than 0 or 1
};

struct command_reading {
    command_refusal refusal = command_refusal::none;
    std::string_view argument;  // the option, or the layout name, that the refusal is about
    command_line line;
};

// Reads the arguments after the program's name (argv[0]).
[[nodiscard]] command_reading read_command_line(int argc, char** argv, option_set accepted);

// The line that says what is wrong, with its line end.
[[nodiscard]] std::string refusal_line(const command_reading& reading);

// The options of a program, a line or two each, with their line ends: what --help prints,
// and each usage error under its line.
[[nodiscard]] std::string options_text(option_set accepted);

// "Options:" over options_text: what tilegrab's and tileput's --help print.
[[nodiscard]] std::string help_text(option_set accepted);

// The guard's words for the picture `name`, which looks drawn in `layout`: "5.PCX looks
// drawn in layout tables: pack it with --layout tables".
[[nodiscard]] std::string other_layout_text(const std::string& name, tile_layout layout);

// What the command line itself answers, before anything is read or written: with a
// refusal, its line and `help` (the program's --help text) printed, status 1 (usage); for
// --help, `help` printed, status 0; none when the run goes on.
[[nodiscard]] std::optional<int> answer_of(const command_reading& reading, const std::string& help);
