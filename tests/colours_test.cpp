// --colors and --nes-palette: the colours of values 0 to 3 in both palettes of every
// picture, every other byte as today's; and each refusal, before any file is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "model/constants.hpp"
#include "model/rom_images.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

namespace {

using namespace model;
using bytes = std::vector<std::uint8_t>;
using colours = std::array<std::uint8_t, 12>;

const std::string rom_name = "GAME.NES";
constexpr std::size_t header_palette_at = 16;
constexpr std::size_t trailer_palette_size = 768;

// A .pal file whose colour n is (n, 0x80 + n, 0xFF - n), the 64 plain ones followed, in
// the larger size, by 448 emphasised ones of another look.
bytes pal_file(std::size_t size) {
    bytes pal(size, 0x11);
    for (std::size_t n = 0; n < 64 && 3 * n + 2 < size; ++n) {
        pal[3 * n] = static_cast<std::uint8_t>(n);
        pal[3 * n + 1] = static_cast<std::uint8_t>(0x80 + n);
        pal[3 * n + 2] = static_cast<std::uint8_t>(0xFF - n);
    }
    return pal;
}

// The colours of NES numbers in pal_file's palette.
colours in_test_palette(std::array<std::uint8_t, 4> numbers) {
    colours c{};
    for (std::size_t k = 0; k < 4; ++k) {
        c.at(3 * k) = numbers.at(k);
        c.at(3 * k + 1) = static_cast<std::uint8_t>(0x80 + numbers.at(k));
        c.at(3 * k + 2) = static_cast<std::uint8_t>(0xFF - numbers.at(k));
    }
    return c;
}

// Picture n of `image` as today, entries 0 to 3 of both palettes in `c`.
bytes coloured_picture(const bytes& image, int n, const colours& c) {
    bytes picture = grabbed_picture(image, n);
    std::copy(c.begin(), c.end(), picture.begin() + header_palette_at);
    std::copy(c.begin(), c.end(),
              picture.end() - static_cast<std::ptrdiff_t>(trailer_palette_size));
    return picture;
}

// A palette dump of `size` bytes: palette memory entry e holds 0xC0 | (e + 1) (the top
// bits set, which the hardware ignores), entry 0 the backdrop 0x0F.
bytes dump_file(std::size_t size) {
    bytes dump(size, 0xFF);
    const std::size_t start = size == 16384 ? 0x3F00 : 0;
    const std::size_t entries = size == 16 ? 16 : 32;
    for (std::size_t e = 0; e < entries; ++e) {
        dump[start + e] = static_cast<std::uint8_t>(0xC0 | (e + 1));
    }
    dump[start] = 0xCF;
    return dump;
}

// tilegrab's line for picture n in colours `c`, and its warning when two of them lie within
// 0x40 of each other in every channel (twice tilecheck --fix's 0x20), the first two so.
std::string writing_line(int n, const colours& c) {
    const std::string name = std::to_string(n) + ".PCX";
    std::string line = "Writing " + name + "...Ok\n";
    for (std::size_t one = 0; one < 4; ++one) {
        for (std::size_t other = one + 1; other < 4; ++other) {
            bool close = true;
            for (std::size_t channel = 0; channel < 3; ++channel) {
                close = close && std::abs(int{c.at(3 * one + channel)} -
                                          int{c.at(3 * other + channel)}) <= 0x40;
            }
            if (close) {
                return line + "Warning: values " + std::to_string(one) + " and " +
                       std::to_string(other) + " of " + name +
                       " show colours too close to tell apart: tilecheck checks it by its "
                       "values, and --fix cannot mend it\n";
            }
        }
    }
    return line;
}

program_result grab(const scratch_directory& dir, std::vector<std::string> options) {
    options.insert(options.begin(), rom_name);
    return run_program(tilegrab_program(), options, dir.path());
}

// The helper files every run below may name.
void write_helpers(const scratch_directory& dir) {
    write_file(dir / "plain.pal", pal_file(192));
    write_file(dir / "emphasis.pal", pal_file(1536));
    write_file(dir / "odd.pal", pal_file(190));
    write_file(dir / "bg.bin", dump_file(16));
    write_file(dir / "pal.bin", dump_file(32));
    write_file(dir / "ppu.bin", dump_file(16384));
    write_file(dir / "short.bin", dump_file(33));
}

struct form_case {
    std::string name;
    std::vector<std::string> options;
    colours expected;
};

TEST(colours, each_form_colours_entries_0_to_3_of_both_palettes_alone) {
    const std::vector<form_case> cases = {
        {"numbers, .pal of 192",
         {"--colors", "0F,16,27,30", "--nes-palette", "plain.pal"},
         in_test_palette({0x0F, 0x16, 0x27, 0x30})},
        {"numbers in lower case, .pal of 1536",
         {"--colors=0f,2a,3d,00", "--nes-palette=emphasis.pal"},
         in_test_palette({0x0F, 0x2A, 0x3D, 0x00})},
        {"rgb",
         {"--colors", "#000000,#B53120,#ea9e22,#FFFFFF"},
         {0x00, 0x00, 0x00, 0xB5, 0x31, 0x20, 0xEA, 0x9E, 0x22, 0xFF, 0xFF, 0xFF}},
        {"16-byte dump",
         {"--colors", "@bg.bin", "--nes-palette", "plain.pal"},
         in_test_palette({0x0F, 0x02, 0x03, 0x04})},
        {"16-byte dump, sub-palette 3",
         {"--colors", "@bg.bin:3", "--nes-palette", "plain.pal"},
         in_test_palette({0x0F, 0x0E, 0x0F, 0x10})},
        {"32-byte dump, sprite sub-palette 4",
         {"--colors", "@pal.bin:4", "--nes-palette", "plain.pal"},
         in_test_palette({0x0F, 0x12, 0x13, 0x14})},
        {"16 KiB dump, sub-palette 7",
         {"--colors", "@ppu.bin:7", "--nes-palette", "plain.pal"},
         in_test_palette({0x0F, 0x1E, 0x1F, 0x20})},
    };
    const bytes image = complete_rom(1, 2);  // 4 pages, the program's 2 included
    for (const form_case& c : cases) {
        SCOPED_TRACE(c.name);
        const scratch_directory dir;
        write_file(dir / rom_name, image);
        write_helpers(dir);
        const program_result result = grab(dir, c.options);
        EXPECT_EQ(result.status, 0) << result.out;
        std::string written;
        for (int n = 1; n <= 4; ++n) {
            written += writing_line(n, c.expected);
        }
        EXPECT_EQ(result.out, tilegrab_through_reading(image.size()) +
                                  tilegrab_announcement(16384, 16384, 4) + written);
        for (int n = 1; n <= 4; ++n) {
            EXPECT_TRUE(
                holds(dir / (std::to_string(n) + ".PCX"), coloured_picture(image, n, c.expected)));
        }
    }
}

TEST(colours, numbered_pictures_take_their_own_the_rest_the_unnumbered_or_todays) {
    const bytes image = complete_rom(1, 5);
    const colours red = {0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0};
    const colours two = in_test_palette({0x01, 0x02, 0x03, 0x04});
    const colours sprite = in_test_palette({0x0F, 0x12, 0x13, 0x14});
    const std::vector<std::string> numbered = {"--nes-palette",   "plain.pal", "--colors",
                                               "2-3=01,02,03,04", "--colors",  "5=@pal.bin:4"};
    for (const bool with_default : {false, true}) {
        SCOPED_TRACE(with_default);
        const scratch_directory dir;
        write_file(dir / rom_name, image);
        write_helpers(dir);
        std::vector<std::string> options = numbered;
        if (with_default) {
            options.insert(options.begin(), {"--colors", "#FF0000,#FF0000,#FF0000,#FF0000"});
        }
        ASSERT_EQ(grab(dir, options).status, 0);
        const bytes today_or_red_1 =
            with_default ? coloured_picture(image, 1, red) : grabbed_picture(image, 1);
        const bytes today_or_red_4 =
            with_default ? coloured_picture(image, 4, red) : grabbed_picture(image, 4);
        EXPECT_TRUE(holds(dir / "1.PCX", today_or_red_1));
        EXPECT_TRUE(holds(dir / "2.PCX", coloured_picture(image, 2, two)));
        EXPECT_TRUE(holds(dir / "3.PCX", coloured_picture(image, 3, two)));
        EXPECT_TRUE(holds(dir / "4.PCX", today_or_red_4));
        EXPECT_TRUE(holds(dir / "5.PCX", coloured_picture(image, 5, sprite)));
    }
}

struct refusal_case {
    std::vector<std::string> options;
    std::string line;
    bool after_validating = false;
};

// Every refusal: its line, status 1, and no picture written; by tilegrab and tileput alike.
TEST(colours, each_refusal_says_which_before_anything_is_written) {
    const std::vector<refusal_case> cases = {
        {{"--colors", "0F,16,27"},
         "--colors 0F,16,27: give four NES colour numbers as 0F,16,27,30, four RGB colours as "
         "#000000,#B53120,#EA9E22,#FFFFFF, or @FILE or @FILE:K, a palette dump"},
        {{"--colors", "0F,16,27,40"},
         "--colors 0F,16,27,40: 40 is no NES colour number (00 to 3F)"},
        {{"--colors", "0F,16,27,G0"},
         "--colors 0F,16,27,G0: G0 is no NES colour number (00 to 3F)"},
        {{"--colors", "#000000,#B53120,#EA9E2,#FFFFFF"},
         "--colors #000000,#B53120,#EA9E2,#FFFFFF: #EA9E2 is no RGB colour (#RRGGBB)"},
        {{"--colors", "@none.bin"},
         "--colors @none.bin: cannot read none.bin: No such file or directory"},
        {{"--colors", "@short.bin"},
         "--colors @short.bin: short.bin holds 33 bytes; a palette dump holds 16, 32 or 16384"},
        {{"--colors", "@bg.bin:4"},
         "--colors @bg.bin:4: bg.bin holds 16 bytes, the background sub-palettes 0 to 3 alone"},
        {{"--colors", "@bg.bin:8"},
         "--colors @bg.bin:8: cannot read bg.bin:8: No such file or directory"},
        {{"--colors", "0=0F,16,27,30"},
         "--colors 0=0F,16,27,30: 0 is no picture number N or range N-M (from 1, N <= M)"},
        {{"--colors", "3-2=0F,16,27,30"},
         "--colors 3-2=0F,16,27,30: 3-2 is no picture number N or range N-M (from 1, N <= M)"},
        {{"--colors", "0F,16,27,30", "--colors", "0F,16,27,30"},
         "--colors 0F,16,27,30 and --colors 0F,16,27,30: two colours without a picture number"},
        {{"--colors", "1-2=0F,16,27,30", "--colors", "2=0F,16,27,30"},
         "--colors 1-2=0F,16,27,30 and --colors 2=0F,16,27,30: their pictures overlap"},
        {{"--nes-palette", "odd.pal"},
         "--nes-palette odd.pal: it holds 190 bytes; a .pal file holds 192 (64 colours) or "
         "1536 (512, with the emphasis variants)"},
        {{"--nes-palette", "none.pal"},
         "--nes-palette none.pal: cannot read it: No such file or directory"},
        {{"--colors", "5=0F,16,27,30"},
         "--colors 5=0F,16,27,30: the image holds 4 picture(s)",
         true},
    };
    const bytes image = complete_rom(1, 2);
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.line);
        for (const bool put : {false, true}) {
            const scratch_directory dir;
            write_file(dir / rom_name, image);
            write_helpers(dir);
            const std::set<std::string> before = files_in(dir.path());
            std::vector<std::string> arguments = {rom_name};
            if (put) {
                arguments.emplace_back("1");
            }
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            const program_result result =
                run_program(put ? tileput_program() : tilegrab_program(), arguments, dir.path());
            EXPECT_EQ(result.status, 1);
            const std::string start =
                !c.after_validating ? std::string(put ? tileput_banner : tilegrab_banner)
                : put               ? tileput_through_reading(image.size()) + "Validating...Ok\n"
                                    : tilegrab_through_reading(image.size()) + "Validating...Ok\n";
            EXPECT_EQ(result.out, start + c.line + "\n");
            EXPECT_EQ(files_in(dir.path()), before);
            EXPECT_TRUE(holds(dir / rom_name, image));
        }
    }
}

