// The NES colours of a picture's values 0 to 3: the 64 colours behind the NES colour
// numbers (built in, or a .pal file), and the four colours a user chooses, by number, by
// RGB or from a palette dump. Prints nothing: a
// refusal is given back in words, for the program to print.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Red, green and blue of values 0 to 3, as a picture's palette holds them.
using four_colours = std::array<std::uint8_t, 12>;
// Red, green and blue of the NES colour numbers 00 to 3F.
using nes_palette = std::array<std::uint8_t, 64 * 3>;

inline constexpr std::uint8_t nes_colour_count = 64;

// "#RRGGBB": a colour as --colors reads it and as the programs name it.
[[nodiscard]] std::string colour_text(std::span<const std::uint8_t, 3> colour);

// The built-in palette, computed once from a model of the NES video signal.
[[nodiscard]] const nes_palette& built_in_palette();

// The four colours of NES colour numbers (each below 64) in `palette`.
[[nodiscard]] four_colours colours_of(const std::array<std::uint8_t, 4>& numbers,
                                      const nes_palette& palette);

// A refusal: its words (without a line end) and its exit status.
struct colour_refusal {
    std::string words;
    int status = 0;
};

// The sizes of a .pal file: 64 colours, or 512 with the emphasis variants.
inline constexpr std::size_t pal_plain_size = 192;
inline constexpr std::size_t pal_emphasis_size = 1536;

// The palette of the .pal file at `path`, or why it is refused.
struct nes_palette_reading {
    nes_palette palette{};
    std::optional<colour_refusal> refusal;
};
[[nodiscard]] nes_palette_reading read_nes_palette(const std::string& path);

// One --colors argument: the pictures it holds for (none: every picture no other names)
// and its four NES colour numbers or RGB colours, read from any dump it names.
struct colour_choice {
    std::string argument;                      // as given, for the messages
    std::optional<std::uint32_t> first, last;  // picture numbers, 1 and up
    std::optional<std::array<std::uint8_t, 4>> numbers;
    four_colours rgb{};  // when there are no numbers
};

struct choice_reading {
    colour_choice choice;
    std::optional<colour_refusal> refusal;
};
[[nodiscard]] choice_reading read_colour_choice(std::string_view argument);

// The --colors arguments of a run, each read, none overlapping another, one without a
// number at most; and the palette their numbers are shown in.
struct colour_plan {
    std::vector<colour_choice> choices;
    nes_palette palette{};
};

struct plan_reading {
    colour_plan plan;
    std::optional<colour_refusal> refusal;
};
[[nodiscard]] plan_reading read_colour_plan(const std::vector<std::string_view>& colours,
                                            std::optional<std::string_view> palette_path);

// The refusal of a choice that names a picture past `pictures`, checked once the image is
// known.
[[nodiscard]] std::optional<colour_refusal> check_picture_numbers(const colour_plan& plan,
                                                                  std::uint32_t pictures);

// How far, in each of red, green and blue, a colour saved in a PCX picture may lie from one
// of a picture's four and still stand for it: tilecheck's, for --fix. PNG pictures are
// read by png_picture's own, narrower png_colour_tolerance.
inline constexpr int pcx_colour_tolerance = 0x20;

// Two values whose colours one saved colour could stand for both: every channel of the two
// within twice the tolerance a reader tells a colour by.
struct close_values {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
};

// The first two of values 0 to 3 whose colours in `colours` are that close, if any:
// for a PCX picture by default, for a PNG picture with png_picture's png_colour_tolerance.
[[nodiscard]] std::optional<close_values> closest_values(const four_colours& colours,
                                                         int tolerance = pcx_colour_tolerance);

// The colours of picture n: its choice's, or none (today's colours).
[[nodiscard]] std::optional<four_colours> picture_colours(const colour_plan& plan, std::uint32_t n);