// Pictures grabbed in chosen colours pack back into the same image, byte for byte, with
// the same options given to tileput.
TEST(colours, pictures_in_chosen_colours_pack_back_byte_for_byte) {
    const bytes image = complete_rom(2, 3, 7);
    const scratch_directory dir;
    write_file(dir / rom_name, image);
    write_helpers(dir);
    const std::vector<std::string> options = {"--colors", "1=@ppu.bin:5", "--colors",
                                              "0F,16,27,30"};
    ASSERT_EQ(grab(dir, options).status, 0);
    std::vector<std::string> arguments = {rom_name, "3"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const program_result put = run_program(tileput_program(), arguments, dir.path());
    EXPECT_EQ(put.status, 0) << put.out;
    EXPECT_EQ(put.out, tileput_success(image, 3, rom_name));
    EXPECT_TRUE(holds(dir / rom_name, image));
}

// Colours one saved colour could stand for two of: equal, as NES numbers $0D and $0F show
// black, or 0x40 apart in every channel, a warning on a line of its own after the
// picture's; 0x41 apart in one channel, none. The pictures are written all the same.
TEST(colours, colours_too_close_to_tell_apart_are_warned_of) {
    const bytes image = complete_rom(1, 1);
    const struct {
        std::vector<std::string> options;
        std::string written;
    } cases[] = {
        {{"--colors", "1-2=0F,0D,27,30"},
         "Writing 1.PCX...Ok\n"
         "Warning: values 0 and 1 of 1.PCX show colours too close to tell apart: tilecheck "
         "checks it by its values, and --fix cannot mend it\n"
         "Writing 2.PCX...Ok\n"
         "Warning: values 0 and 1 of 2.PCX show colours too close to tell apart: tilecheck "
         "checks it by its values, and --fix cannot mend it\n"
         "Writing 3.PCX...Ok\n"},
        {{"--colors", "2=#000000,#B53120,#EA9E22,#757160"},
         "Writing 1.PCX...Ok\n"
         "Writing 2.PCX...Ok\n"
         "Warning: values 1 and 3 of 2.PCX show colours too close to tell apart: tilecheck "
         "checks it by its values, and --fix cannot mend it\n"
         "Writing 3.PCX...Ok\n"},
        {{"--colors", "#000000,#B53120,#EA9E22,#747160"},
         "Writing 1.PCX...Ok\nWriting 2.PCX...Ok\nWriting 3.PCX...Ok\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.back());
        const scratch_directory dir;
        write_file(dir / rom_name, image);
        const program_result result = grab(dir, c.options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, tilegrab_through_reading(image.size()) +
                                  tilegrab_announcement(16384, 8192, 3) + c.written);
        EXPECT_EQ(files_in(dir.path()),
                  std::set<std::string>({rom_name, "1.PCX", "2.PCX", "3.PCX"}));
    }
}

// A PNG picture tells a colour within 0x08, so only colours 0x10 apart in every channel
// or closer are too close for it: it is read by its values while its palette keeps them,
// and a save in other colours may show a colour near both. The same cases with --png.
TEST(colours, colours_too_close_for_a_png_picture_are_warned_of) {
    const bytes image = complete_rom(1, 1);
    const auto warning = [](int n, int one, int other) {
        return "Warning: values " + std::to_string(one) + " and " + std::to_string(other) + " of " +
               std::to_string(n) +
               ".PNG show colours too close to tell apart: tileput --png and tilecheck --png "
               "read it by its values; a save in other colours may be refused\n";
    };
    const struct {
        std::string colours;
        std::string written;
    } cases[] = {
        {"1-2=0F,0D,27,30", "Writing 1.PNG...Ok\n" + warning(1, 0, 1) + "Writing 2.PNG...Ok\n" +
                                warning(2, 0, 1) + "Writing 3.PNG...Ok\n"},
        {"2=#000000,#B53120,#EA9E22,#757160",
         "Writing 1.PNG...Ok\nWriting 2.PNG...Ok\nWriting 3.PNG...Ok\n"},
        {"3=#000000,#B53120,#EA9E22,#A52110",
         "Writing 1.PNG...Ok\nWriting 2.PNG...Ok\nWriting 3.PNG...Ok\n" + warning(3, 1, 3)},
        {"#000000,#B53120,#EA9E22,#A42110",
         "Writing 1.PNG...Ok\nWriting 2.PNG...Ok\nWriting 3.PNG...Ok\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colours);
        const scratch_directory dir;
        write_file(dir / rom_name, image);
        const program_result result = grab(dir, {"--colors", c.colours, "--png"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, tilegrab_through_reading(image.size()) +
                                  tilegrab_announcement(16384, 8192, 3) + c.written);
        EXPECT_EQ(files_in(dir.path()),
                  std::set<std::string>({rom_name, "1.PNG", "2.PNG", "3.PNG"}));
    }
}

}  // namespace
